/*
 * The printer port of a PC without one: the data register on PD2-PD7 and
 * PB0-PB1, /STROBE on PC0 (control bit 0, inverted), BUSY on PC1 (status
 * bit 7, inverted), spoken to over the UART in the frames of protocol.h.
 */
#include <avr/interrupt.h>
#include <avr/io.h>
#include <stdint.h>

#include "protocol.h"

#define FIRMWARE_MAJOR 2
#define FIRMWARE_MINOR 1

#ifndef BAUD
#define BAUD 1000000
#endif

/* Far longer than any programming pulse of the device table (50 ms), and
 * than a host under load is likely to stall; short enough that a chip
 * under programming voltage takes no harm. */
#define SILENCE_MS 1000

/* Timer 1 at F_CPU/8: 0.5 us a tick, for waits. Timer 2 counts the CPU's
 * cycles for the pace: 16 of them are 1 us. */
#define TICKS_PER_US 2
#define PACE_CYCLES 16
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

/* The board's data lines, as logical values (the port holds their complement). */
#define LINE_IC5_CLOCK 0x02
#define LINE_IC4_CLOCK 0x04
#define LINE_IC2_CLOCK 0x08
#define LINE_COUNTER_CLEAR 0x40
#define LINE_SERIAL 0x80

/* What IC4 holds at rest: /CE and /OE high, pin 26 at +5 V. */
#define IC4_IDLE 0x43

/* Set when a wait ended with interrupts off, so that no received byte
 * delays the write it held back; the first write turns them on again. */
static uint8_t interrupts_after_write;

static volatile uint16_t ticks_high;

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

/* The registers as the host wrote them, and the outputs of the board's IC4
 * and IC5 as the lines drove them: what routes the programming voltage. */
static uint8_t data_register = 0xFF;
static uint8_t control_register;
static uint8_t stage[2];
static uint8_t outputs[2];

/* When the strobe last rose: what a timed wait counts from, as the word
 * latched then stands from that moment on. */
static uint16_t strobe_low;
static uint16_t strobe_high;
static uint8_t strobe_overflow;

/* The time of the last strobe, put together only when a wait needs it:
 * the strobes themselves take the timer's parts and nothing more. */
static uint32_t last_strobe(void)
{
    uint16_t high = strobe_high;
    if (strobe_overflow && strobe_low < 0x8000)
        ++high;
    return ((uint32_t)high << 16) | strobe_low;
}

/* Timer 2 counts the cycles since the last register access, set to 0 the
 * same few cycles before each. It wraps after 16 us: an access that late
 * may wait up to 1 us more, never less. */
__attribute__((always_inline)) static inline void pace(void)
{
    while (TCNT2 < PACE_CYCLES) {
    }
}

__attribute__((always_inline)) static inline void paced(void) { TCNT2 = 0; }


/* The data register, logical lines v on the board (the port holds ~v),
 * with nothing followed: for the primitives, which know what they shift.
 * D6-D7 first, then D0-D5 with every clock line: the serial level of a
 * write is on its line before any clock of the same write moves. */
__attribute__((always_inline)) static inline void line_put(uint8_t v)
{
    const uint8_t reg = (uint8_t)~v;
    /* PB2-PB5 are unused inputs left without pull-up; PD0-PD1 belong to
     * the UART, PD0's pull-up kept for RX. */
    const uint8_t b = (uint8_t)(reg >> 6);
    const uint8_t d = (uint8_t)((uint8_t)(reg << 2) | 0x03);
    pace();
    paced();
    PORTB = b;
    PORTD = d;
    data_register = reg;
}

/* A data register write of the host's, the stages of IC4 and IC5 followed. */
static void write_data(uint8_t value)
{
    const uint8_t before = (uint8_t)~data_register;
    const uint8_t rising = (uint8_t)(~value & ~before);
    line_put((uint8_t)~value);
    if (rising & (LINE_IC4_CLOCK | LINE_IC5_CLOCK)) {
        const uint8_t serial = (before & LINE_SERIAL) ? 1 : 0;
        if (rising & LINE_IC4_CLOCK)
            stage[0] = (uint8_t)((stage[0] << 1) | serial);
        if (rising & LINE_IC5_CLOCK)
            stage[1] = (uint8_t)((stage[1] << 1) | serial);
        if (control_register & 0x01) {
            outputs[0] = stage[0];
            outputs[1] = stage[1];
        }
    }
}

