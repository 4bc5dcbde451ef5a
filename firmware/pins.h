/*
 * The printer port's lines on the microcontroller's pins, shared by the
 * frames' commands (bridge.c), which run the sequences straight onto the
 * pins, and the recorded chip byte of a read (record.c), replayed at the
 * pace.
 */
#ifndef BRENNIX_BRIDGE_PINS_H
#define BRENNIX_BRIDGE_PINS_H

#include <avr/interrupt.h>
#include <avr/io.h>
#include <stdint.h>

/* Timer 1 at F_CPU/8: 0.5 us a tick, for waits. Timer 2 counts the CPU's
 * cycles for the pace: 16 of them are 1 us. */
#define TICKS_PER_US 2
#define PACE_CYCLES 16

/* The board's data lines, as logical values (the port holds their complement). */
#define LINE_IC5_CLOCK 0x02
#define LINE_IC4_CLOCK 0x04
#define LINE_IC2_CLOCK 0x08
#define LINE_COUNTER_CLEAR 0x40
#define LINE_SERIAL 0x80

/* Set when a wait ended with interrupts off, so that no received byte
 * delays the write it held back; the first write turns them on again. */
extern uint8_t interrupts_after_write;
extern volatile uint16_t ticks_high;

/* When the strobe last rose: what a timed wait counts from, as the word
 * latched then stands from that moment on. */
extern uint16_t strobe_low;
extern uint16_t strobe_high;
extern uint8_t strobe_overflow;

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

/* Status bit 7 as the sequences read it: BUSY low. */
__attribute__((always_inline)) static inline uint8_t status_bit(void)
{
    pace();
    paced();
    return (PINC & _BV(PC1)) ? 0 : 1;
}

/* A sequence's view of the lines: the registers and the stages and outputs
 * of IC4 and IC5 as its accesses leave them. A recorded one also holds its
 * accesses (record.c); the pins' own holds the timed wait its next control
 * write ends. */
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

/* The registers as the host wrote them (the data register as the board's
 * logical lines, the port holding their complement), and the stages and
 * outputs of the board's IC4 and IC5 as the lines drove them: what routes
 * the programming voltage. The sequences run on the pins work on it
 * directly. */
extern struct seq_context pins;

/* A record starts from the pins' state and leaves its own behind. */
static inline void take_lines(struct seq_context* c)
{
    c->lines = pins.lines;
    c->control = pins.control;
    c->stage[0] = pins.stage[0];
    c->stage[1] = pins.stage[1];
    c->outputs[0] = pins.outputs[0];
    c->outputs[1] = pins.outputs[1];
}

static inline void give_lines(const struct seq_context* c)
{
    pins.lines = c->lines;
    pins.control = c->control;
    pins.stage[0] = c->stage[0];
    pins.stage[1] = c->stage[1];
    pins.outputs[0] = c->outputs[0];
    pins.outputs[1] = c->outputs[1];
}

__attribute__((always_inline)) static inline void stages_shifted(struct seq_context* c, uint8_t clock_mask,
                                                                 uint8_t high, uint8_t low)
{
    if (clock_mask & LINE_IC4_CLOCK)
        c->stage[0] = high;
    if (clock_mask & LINE_IC5_CLOCK)
        c->stage[1] = low;
}

/* The chip byte of words `w` onto the pins from the lines they hold, from
 * its record where the last one started from the same lines (and, with
 * check_words, the same words); answers the byte read back. */
uint8_t recorded_read_byte(const uint8_t* w, uint8_t check_words);
/* A run of other words than the record's makes the record void. */
void check_record_words(const uint8_t* w);
/* seq_shift_pair onto the pins from the lines they hold, from its record
 * where one was made from the same start. */
void pair_from_record(uint8_t high, uint8_t low, uint8_t strobe_after);

#endif
