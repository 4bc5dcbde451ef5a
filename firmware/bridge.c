/*
 * The printer port of a PC without one: the data register on PD2-PD7 and
 * PB0-PB1, /STROBE on PC0 (control bit 0, inverted), BUSY on PC1 (status
 * bit 7, inverted), spoken to over the UART in the frames of protocol.h.
 */
#include <avr/interrupt.h>
#include <avr/io.h>
#include <stdint.h>

#include "pins.h"
#include "protocol.h"

#define FIRMWARE_MAJOR 2
#define FIRMWARE_MINOR 2

#ifndef BAUD
#define BAUD 1000000
#endif

/* Far longer than any programming pulse of the device table (50 ms), and
 * than a host under load is likely to stall; short enough that a chip
 * under programming voltage takes no harm. */
#define SILENCE_MS 1000

#define SILENCE_TICKS ((uint32_t)SILENCE_MS * 1000u * TICKS_PER_US)
/* A host writes each frame whole, so its bytes come at the line's pace,
 * split at most by the adapter's USB packets. A frame begun and then left
 * this long is the rest of a host that is gone (or a stray sync byte): it
 * is dropped as a bad frame, so that it cannot swallow the next hello. */
#define FRAME_GAP_MS 50
#define FRAME_GAP_TICKS ((uint32_t)FRAME_GAP_MS * 1000u * TICKS_PER_US)
/* From the end of a wait to the line change of the write it held back:
 * taking the frame apart and reading the timer, about 80 cycles (counted
 * in simavr, which counts the chip's cycles). A wait ends that much early. */
#define WAIT_LEAD_TICKS 10
/* The same inside a programmed byte, where the strobe follows the wait
 * directly. */
#define PROGRAM_WAIT_LEAD_TICKS 2

/* What IC4 holds at rest: /CE and /OE high, pin 26 at +5 V. */
#define IC4_IDLE 0x43

uint8_t interrupts_after_write;
volatile uint16_t ticks_high;

ISR(TIMER1_OVF_vect) { ++ticks_high; }

static uint32_t now_ticks(void)
{
    const uint8_t sreg = SREG;
    cli();
    uint16_t low = TCNT1;
    uint16_t high = ticks_high;
    /* An overflow pending since the count wrapped is not yet in high. */
    if ((TIFR1 & _BV(TOV1)) && low < 0x8000)
        ++high;
    SREG = sreg;
    return ((uint32_t)high << 16) | low;
}

/* Received bytes. A host that overruns it has lost bytes: a bad frame. */
static volatile uint8_t rx_buffer[256];
static volatile uint8_t rx_head;
static volatile uint8_t rx_tail;
static volatile uint8_t rx_overrun;

ISR(USART_RX_vect)
{
    const uint8_t status = UCSR0A;
    const uint8_t byte = UDR0;
    const uint8_t next = (uint8_t)(rx_head + 1);
    if ((status & (_BV(FE0) | _BV(DOR0))) || next == rx_tail) {
        rx_overrun = 1;
        return;
    }
    rx_buffer[rx_head] = byte;
    rx_head = next;
}

static int rx_take(uint8_t* byte)
{
    if (rx_tail == rx_head)
        return 0;
    *byte = rx_buffer[rx_tail];
    rx_tail = (uint8_t)(rx_tail + 1);
    return 1;
}

/* Bytes for the host, sent from the interrupt so that a primitive's
 * answer does not hold up the next one's line changes. */
static volatile uint8_t tx_buffer[64];
static volatile uint8_t tx_head;
static volatile uint8_t tx_tail;

ISR(USART_UDRE_vect)
{
    UDR0 = tx_buffer[tx_tail];
    tx_tail = (uint8_t)((tx_tail + 1) & 63);
    if (tx_tail == tx_head)
        UCSR0B &= (uint8_t)~_BV(UDRIE0);
}