/* The strobe line for control register `value`, the time of a rising
 * strobe kept. PC1 keeps its pull-up: BUSY reads idle with no board
 * attached. */
__attribute__((always_inline)) static inline void strobe_line(uint8_t value, uint8_t rising)
{
    const uint8_t port = (uint8_t)(_BV(PC1) | ((value & 0x01) ? 0 : _BV(PC0)));
    pace();
    if (rising) {
        /* Taken just before the line rises, with no interrupt in between:
         * a wait counts from the line. */
        const uint8_t sreg = SREG;
        cli();
        strobe_low = TCNT1;
        paced();
        PORTC = port;
        strobe_high = ticks_high;
        strobe_overflow = TIFR1 & _BV(TOV1);
        SREG = sreg;
    } else {
        paced();
        PORTC = port;
    }
    if (interrupts_after_write) {
        interrupts_after_write = 0;
        sei();
    }
}

static void write_control(uint8_t value)
{
    strobe_line(value, (value & 0x01) && !(control_register & 0x01));
    control_register = value;
    if (value & 0x01) {
        outputs[0] = stage[0];
        outputs[1] = stage[1];
    }
}

static uint8_t read_register(uint8_t reg)
{
    switch (reg) {
    case 0:
        return data_register;
    case 1: {
        pace();
        paced();
        const uint8_t pins = PINC;
        /* Bits 0-6 are inputs a PC reads high with nothing on them. */
        return (uint8_t)(0x7F | ((pins & _BV(PC1)) ? 0 : 0x80));
    }
    case 2:
        return control_register;
    default:
        return 0xFF;
    }
}

static void write_lines(uint8_t logical) { write_data((uint8_t)~logical); }

/* Status bit 7 as the sequences read it: BUSY low. */
__attribute__((always_inline)) static inline uint8_t status_bit(void)
{
    pace();
    paced();
    return (PINC & _BV(PC1)) ? 0 : 1;
}

/* The sequences are recorded, then replayed onto the pins: a replay loop
 * is quick enough to keep to the pace of 1 us a write, and a chip byte
 * recorded once is replayed for every byte of a run that starts from the
 * same lines. A record holds each access as the two port values of a data
 * write (PD0-PD1 set in the second), a status read (0, 0) or a control
 * write (value, 1): PD1 tells a data write. The context follows the registers and the stages of
 * IC4 and IC5 as the record leaves them. */
#define RECORD_DATA 0x03
#define RECORD_STATUS 0x00
#define RECORD_CONTROL 0x01

struct seq_context {
    uint8_t* entries; /* port B, port D, in pairs */
    uint8_t size;
    uint8_t n;
    uint8_t lines;
    uint8_t control;
    uint8_t stage[2];
    uint8_t outputs[2];
    uint8_t bits; /* the status reads replayed, the first in the highest bit */
    uint8_t waiting; /* the next control write ends a timed wait of wait_us */
    uint32_t wait_us;
};

static uint8_t pending[2 * 64];
static struct seq_context pins = {pending, 64, 0, 0, 0, {0, 0}, {0, 0}, 0, 0, 0};

/* A chip byte's record: four words of up to 50 accesses, the latch's and
 * the shift-in's. */
#define BYTE_RECORD 240
static uint8_t byte_record[2 * BYTE_RECORD];
static struct {
    uint8_t valid;
    uint8_t w[8];
    uint8_t lines;
    uint8_t control;
    struct seq_context after;
} cached;

static void begin_record(struct seq_context* c)
{
    c->n = 0;
    c->bits = 0;
    c->lines = (uint8_t)~data_register;
    c->control = control_register;
    c->stage[0] = stage[0];
    c->stage[1] = stage[1];
    c->outputs[0] = outputs[0];
    c->outputs[1] = outputs[1];
}

/* What a record leaves, once it is on the pins. */
static void take_state(const struct seq_context* c)
{
    data_register = (uint8_t)~c->lines;
    control_register = c->control;
    stage[0] = c->stage[0];
    stage[1] = c->stage[1];
    outputs[0] = c->outputs[0];
    outputs[1] = c->outputs[1];
}


