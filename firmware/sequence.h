/*
 * The line sequences of the link's primitives (src/link: shift_out,
 * shift_out_pair, shift_in_byte, counter_pulse, read_byte), as the bridge
 * runs them from the register values the link computed. The firmware runs
 * them on its pins; the host runs the same code on a record of writes and
 * checks it against what its link wrote before it hands a primitive to the
 * bridge, so that the board sees the link's sequence whatever happens to
 * either copy. The includer defines struct seq_context, passed to every
 * function as c, and:
 *
 *   SEQ_PUT(c, v)      write the data register with the logical lines v (~v)
 *   SEQ_LINES(c)       the logical lines now on the data register
 *   SEQ_CONTROL(c, v)  write the control register
 *   SEQ_CTL(c)         the control register now
 *   SEQ_BIT(c)         read the status register: 1 where bit 7 is set
 *   SEQ_STAGES(c, m, h, l)  the shift stages of the registers whose clocks
 *                      are in m now hold h (IC4) and l (IC5), before any strobe
 *   SEQ_ANSWER(c, v)   a chip byte of a run, for the host
 *
 * and may define SEQ_READ_BYTE(c, w), how a run reads each chip byte
 * (seq_read_byte unless defined: the bridge replays a recorded one), and
 * SEQ_SHIFT_PAIR(c, high, low, strobe_after), how a programmed byte
 * shifts its words (seq_shift_pair unless defined: the bridge replays
 * the ones it recorded).
 *
 * Values are the board's logical lines; the link's busy-wait delays are
 * left to the bridge's pace between register writes.
 */
#ifndef BRENNIX_BRIDGE_SEQUENCE_H
#define BRENNIX_BRIDGE_SEQUENCE_H

#include <stdint.h>

struct seq_context;

#define SEQ_DATA_DRIVE 0x01
#define SEQ_IC5_CLOCK 0x02
#define SEQ_IC4_CLOCK 0x04
#define SEQ_COUNTER_CLOCK 0x10
#define SEQ_READ_CLOCK 0x20
#define SEQ_COUNTER_CLEAR 0x40
#define SEQ_SERIAL 0x80

/* counter_pulse kinds, as the link numbers them. */
#define SEQ_PULSE_RESET 0
#define SEQ_PULSE_STEP 1
#define SEQ_PULSE_STEPS_8 2
#define SEQ_PULSE_STEPS_128 3

static inline void seq_strobe(struct seq_context* c)
{
    SEQ_CONTROL(c, (uint8_t)(SEQ_CTL(c) | 0x01));
    SEQ_CONTROL(c, (uint8_t)(SEQ_CTL(c) & 0xFE));
}

/* MSB first, each bit: the level, the clock up, the clock down. */
static inline void seq_shift_out(struct seq_context* c, uint8_t value, uint8_t clock_mask, uint8_t strobe_after)
{
    const uint8_t first = value;
    for (uint8_t bit = 0; bit < 8; ++bit) {
        const uint8_t v = (uint8_t)((SEQ_LINES(c) & 0x7F) | (value & 0x80));
        SEQ_PUT(c, v);
        SEQ_PUT(c, (uint8_t)(v | clock_mask));
        SEQ_PUT(c, (uint8_t)(v & (uint8_t)~clock_mask));
        value = (uint8_t)(value << 1);
    }
    SEQ_STAGES(c, clock_mask, first, first);
    if (strobe_after)
        seq_strobe(c);
}

/* IC4 and IC5 clocked together where their bits agree. */
static inline void seq_shift_pair(struct seq_context* c, uint8_t high, uint8_t low, uint8_t strobe_after)
{
    const uint8_t both = SEQ_IC4_CLOCK | SEQ_IC5_CLOCK;
    const uint8_t h = high;
    const uint8_t l = low;
    uint8_t eq = (uint8_t)~(high ^ low);
    for (uint8_t bit = 0; bit < 8; ++bit) {
        const uint8_t base = (uint8_t)(SEQ_LINES(c) & 0x7F);
        uint8_t v = (uint8_t)(base | (high & 0x80));
        const uint8_t first = (eq & 0x80) ? both : SEQ_IC4_CLOCK;
        SEQ_PUT(c, v);
        SEQ_PUT(c, (uint8_t)(v | first));
        SEQ_PUT(c, (uint8_t)(v & (uint8_t)~first));
        if (!(eq & 0x80)) {
            v = (uint8_t)(base | (low & 0x80));
            SEQ_PUT(c, v);
            SEQ_PUT(c, (uint8_t)(v | SEQ_IC5_CLOCK));
            SEQ_PUT(c, (uint8_t)(v & (uint8_t)~SEQ_IC5_CLOCK));
        }
        eq = (uint8_t)(eq << 1);
        high = (uint8_t)(high << 1);
        low = (uint8_t)(low << 1);
    }
    SEQ_STAGES(c, both, h, l);
    if (strobe_after)
        seq_strobe(c);
}

/* The read-back register shows D7 first; the status bit is read before
 * each clock, and the first read is the answer's bit 7. */