static void tx(uint8_t byte)
{
    const uint8_t next = (uint8_t)((tx_head + 1) & 63);
    while (next == tx_tail) {
        /* Full with interrupts off (the end of a wait): sent from here. */
        if (!(SREG & _BV(SREG_I)) && (UCSR0A & _BV(UDRE0))) {
            UDR0 = tx_buffer[tx_tail];
            tx_tail = (uint8_t)((tx_tail + 1) & 63);
        }
    }
    tx_buffer[tx_head] = byte;
    tx_head = next;
    UCSR0B |= _BV(UDRIE0);
}

/* The frame check a byte at a time from a table: bit by bit it would cost
 * more cycles than a byte at 1 Mbaud leaves. */
static uint8_t crc_table[256];

static void make_crc_table(void)
{
    uint8_t i = 0;
    do {
        crc_table[i] = bridge_crc8(0, i);
    } while (++i != 0);
}

static void put_frame(const uint8_t* payload, uint8_t length)
{
    uint8_t crc = crc_table[length];
    tx(BRIDGE_SYNC);
    tx(length);
    for (uint8_t i = 0; i < length; ++i) {
        tx(payload[i]);
        crc = crc_table[crc ^ payload[i]];
    }
    tx(crc);
}

/* Answers of sequences, sent a few to a frame: the line takes them at
 * little more than a byte each, not six. Sent once eight are there,
 * before any other answer, and whenever the firmware has nothing left to
 * do. */
#define VALUES_A_FRAME 8
static uint8_t values[1 + VALUES_A_FRAME + 1] = {BRIDGE_VALUE};
static uint8_t value_count;
static uint8_t flags;

/* A Nano or Uno restarts when the host opens or closes its line (a killed
 * program included): the reasons for the next hello, and whether a
 * programming voltage was routed or a chip was being programmed byte by
 * byte, outlive that reset in RAM the start-up
 * code leaves alone. Valid only with its check byte, so that a power-up's
 * random RAM reads as nothing. */
static uint8_t kept_flags __attribute__((section(".noinit")));
static uint8_t kept_routed __attribute__((section(".noinit")));
static uint8_t kept_check __attribute__((section(".noinit")));
#define KEPT_CHECK(f, r) ((uint8_t)(0xA5 ^ (f) ^ ((r) << 4)))

static void send_values(void)
{
    if (value_count == 0)
        return;
    values[1 + value_count] = flags;
    put_frame(values, (uint8_t)(value_count + 2));
    value_count = 0;
}

static void send_value(uint8_t value)
{
    values[1 + value_count++] = value;
    if (value_count == VALUES_A_FRAME)
        send_values();
}

static void send_frame(const uint8_t* payload, uint8_t length)
{
    send_values();
    put_frame(payload, length);
}

/* Lines 0: the data register 0xFF, as the pins are driven first. */
struct seq_context pins;
uint16_t strobe_low;
uint16_t strobe_high;
uint8_t strobe_overflow;

/* The time of the last strobe, put together only when a wait needs it:
 * the strobes themselves take the timer's parts and nothing more. */
static uint32_t last_strobe(void)
{
    uint16_t high = strobe_high;
    if (strobe_overflow && strobe_low < 0x8000)
        ++high;
    return ((uint32_t)high << 16) | strobe_low;
}

/* A data register write of the host's, the stages of IC4 and IC5 followed. */
static void write_data(uint8_t value)
{
    const uint8_t before = pins.lines;
    const uint8_t rising = (uint8_t)(~value & ~before);
    line_put((uint8_t)~value);
    pins.lines = (uint8_t)~value;
    if (rising & (LINE_IC4_CLOCK | LINE_IC5_CLOCK)) {
        const uint8_t serial = (before & LINE_SERIAL) ? 1 : 0;
        if (rising & LINE_IC4_CLOCK)
            pins.stage[0] = (uint8_t)((pins.stage[0] << 1) | serial);
        if (rising & LINE_IC5_CLOCK)
            pins.stage[1] = (uint8_t)((pins.stage[1] << 1) | serial);
        if (pins.control & 0x01) {
            pins.outputs[0] = pins.stage[0];
            pins.outputs[1] = pins.stage[1];
        }
    }
}