/* Data writes and status reads from `e` on until the record ends or holds
 * a control write. A data write comes every 16 cycles, 1 us, counted out
 * instruction by instruction, the first once the pace allows; a status
 * read waits for the pace; the timer is reset with each for the accesses
 * after. Answers the entries left; where one is left, `b` holds its value
 * and `e` points past it. */
__attribute__((always_inline)) static inline uint8_t replay_lines(const uint8_t** e, uint8_t n, uint8_t* b,
                                                                  uint8_t* bits)
{
    const uint8_t* z = *e;
    uint8_t vb;
    uint8_t vd;
    uint8_t r = *bits;
    pace();
    __asm__ __volatile__(
        "1:\n\t"
        "ld %[vb], Z+\n\t"        /* 2 */
        "ld %[vd], Z+\n\t"        /* 2 */
        "sbrs %[vd], 1\n\t"       /* 2, skipping */
        "rjmp 2f\n\t"
        "sts %[tcnt], __zero_reg__\n\t" /* 2 */
        "out %[pb], %[vb]\n\t"    /* 1 */
        "out %[pd], %[vd]\n\t"    /* 1 */
        "nop\n\t"
        "nop\n\t"
        "nop\n\t"                 /* 3 */
        "dec %[n]\n\t"            /* 1 */
        "brne 1b\n\t"             /* 2 */
        "rjmp 4f\n"
        "2:\n\t"
        "tst %[vd]\n\t"
        "brne 4f\n"
        "3:\n\t"
        "lds %[vd], %[tcnt]\n\t"
        "cpi %[vd], %[pace]\n\t"
        "brlo 3b\n\t"
        "sts %[tcnt], __zero_reg__\n\t"
        "in %[vd], %[pinc]\n\t"
        "lsl %[r]\n\t"
        "sbrs %[vd], 1\n\t"       /* BUSY low: status bit 7 set */
        "ori %[r], 1\n\t"
        "nop\n\t"                 /* a data write next: 16 cycles after the read */
        "nop\n\t"
        "dec %[n]\n\t"
        "brne 1b\n"
        "4:\n\t"
        : [n] "+r"(n), "+z"(z), [vb] "=&r"(vb), [vd] "=&d"(vd), [r] "+d"(r)
        : [tcnt] "n"(_SFR_MEM_ADDR(TCNT2)), [pace] "n"(PACE_CYCLES), [pb] "I"(_SFR_IO_ADDR(PORTB)),
          [pd] "I"(_SFR_IO_ADDR(PORTD)), [pinc] "I"(_SFR_IO_ADDR(PINC))
        : "memory");
    *e = z;
    *b = vb;
    *bits = r;
    return n;
}

static void replay_record(const uint8_t* e, uint8_t n, uint8_t* bits)
{
    uint8_t control = control_register;
    while (n != 0) {
        uint8_t b;
        n = replay_lines(&e, n, &b, bits);
        if (n == 0)
            break;
        --n;
        strobe_line(b, (b & 0x01) && !(control & 0x01));
        control = b;
    }
}

/* The pending record onto the pins. */
static void replay(struct seq_context* c)
{
    replay_record(c->entries, c->n, &c->bits);
    c->n = 0;
    take_state(c);
}

__attribute__((always_inline)) static inline void record(struct seq_context* c, uint8_t b, uint8_t d)
{
    if (c->n == c->size)
        replay(c);
    c->entries[2 * c->n] = b;
    c->entries[2 * c->n + 1] = d;
    ++c->n;
}

__attribute__((always_inline)) static inline void record_data(struct seq_context* c, uint8_t v)
{
    const uint8_t reg = (uint8_t)~v;
    c->lines = v;
    /* PB2-PB5 are unused inputs left without pull-up; PD0-PD1 belong to
     * the UART, PD0's pull-up kept for RX. */
    record(c, (uint8_t)(reg >> 6), (uint8_t)((uint8_t)(reg << 2) | RECORD_DATA));
}

static void wait_until(uint32_t deadline_ticks);

/* The write a wait holds back goes to the pins at the deadline, with what
 * was recorded before it. */