static inline uint8_t seq_shift_in(struct seq_context* c)
{
    uint8_t r = 0;
    for (uint8_t bit = 0; bit < 8; ++bit) {
        uint8_t v = SEQ_LINES(c);
        r = (uint8_t)(r | SEQ_BIT(c));
        if (bit != 7)
            r = (uint8_t)(r << 1);
        v = (uint8_t)(v & (uint8_t)~SEQ_DATA_DRIVE);
        SEQ_PUT(c, v);
        v = (uint8_t)(v | SEQ_READ_CLOCK);
        SEQ_PUT(c, v);
        v = (uint8_t)(v & (uint8_t)~SEQ_READ_CLOCK);
        SEQ_PUT(c, v);
    }
    return r;
}

static inline void seq_counter_pulse(struct seq_context* c, uint8_t kind)
{
    uint16_t toggles = 0;
    switch (kind) {
    case SEQ_PULSE_RESET: {
        const uint8_t v = SEQ_LINES(c);
        SEQ_PUT(c, (uint8_t)(v | SEQ_COUNTER_CLEAR));
        SEQ_PUT(c, (uint8_t)(v & (uint8_t)~SEQ_COUNTER_CLEAR));
        return;
    }
    case SEQ_PULSE_STEP: {
        const uint8_t v = SEQ_LINES(c);
        SEQ_PUT(c, (uint8_t)(v ^ SEQ_COUNTER_CLOCK));
        SEQ_PUT(c, v);
        return;
    }
    case SEQ_PULSE_STEPS_8:
        toggles = 16;
        break;
    case SEQ_PULSE_STEPS_128:
        toggles = 256;
        break;
    default:
        return;
    }
    for (uint16_t i = 0; i < toggles; ++i)
        SEQ_PUT(c, (uint8_t)(SEQ_LINES(c) ^ SEQ_COUNTER_CLOCK));
}

/* A chip byte: the latch off the data lines, the three words that select
 * the chip and then its outputs, the byte shifted in, the idle word. `w`
 * holds the four (IC4, IC5) pairs in that order. */
static inline uint8_t seq_read_byte(struct seq_context* c, const uint8_t* w)
{
    SEQ_PUT(c, (uint8_t)(SEQ_LINES(c) & (uint8_t)~SEQ_DATA_DRIVE));
    seq_shift_pair(c, w[0], w[1], 1);
    seq_shift_pair(c, w[2], w[3], 1);
    seq_shift_pair(c, w[4], w[5], 1);
    const uint8_t r = seq_shift_in(c);
    seq_shift_pair(c, w[6], w[7], 1);
    return r;
}

/* The next control word into the stages while `from` holds the outputs,
 * as latch_control_after shifts it: only the registers whose byte changes
 * are clocked, both together where their bits agree, and the serial line
 * is written only where it changes. */
static inline void seq_shift_stages(struct seq_context* c, uint8_t from_high, uint8_t from_low, uint8_t high,
                                    uint8_t low)
{
    uint8_t v = SEQ_LINES(c);
    const uint8_t h_changes = from_high != high;
    const uint8_t l_changes = from_low != low;
    const uint8_t h = high;
    const uint8_t l = low;
    for (uint8_t bit = 0; bit < 8; ++bit) {
        const uint8_t hb = (uint8_t)(high & 0x80);
        const uint8_t lb = (uint8_t)(low & 0x80);
        uint8_t first_bit = hb;
        uint8_t first_clock = SEQ_IC4_CLOCK;
        uint8_t second_bit = 0;
        uint8_t second_clock = 0;
        if (h_changes && l_changes && hb == lb) {
            first_clock = SEQ_IC4_CLOCK | SEQ_IC5_CLOCK;
        } else if (h_changes && l_changes) {
            /* The register whose bit the serial line already carries goes first. */
            const uint8_t high_first = (hb != 0) == ((v & SEQ_SERIAL) != 0);
            first_bit = high_first ? hb : lb;
            first_clock = high_first ? SEQ_IC4_CLOCK : SEQ_IC5_CLOCK;
            second_bit = high_first ? lb : hb;
            second_clock = high_first ? SEQ_IC5_CLOCK : SEQ_IC4_CLOCK;
        } else if (l_changes) {
            first_bit = lb;
            first_clock = SEQ_IC5_CLOCK;
        } else if (!h_changes) {
            first_clock = 0;
        }
        for (uint8_t k = 0; k < 2; ++k) {
            const uint8_t clock = k == 0 ? first_clock : second_clock;
            if (clock == 0)
                break;
            const uint8_t b = k == 0 ? first_bit : second_bit;
            const uint8_t want = b ? (uint8_t)(v | SEQ_SERIAL) : (uint8_t)(v & (uint8_t)~SEQ_SERIAL);
            if (want != v) {
                v = want;
                SEQ_PUT(c, v);
            }
            SEQ_PUT(c, (uint8_t)(v | clock));
            SEQ_PUT(c, v);
        }
        high = (uint8_t)(high << 1);
        low = (uint8_t)(low << 1);
    }
    SEQ_STAGES(c, (uint8_t)((h_changes ? SEQ_IC4_CLOCK : 0) | (l_changes ? SEQ_IC5_CLOCK : 0)), h, l);
}