/* A strobe latches the stages of IC4 and IC5 onto their outputs. */
__attribute__((always_inline)) static inline void control_put(uint8_t value)
{
    strobe_line(value, (value & 0x01) && !(pins.control & 0x01));
    pins.control = value;
    if (value & 0x01) {
        pins.outputs[0] = pins.stage[0];
        pins.outputs[1] = pins.stage[1];
    }
}

static void write_control(uint8_t value) { control_put(value); }

static uint8_t read_register(uint8_t reg)
{
    switch (reg) {
    case 0:
        return (uint8_t)~pins.lines;
    case 1: {
        pace();
        paced();
        const uint8_t pins = PINC;
        /* Bits 0-6 are inputs a PC reads high with nothing on them. */
        return (uint8_t)(0x7F | ((pins & _BV(PC1)) ? 0 : 0x80));
    }
    case 2:
        return pins.control;
    default:
        return 0xFF;
    }
}

static void write_lines(uint8_t logical) { write_data((uint8_t)~logical); }

/* The sequences run straight onto the pins, each access at the pace: a
 * line change costs its few cycles of reckoning on top of the pace where
 * that is more, which the board, built for a printer port's pace or
 * slower, takes as it comes. Their context is `pins` itself. */
static void wait_until(uint32_t deadline_ticks);

__attribute__((always_inline)) static inline void pin_data(struct seq_context* c, uint8_t v)
{
    c->lines = v;
    line_put(v);
}

/* The write a timed wait holds back goes to the pins at its deadline. */
__attribute__((always_inline)) static inline void pin_control(struct seq_context* c, uint8_t v)
{
    if (c->waiting) {
        c->waiting = 0;
        wait_until(last_strobe() + c->wait_us * TICKS_PER_US - PROGRAM_WAIT_LEAD_TICKS);
    }
    control_put(v);
}

/* Counted from here, after the access before it: at least that long.
 * At most 255 us, so timer 1's own count holds it. */
static void pause_us(uint8_t us)
{
    const uint16_t until = (uint16_t)(TCNT1 + (uint16_t)us * TICKS_PER_US + 1);
    while ((int16_t)(TCNT1 - until) < 0) {
    }
}

#define SEQ_PUT(c, v) pin_data(c, v)
#define SEQ_LINES(c) ((c)->lines)
#define SEQ_CONTROL(c, v) pin_control(c, v)
#define SEQ_CTL(c) ((c)->control)
#define SEQ_BIT(c) status_bit()
#define SEQ_STAGES(c, mask, high, low) stages_shifted(c, mask, high, low)
#define SEQ_ANSWER(c, v) send_value(v)
#define SEQ_READ_BYTE(c, w) recorded_read_byte(w, 0)
/* A timed wait (SEQ_WAIT) is always ended by the control write right after
 * it, so a replayed word never has one to keep. */
#define SEQ_SHIFT_PAIR(c, high, low, strobe_after) pair_from_record(high, low, strobe_after)
#define SEQ_PAUSE(c, us) pause_us(us)
#define SEQ_WAIT(c, us) ((c)->wait_us = (us), (c)->waiting = 1)
#define SEQ_VERIFY(c) seq_shift_in(c)

#include "sequence.h"

/* A programming voltage reaches the socket through IC4 Q3, IC5 Q4 or Q5. */
static int voltage_routed(void) { return (pins.outputs[0] & 0x04) || (pins.outputs[1] & 0x18); }

/* The board's rest: data drive off, IC2 and IC5 cleared, IC4 at IC4_IDLE,
 * strobed, the counter reset. The three registers share the serial line,
 * so each bit clocks those that take a 0 together, then those that take a 1. */