static void timed_control(struct seq_context* c, uint8_t v)
{
    c->waiting = 0;
    replay(c);
    wait_until(last_strobe() + c->wait_us * TICKS_PER_US - PROGRAM_WAIT_LEAD_TICKS);
    write_control(v);
    c->control = v;
    c->outputs[0] = outputs[0];
    c->outputs[1] = outputs[1];
}

static void seq_pause(struct seq_context* c, uint8_t us)
{
    replay(c);
    const uint32_t until = now_ticks() + (uint32_t)us * TICKS_PER_US + 1;
    while ((int32_t)(now_ticks() - until) < 0) {
    }
}

__attribute__((always_inline)) static inline void record_control(struct seq_context* c, uint8_t v)
{
    if (c->waiting) {
        timed_control(c, v);
        return;
    }
    c->control = v;
    if (v & 0x01) {
        c->outputs[0] = c->stage[0];
        c->outputs[1] = c->stage[1];
    }
    record(c, v, RECORD_CONTROL);
}

__attribute__((always_inline)) static inline uint8_t record_status(struct seq_context* c)
{
    record(c, 0, RECORD_STATUS);
    return 0;
}

__attribute__((always_inline)) static inline void record_stages(struct seq_context* c, uint8_t clock_mask, uint8_t high, uint8_t low)
{
    if (clock_mask & LINE_IC4_CLOCK)
        c->stage[0] = high;
    if (clock_mask & LINE_IC5_CLOCK)
        c->stage[1] = low;
}

static uint8_t cached_read_byte(struct seq_context* c, const uint8_t* w, uint8_t check_words);

#define SEQ_PUT(c, v) record_data(c, v)
#define SEQ_LINES(c) ((c)->lines)
#define SEQ_CONTROL(c, v) record_control(c, v)
#define SEQ_CTL(c) ((c)->control)
#define SEQ_BIT(c) record_status(c)
#define SEQ_STAGES(c, mask, high, low) record_stages(c, mask, high, low)
#define SEQ_ANSWER(c, v) send_value(v)
#define SEQ_READ_BYTE(c, w) cached_read_byte(c, w, 0)
#define SEQ_PAUSE(c, us) seq_pause(c, us)
#define SEQ_WAIT(c, us) ((c)->wait_us = (us), (c)->waiting = 1)
#define SEQ_VERIFY(c) (seq_shift_in(c), replay(c), (c)->bits)

#include "sequence.h"

/* A chip byte: what was recorded before it goes out first, then the
 * byte's record, made afresh where the lines or words differ from the last
 * one's start. Within a run the words were checked at its start. */
static uint8_t cached_read_byte(struct seq_context* c, const uint8_t* w, uint8_t check_words)
{
    replay(c);
    uint8_t same = cached.valid && cached.lines == c->lines && cached.control == c->control;
    for (uint8_t i = 0; same && check_words && i < 8; ++i)
        same = cached.w[i] == w[i];
    if (!same) {
        struct seq_context r = {byte_record, BYTE_RECORD, 0, 0, 0, {0, 0}, {0, 0}, 0, 0, 0};
        begin_record(&r);
        seq_read_byte(&r, w);
        cached.valid = r.n < BYTE_RECORD;
        cached.lines = c->lines;
        cached.control = c->control;
        for (uint8_t i = 0; i < 8; ++i)
            cached.w[i] = w[i];
        cached.after = r;
        if (!cached.valid) {
            replay(&r);
            begin_record(c);
            return r.bits;
        }
    }
    uint8_t bits = 0;
    replay_record(byte_record, cached.after.n, &bits);
    take_state(&cached.after);
    begin_record(c);
    return bits;
}