#ifndef SEQ_READ_BYTE
#define SEQ_READ_BYTE(c, w) seq_read_byte(c, w)
#endif
#ifndef SEQ_SHIFT_PAIR
#define SEQ_SHIFT_PAIR(c, high, low, strobe_after) seq_shift_pair(c, high, low, strobe_after)
#endif

/* Chip bytes of one 1 KB page (the words of `w` hold for all of them), as
 * the link's request_bytes asks for them: `count` from the address whose
 * low bits are `first`, the counter stepped before each (but the first
 * unless step_first; reset at the page's start), and after each whose
 * address & keep_mask is keep_value the data and control registers
 * written again as they stand. */
static inline void seq_read_run(struct seq_context* c, const uint8_t* w, uint16_t first, uint8_t count,
                                uint8_t step_first, uint8_t keep_mask, uint8_t keep_value)
{
    for (uint16_t a = first; a != (uint16_t)(first + count); ++a) {
        if (a != first || step_first)
            seq_counter_pulse(c, (a & 0x3FF) == 0 ? SEQ_PULSE_RESET : SEQ_PULSE_STEP);
        SEQ_ANSWER(c, SEQ_READ_BYTE(c, w));
        if ((a & keep_mask) == keep_value) {
            SEQ_PUT(c, SEQ_LINES(c));
            SEQ_CONTROL(c, SEQ_CTL(c));
        }
    }
}

/* ChipProgrammer's EPROM byte on a path that times waits itself: pulses
 * of the program word until the byte reads back, an over-program pulse
 * where it verified early, as program_eprom_byte makes them. `w` holds
 * the (IC4, IC5) pairs of the idle, program, verify and over-program end
 * words; `a` points at the byte, the pulse and over-program lengths in us
 * (3 bytes LE each), the attempts, the attempt below which it over-programs,
 * and the drive and verify settle pauses in us. The includer also defines
 *
 *   SEQ_PAUSE(c, us)   the next access at least us after this point
 *   SEQ_WAIT(c, us)    the next access us after the strobe last rose
 *   SEQ_VERIFY(c)      the shift-in of the byte read back, its value
 *
 * Answers the attempt that verified, 0 where none did; *v is the last
 * byte read back. */
static inline void seq_drive_settled(struct seq_context* c, uint8_t on, uint8_t settle_us)
{
    const uint8_t v = SEQ_LINES(c);
    SEQ_PUT(c, on ? (uint8_t)(v | SEQ_DATA_DRIVE) : (uint8_t)(v & (uint8_t)~SEQ_DATA_DRIVE));
    /* The pace covers a microsecond. */
    if (settle_us > 1)
        SEQ_PAUSE(c, settle_us);
}

static inline void seq_pulse(struct seq_context* c, const uint8_t* word, const uint8_t* next, uint32_t us)
{
    SEQ_SHIFT_PAIR(c, word[0], word[1], 0);
    const uint8_t control = (uint8_t)(SEQ_CTL(c) & 0xFE);
    SEQ_CONTROL(c, (uint8_t)(control | 0x01));
    SEQ_CONTROL(c, control);
    seq_shift_stages(c, word[0], word[1], next[0], next[1]);
    SEQ_WAIT(c, us);
    SEQ_CONTROL(c, (uint8_t)(control | 0x01));
    SEQ_CONTROL(c, control);
}

static inline uint8_t seq_program_byte(struct seq_context* c, const uint8_t* w, const uint8_t* a, uint8_t* v)
{
    const uint8_t d = a[0];
    const uint32_t pulse_us = (uint32_t)a[1] | ((uint32_t)a[2] << 8) | ((uint32_t)a[3] << 16);
    const uint32_t over_us = (uint32_t)a[4] | ((uint32_t)a[5] << 8) | ((uint32_t)a[6] << 16);
    const uint8_t attempts = a[7];
    const uint8_t over_below = a[8];
    const uint8_t drive_us = a[9];
    const uint8_t verify_us = a[10];
    seq_drive_settled(c, 1, drive_us);
    for (uint8_t n = 1; n <= attempts; ++n) {
        if (n > 1)
            SEQ_SHIFT_PAIR(c, w[0], w[1], 1);
        seq_drive_settled(c, 1, drive_us);
        if (d != 0xFF)
            seq_pulse(c, w + 2, w, pulse_us);
        seq_drive_settled(c, 0, drive_us);
        SEQ_SHIFT_PAIR(c, w[4], w[5], 1);
        if (verify_us > 1)
            SEQ_PAUSE(c, verify_us);
        *v = SEQ_VERIFY(c);
        if (*v == d && d != 0xFF && n < over_below) {
            SEQ_SHIFT_PAIR(c, w[0], w[1], 1);
            seq_drive_settled(c, 1, drive_us);
            seq_pulse(c, w + 2, w + 6, over_us);
            seq_drive_settled(c, 0, drive_us);
        }
        if (*v == d)
            return n;
    }
    return 0;
}


#endif