static void make_safe(void)
{
    write_control(0x00);
    write_lines(0x00);
    uint8_t ic4 = IC4_IDLE;
    for (uint8_t bit = 0; bit < 8; ++bit) {
        if (ic4 & 0x80) {
            write_lines(LINE_IC2_CLOCK | LINE_IC5_CLOCK);
            write_lines(0x00);
            write_lines(LINE_SERIAL);
            write_lines(LINE_SERIAL | LINE_IC4_CLOCK);
            write_lines(LINE_SERIAL);
            write_lines(0x00);
        } else {
            write_lines(LINE_IC2_CLOCK | LINE_IC4_CLOCK | LINE_IC5_CLOCK);
            write_lines(0x00);
        }
        ic4 = (uint8_t)(ic4 << 1);
    }
    write_control(0x01);
    write_control(0x00);
    write_lines(LINE_COUNTER_CLEAR);
    write_lines(0x00);
}


static uint8_t needs_hello;
/* A programmed byte failed its verify: what the host sent after it is
 * dropped until it has decided and says RESYNC, so that no later byte is
 * written behind the user's back. */
static uint8_t dropping;
/* Bytes were programmed from the queue since the host last said RESYNC: a
 * host silent now went away amid a chip, whatever the lines route. */
static uint8_t programming;
static uint32_t last_heard;
/* A timed wait holds the next frame back until its deadline; the frame is
 * taken in while waiting, so that it is carried out at the deadline and
 * not a frame's reading later. */
static uint8_t wait_pending;
static uint32_t wait_deadline;

/* Frames are taken in as their bytes come, also while a wait runs (the
 * host sends ahead, so the next frames come in while a pulse stands), into
 * buffers that are not being carried out; the main loop carries them out
 * in turn. A bad frame is left to the main loop as well, after those
 * before it, so that the board is made safe between commands, never amid
 * a pulse. */
enum { HUNT, LENGTH, BODY, CRC };
#define FRAMES 4
static uint8_t frames[FRAMES][BRIDGE_MAX_PAYLOAD];
static struct {
    uint8_t state;
    uint8_t length;
    uint8_t got;
    uint8_t crc;
    uint8_t head;      /* the oldest frame taken in, or the one carried out */
    uint8_t ready;     /* frames taken in, from head on unless one is carried out */
    uint8_t executing; /* head is being carried out */
    uint8_t bad;
    uint8_t lengths[FRAMES];
    uint32_t byte_at;
} rxf;

static void receive(uint8_t most)
{
    uint8_t byte;
    uint8_t took = 0;
    while (rxf.ready + rxf.executing != FRAMES && !rxf.bad && most != 0 && rx_take(&byte)) {
        --most;
        took = 1;
        switch (rxf.state) {
        case HUNT:
            if (byte == BRIDGE_SYNC)
                rxf.state = LENGTH;
            else if (!needs_hello)
                rxf.bad = 1;
            break;
        case LENGTH:
            if (byte == 0 || byte > BRIDGE_MAX_PAYLOAD) {
                rxf.state = HUNT;
                rxf.bad = 1;
                break;
            }
            rxf.length = byte;
            rxf.got = 0;
            rxf.crc = crc_table[byte];
            rxf.state = BODY;
            break;
        case BODY: {
            /* The rest of the frame as far as it is in: a byte costs a
             * few cycles here, not a turn of the loop. */
            uint8_t* f = frames[(rxf.head + rxf.executing + rxf.ready) % FRAMES];
            uint8_t got = rxf.got;
            uint8_t crc = rxf.crc;
            const uint8_t length = rxf.length;
            for (;;) {
                f[got++] = byte;
                crc = crc_table[crc ^ byte];
                if (got == length || most == 0 || !rx_take(&byte))
                    break;
                --most;
            }
            rxf.got = got;
            rxf.crc = crc;
            if (got == length)
                rxf.state = CRC;
            break;
        }
        case CRC:
            rxf.state = HUNT;
            if (byte != rxf.crc) {
                rxf.bad = 1;
                break;
            }
            rxf.lengths[(rxf.head + rxf.executing + rxf.ready) % FRAMES] = rxf.length;
            ++rxf.ready;
            break;
        }
    }
    if (took)
        rxf.byte_at = now_ticks();
}

/* What a wait does with its time, a bounded piece at a time: answers
 * that are ready go out, and the next frames come in. */
static void meanwhile(void)
{
    if (value_count != 0)
        send_values();
    else
        receive(8);
}