/* A programming voltage reaches the socket through IC4 Q3, IC5 Q4 or Q5. */
static int voltage_routed(void) { return (outputs[0] & 0x04) || (outputs[1] & 0x18); }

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
static void wait_until(uint32_t deadline_ticks)
{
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
    case BRIDGE_SHIFT_STAGES:
        return 4;
    case BRIDGE_READ_BYTE:
        return 8;
    case BRIDGE_READ_RUN:
        return 14;
    }
    return -1;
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
                                        BRIDGE_CAP_PROGRAM,
                                    flags, (uint8_t)(SILENCE_MS & 0xFF), (uint8_t)(SILENCE_MS >> 8)};
        send_frame(answer, sizeof answer);
        flags = 0;
        needs_hello = 0;
        dropping = 0;
        programming = 0;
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
    case BRIDGE_PROGRAM_BYTE: {
        begin_record(&pins);
        uint8_t v = 0;
        const uint8_t n = seq_program_byte(&pins, p + 1, p + 9, &v);
        replay(&pins);
        send_value(v);
        send_value(n);
        /* At once: the host holds back its decision on a byte that failed
         * until it has this. */
        send_values();
        dropping = n == 0;
        programming = 1;
        break;
    }
    case BRIDGE_PAUSE: {
        /* Counted from here, after the access before it: at least that long. */
        const uint32_t until = now_ticks() + (uint32_t)p[1] * TICKS_PER_US + 1;
        while ((int32_t)(now_ticks() - until) < 0) {
        }
        break;
    }
    case BRIDGE_SHIFT_OUT:
        begin_record(&pins);
        seq_shift_out(&pins, p[1], p[2], p[3]);
        replay(&pins);
        break;
    case BRIDGE_SHIFT_PAIR:
        begin_record(&pins);
        seq_shift_pair(&pins, p[1], p[2], p[3]);
        replay(&pins);
        break;
    case BRIDGE_SHIFT_IN:
        begin_record(&pins);
        seq_shift_in(&pins);
        replay(&pins);
        send_value(pins.bits);
        break;
    case BRIDGE_SHIFT_STAGES:
        begin_record(&pins);
        seq_shift_stages(&pins, p[1], p[2], p[3], p[4]);
        replay(&pins);
        break;
    case BRIDGE_COUNTER:
        begin_record(&pins);
        seq_counter_pulse(&pins, p[1]);
        replay(&pins);
        break;
    case BRIDGE_READ_BYTE:
        begin_record(&pins);
        send_value(cached_read_byte(&pins, p + 1, 1));
        break;
    case BRIDGE_READ_RUN:
        for (uint8_t i = 0; i < 8; ++i)
            if (cached.w[i] != p[1 + i])
                cached.valid = 0;
        begin_record(&pins);
        seq_read_run(&pins, p + 1, (uint16_t)(p[9] | (p[10] << 8)), p[11], p[12], p[13], p[14]);
        replay(&pins);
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

    enum { HUNT, LENGTH, BODY, CRC } state = HUNT;
    uint8_t frame[BRIDGE_MAX_PAYLOAD];
    uint8_t length = 0;
    uint8_t got = 0;
    uint8_t crc = 0;
    last_heard = now_ticks();
    uint32_t frame_byte_at = last_heard;
    for (;;) {
        uint8_t byte;
        if (rx_overrun) {
            rx_overrun = 0;
            state = HUNT;
            fault(BRIDGE_FAULT_BAD_FRAME);
        }
        if (!rx_take(&byte)) {
            send_values();
            if (state != HUNT && (uint32_t)(now_ticks() - frame_byte_at) > FRAME_GAP_TICKS) {
                state = HUNT;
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
                state = HUNT;
            }
            keep(voltage_routed() || programming ? 1 : 0);
            continue;
        }
        frame_byte_at = now_ticks();
        switch (state) {
        case HUNT:
            if (byte == BRIDGE_SYNC)
                state = LENGTH;
            else if (!needs_hello)
                fault(BRIDGE_FAULT_BAD_FRAME);
            break;
        case LENGTH:
            if (byte == 0 || byte > BRIDGE_MAX_PAYLOAD) {
                state = HUNT;
                fault(BRIDGE_FAULT_BAD_FRAME);
                break;
            }
            length = byte;
            got = 0;
            crc = crc_table[byte];
            state = BODY;
            break;
        case BODY:
            frame[got++] = byte;
            crc = crc_table[crc ^ byte];
            if (got == length)
                state = CRC;
            break;
        case CRC:
            state = HUNT;
            if (byte != crc) {
                wait_pending = 0;
                fault(BRIDGE_FAULT_BAD_FRAME);
                break;
            }
            execute(frame, length);
            last_heard = now_ticks();
            keep(voltage_routed() || programming ? 1 : 0);
            break;
        }
    }
}
