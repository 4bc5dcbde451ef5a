/*
 * The printer port of a PC without one: the data register on PD2-PD7 and
 * PB0-PB1, /STROBE on PC0 (control bit 0, inverted), BUSY on PC1 (status
 * bit 7, inverted), spoken to over the UART in the frames of protocol.h.
 */
#include <avr/interrupt.h>
#include <avr/io.h>
#include <stdint.h>

#include "protocol.h"

#define FIRMWARE_MAJOR 1
#define FIRMWARE_MINOR 0

#ifndef BAUD
#define BAUD 1000000
#endif

/* Far longer than any programming pulse of the device table (50 ms), and
 * than a host under load is likely to stall; short enough that a chip
 * under programming voltage takes no harm. */
#define SILENCE_MS 1000

/* Timer 1 at F_CPU/8: 0.5 us a tick. */
#define TICKS_PER_US 2
#define PACE_TICKS (1 * TICKS_PER_US)
#define SILENCE_TICKS ((uint32_t)SILENCE_MS * 1000u * TICKS_PER_US)
/* From the end of a wait to the line change of the write it held back:
 * taking the frame apart and reading the timer, about 80 cycles (counted
 * in simavr, which counts the chip's cycles). A wait ends that much early. */
#define WAIT_LEAD_TICKS 10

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

static void tx(uint8_t byte)
{
    while (!(UCSR0A & _BV(UDRE0))) {
    }
    UDR0 = byte;
}

static void send_frame(const uint8_t* payload, uint8_t length)
{
    uint8_t crc = bridge_crc8(0, length);
    tx(BRIDGE_SYNC);
    tx(length);
    for (uint8_t i = 0; i < length; ++i) {
        tx(payload[i]);
        crc = bridge_crc8(crc, payload[i]);
    }
    tx(crc);
}

/* The registers as the host wrote them, and the outputs of the board's IC4
 * and IC5 as the lines drove them: what routes the programming voltage. */
static uint8_t data_register = 0xFF;
static uint8_t control_register;
static uint8_t stage[2];
static uint8_t outputs[2];
/* The last register access, for the pace: timer 1 itself, which wraps
 * every 32 ms, long after the pace has passed. */
static uint16_t last_access;
/* When the strobe last rose: what a timed wait counts from, as the word
 * latched then stands from that moment on. */
static uint32_t last_strobe;

static void pace(void)
{
    while ((uint16_t)(TCNT1 - last_access) < PACE_TICKS) {
    }
}

/* D6-D7 first, then D0-D5 with every clock line: the serial level of a
 * write is on its line before any clock of the same write moves. */
static void write_data(uint8_t value)
{
    const uint8_t before = (uint8_t)~data_register;
    const uint8_t rising = (uint8_t)(~value & ~before);
    pace();
    PORTB = (uint8_t)((PORTB & 0xFC) | (value >> 6));
    PORTD = (uint8_t)((PORTD & 0x03) | (uint8_t)(value << 2));
    last_access = TCNT1;
    data_register = value;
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

/* PC1 keeps its pull-up: BUSY reads idle with no board attached. */
static void write_control(uint8_t value)
{
    const uint8_t port = (uint8_t)(_BV(PC1) | ((value & 0x01) ? 0 : _BV(PC0)));
    pace();
    /* Taken just before the line moves, with no interrupt in between: a
     * wait counts from the line. */
    const uint8_t sreg = SREG;
    cli();
    const uint32_t now = now_ticks();
    PORTC = port;
    SREG = sreg;
    if (interrupts_after_write) {
        interrupts_after_write = 0;
        sei();
    }
    last_access = (uint16_t)now;
    if ((value & 0x01) && !(control_register & 0x01))
        last_strobe = now;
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
    case 1:
        pace();
        last_access = TCNT1;
        /* Bits 0-6 are inputs a PC reads high with nothing on them. */
        return (uint8_t)(0x7F | ((PINC & _BV(PC1)) ? 0 : 0x80));
    case 2:
        return control_register;
    default:
        return 0xFF;
    }
}

static void write_lines(uint8_t logical) { write_data((uint8_t)~logical); }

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

static uint8_t flags = BRIDGE_FLAG_POWER_UP;
static uint8_t needs_hello;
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

static void execute(const uint8_t* p, uint8_t length)
{
    const uint8_t code = p[0];
    if (needs_hello && code != BRIDGE_HELLO) {
        const uint8_t answer[2] = {BRIDGE_FAULT, BRIDGE_FAULT_NEEDS_HELLO};
        send_frame(answer, sizeof answer);
        return;
    }
    switch (code) {
    case BRIDGE_HELLO: {
        const uint8_t answer[10] = {BRIDGE_HELLO_ANSWER, 'B', 'X', BRIDGE_PROTOCOL,
                                    FIRMWARE_MAJOR, FIRMWARE_MINOR,
                                    BRIDGE_CAP_WAIT | BRIDGE_CAP_WATCHDOG, flags,
                                    (uint8_t)(SILENCE_MS & 0xFF), (uint8_t)(SILENCE_MS >> 8)};
        send_frame(answer, sizeof answer);
        flags = 0;
        needs_hello = 0;
        return;
    }
    case BRIDGE_WRITE_DATA:
        for (uint8_t i = 1; i < length; ++i)
            write_data(p[i]);
        return;
    case BRIDGE_WRITE_CONTROL:
        for (uint8_t i = 1; i < length; ++i)
            write_control(p[i]);
        return;
    case BRIDGE_READ:
        if (length == 2) {
            const uint8_t answer[4] = {BRIDGE_READ_ANSWER, p[1], read_register(p[1]), flags};
            send_frame(answer, sizeof answer);
            return;
        }
        break;
    case BRIDGE_WAIT:
        if (length == 4) {
            const uint32_t us = (uint32_t)p[1] | ((uint32_t)p[2] << 8) | ((uint32_t)p[3] << 16);
            wait_deadline = last_strobe + us * TICKS_PER_US - WAIT_LEAD_TICKS;
            wait_pending = 1;
            return;
        }
        break;
    case BRIDGE_SAFE:
        make_safe();
        return;
    }
    fault(BRIDGE_FAULT_UNKNOWN);
}

int main(void)
{
    /* The timer first, for the pace; then the lines at their rest levels,
     * and only then driven. */
    TCCR1A = 0;
    TCCR1B = _BV(CS11);
    TIMSK1 = _BV(TOIE1);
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
    for (;;) {
        uint8_t byte;
        if (rx_overrun) {
            rx_overrun = 0;
            state = HUNT;
            fault(BRIDGE_FAULT_BAD_FRAME);
        }
        if (!rx_take(&byte)) {
            /* A host silent for a wait is silent from its end on. */
            if (wait_pending && (int32_t)(now_ticks() - wait_deadline) >= 0) {
                wait_pending = 0;
                last_heard = wait_deadline;
            }
            if (!wait_pending && voltage_routed() &&
                (uint32_t)(now_ticks() - last_heard) > SILENCE_TICKS) {
                make_safe();
                flags |= BRIDGE_FLAG_SILENCE;
                state = HUNT;
            }
            continue;
        }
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
            if (wait_pending) {
                wait_until(wait_deadline);
                wait_pending = 0;
            }
            execute(frame, length);
            if (interrupts_after_write) {
                interrupts_after_write = 0;
                sei();
            }
            last_heard = now_ticks();
            break;
        }
    }
}