static void fault(uint8_t code)
{
    wait_pending = 0;
    make_safe();
    if (code == BRIDGE_FAULT_BAD_FRAME)
        flags |= BRIDGE_FLAG_BAD_FRAME;
    needs_hello = 1;
    const uint8_t answer[2] = {BRIDGE_FAULT, code};
    send_frame(answer, sizeof answer);
}

/* Coarse on the whole count, the last 32 us on the timer alone, so that the
 * write after the wait follows the deadline by a few cycles. */
/* A piece of `meanwhile` takes up to some 25 us; the last 64 us are left
 * to the timer alone. */
static void wait_until(uint32_t deadline_ticks)
{
    while ((int32_t)(now_ticks() - deadline_ticks) < -128)
        meanwhile();
    while ((int32_t)(now_ticks() - deadline_ticks) < -64) {
    }
    /* Off for the last 32 us, until the write: the overflow interrupt is
     * not needed for that long. */
    cli();
    interrupts_after_write = 1;
    const uint16_t deadline = (uint16_t)deadline_ticks;
    while ((int16_t)(TCNT1 - deadline) < 0) {
    }
}

/* The arguments each command takes, or -1 for one this firmware does not
 * know; the write runs carry their count. */
static int8_t arguments(uint8_t code)
{
    switch (code) {
    case BRIDGE_HELLO:
    case BRIDGE_READ:
    case BRIDGE_PAUSE:
    case BRIDGE_COUNTER:
        return 1;
    case BRIDGE_WAIT:
    case BRIDGE_SHIFT_OUT:
    case BRIDGE_SHIFT_PAIR:
        return 3;
    case BRIDGE_SAFE:
    case BRIDGE_RESYNC:
    case BRIDGE_SHIFT_IN:
        return 0;
    case BRIDGE_PROGRAM_BYTE:
        return 19;
    case BRIDGE_PROGRAM_NEXT:
        return 1;
    case BRIDGE_SHIFT_STAGES:
        return 4;
    case BRIDGE_READ_BYTE:
        return 8;
    case BRIDGE_READ_RUN:
        return 14;
    }
    return -1;
}

/* The sequences' commands apart from the rest, and the programmed byte
 * apart from them: a command that shifts one word need not save the
 * registers the byte's decisions take. */
/* The last byte command's arguments, for the next ones, which carry their
 * byte alone: a page's bytes share their words and times. */
static uint8_t program_args[19];
static uint8_t program_args_valid;

__attribute__((noinline)) static void program_byte_command(const uint8_t* args)
{
    uint8_t v = 0;
    const uint8_t n = seq_program_byte(&pins, args, args + 8, &v);
    send_value(v);
    send_value(n);
    /* A failed byte's answer at once: the host holds back its decision
     * until it has it. A verified one's goes out in the next wait. */
    if (n == 0)
        send_values();
    dropping = n == 0;
    programming = 1;
}

/* A page's bytes take these between them, each on its own: none pays for
 * the registers of the others. */
__attribute__((noinline)) static void shift_out_command(const uint8_t* p) { seq_shift_out(&pins, p[1], p[2], p[3]); }

__attribute__((noinline)) static void counter_command(uint8_t kind) { seq_counter_pulse(&pins, kind); }

__attribute__((noinline)) static void sequence_command(const uint8_t* p)
{
    struct seq_context* c = &pins;
    switch (p[0]) {
    case BRIDGE_SHIFT_IN:
        send_value(seq_shift_in(c));
        break;
    case BRIDGE_SHIFT_STAGES:
        seq_shift_stages(c, p[1], p[2], p[3], p[4]);
        break;
    case BRIDGE_READ_BYTE:
        send_value(recorded_read_byte(p + 1, 1));
        break;
    case BRIDGE_READ_RUN:
        check_record_words(p + 1);
        seq_read_run(c, p + 1, (uint16_t)(p[9] | (p[10] << 8)), p[11], p[12], p[13], p[14]);
        break;
    }
}

/* One command at p, the frame's rest `left` bytes long; answers its length,
 * 0 for one that does not fit or is unknown. */
static uint8_t command(const uint8_t* p, uint8_t left)
{
    const uint8_t code = p[0];
    uint8_t length;
    if (code == BRIDGE_WRITE_DATA || code == BRIDGE_WRITE_CONTROL) {
        if (left < 2 || p[1] == 0 || p[1] > left - 2)
            return 0;
        length = (uint8_t)(p[1] + 2);
    } else {
        const int8_t n = arguments(code);
        if (n < 0 || n >= left)
            return 0;
        length = (uint8_t)(n + 1);
    }
    if (needs_hello && code != BRIDGE_HELLO) {
        const uint8_t answer[2] = {BRIDGE_FAULT, BRIDGE_FAULT_NEEDS_HELLO};
        send_frame(answer, sizeof answer);
        return length;
    }
    if (dropping && code != BRIDGE_HELLO && code != BRIDGE_RESYNC)
        return length;
    /* The write a wait holds back is carried out at the deadline. */
    if (wait_pending && code != BRIDGE_WAIT) {
        wait_until(wait_deadline);
        wait_pending = 0;
    }
    switch (code) {
    case BRIDGE_HELLO: {
        const uint8_t answer[10] = {BRIDGE_HELLO_ANSWER, 'B', 'X', BRIDGE_PROTOCOL,
                                    FIRMWARE_MAJOR, FIRMWARE_MINOR,
                                    BRIDGE_CAP_WAIT | BRIDGE_CAP_WATCHDOG | BRIDGE_CAP_SEQUENCES |
                                        BRIDGE_CAP_PROGRAM | BRIDGE_CAP_PROGRAM_NEXT,
                                    flags, (uint8_t)(SILENCE_MS & 0xFF), (uint8_t)(SILENCE_MS >> 8)};
        send_frame(answer, sizeof answer);
        flags = 0;
        needs_hello = 0;
        dropping = 0;
        programming = 0;
        program_args_valid = 0;
        break;
    }
    case BRIDGE_WRITE_DATA:
        for (uint8_t i = 2; i < length; ++i)
            write_data(p[i]);
        break;
    case BRIDGE_WRITE_CONTROL:
        for (uint8_t i = 2; i < length; ++i)
            write_control(p[i]);
        break;
    case BRIDGE_READ: {
        const uint8_t answer[4] = {BRIDGE_READ_ANSWER, p[1], read_register(p[1]), flags};
        send_frame(answer, sizeof answer);
        break;
    }
    case BRIDGE_WAIT: {
        const uint32_t us = (uint32_t)p[1] | ((uint32_t)p[2] << 8) | ((uint32_t)p[3] << 16);
        wait_deadline = last_strobe() + us * TICKS_PER_US - WAIT_LEAD_TICKS;
        wait_pending = 1;
        break;
    }
    case BRIDGE_SAFE:
        make_safe();
        break;
    case BRIDGE_RESYNC: {
        dropping = 0;
        programming = 0;
        const uint8_t answer[4] = {BRIDGE_READ_ANSWER, 1, read_register(1), flags};
        send_frame(answer, sizeof answer);
        break;
    }
    case BRIDGE_PROGRAM_BYTE:
        for (uint8_t i = 0; i < sizeof program_args; ++i)
            program_args[i] = p[1 + i];
        program_args_valid = 1;
        program_byte_command(program_args);
        break;
    case BRIDGE_PROGRAM_NEXT:
        if (!program_args_valid) {
            fault(BRIDGE_FAULT_UNKNOWN);
            break;
        }
        program_args[8] = p[1];
        program_byte_command(program_args);
        break;
    case BRIDGE_PAUSE:
        pause_us(p[1]);
        break;
    case BRIDGE_SHIFT_PAIR:
        pair_from_record(p[1], p[2], p[3]);
        break;
    case BRIDGE_SHIFT_OUT:
        shift_out_command(p);
        break;
    case BRIDGE_COUNTER:
        counter_command(p[1]);
        break;
    case BRIDGE_SHIFT_IN:
    case BRIDGE_SHIFT_STAGES:
    case BRIDGE_READ_BYTE:
    case BRIDGE_READ_RUN:
        sequence_command(p);
        break;
    }
    if (interrupts_after_write) {
        interrupts_after_write = 0;
        sei();
    }
    return length;
}

/* A frame's commands in turn; one the firmware cannot take apart is a
 * fault, and nothing after it is carried out. */
static void execute(const uint8_t* p, uint8_t length)
{
    uint8_t at = 0;
    while (at < length) {
        const uint8_t n = command(p + at, (uint8_t)(length - at));
        if (n == 0) {
            fault(BRIDGE_FAULT_UNKNOWN);
            return;
        }
        at = (uint8_t)(at + n);
    }
}

static void keep(uint8_t routed)
{
    const uint8_t f = flags & (BRIDGE_FLAG_SILENCE | BRIDGE_FLAG_BAD_FRAME | BRIDGE_FLAG_RESET_ROUTED);
    if (f != kept_flags || routed != kept_routed || kept_check != KEPT_CHECK(f, routed)) {
        kept_flags = f;
        kept_routed = routed;
        kept_check = KEPT_CHECK(f, routed);
    }
}

int main(void)
{
    flags = BRIDGE_FLAG_POWER_UP;
    if (kept_check == KEPT_CHECK(kept_flags, kept_routed) && kept_routed <= 1) {
        flags |= kept_flags;
        if (kept_routed)
            flags |= BRIDGE_FLAG_RESET_ROUTED;
    }
    /* The timer first, for the pace; then the lines at their rest levels,
     * and only then driven. */
    TCCR1A = 0;
    TCCR1B = _BV(CS11);
    TIMSK1 = _BV(TOIE1);
    TCCR2A = 0;
    TCCR2B = _BV(CS20);
    write_data(0xFF);
    write_control(0x00);
    DDRD = 0xFC;
    DDRB = 0x03;
    DDRC = _BV(PC0);

    UCSR0A = _BV(U2X0);
    UBRR0 = (uint16_t)(F_CPU / (8UL * BAUD) - 1);
    UCSR0C = _BV(UCSZ01) | _BV(UCSZ00);
    UCSR0B = _BV(RXEN0) | _BV(TXEN0) | _BV(RXCIE0);
    sei();

    make_safe();
    make_crc_table();

    last_heard = now_ticks();
    rxf.byte_at = last_heard;
    for (;;) {
        if (rx_overrun) {
            /* Bytes were lost: what was taken in since may hold the gap. */
            rx_overrun = 0;
            rxf.ready = 0;
            rxf.bad = 1;
        }
        if (rxf.ready == 0)
            receive(0xFF);
        if (rxf.ready != 0) {
            rxf.executing = 1;
            --rxf.ready;
            execute(frames[rxf.head], rxf.lengths[rxf.head]);
            rxf.executing = 0;
            rxf.head = (uint8_t)((rxf.head + 1) % FRAMES);
            last_heard = now_ticks();
            keep(voltage_routed() || programming ? 1 : 0);
            continue;
        }
        if (rxf.bad) {
            rxf.bad = 0;
            rxf.state = HUNT;
            fault(BRIDGE_FAULT_BAD_FRAME);
            continue;
        }
        if (rx_tail != rx_head)
            continue;
        send_values();
        if (rxf.state != HUNT && (uint32_t)(now_ticks() - rxf.byte_at) > FRAME_GAP_TICKS) {
            rxf.state = HUNT;
            fault(BRIDGE_FAULT_BAD_FRAME);
        }
        /* A host silent for a wait is silent from its end on. */
        if (wait_pending && (int32_t)(now_ticks() - wait_deadline) >= 0) {
            wait_pending = 0;
            last_heard = wait_deadline;
        }
        if (!wait_pending && (voltage_routed() || programming) &&
            (uint32_t)(now_ticks() - last_heard) > SILENCE_TICKS) {
            make_safe();
            programming = 0;
            flags |= BRIDGE_FLAG_SILENCE;
            rxf.state = HUNT;
        }
        keep(voltage_routed() || programming ? 1 : 0);
    }
}
