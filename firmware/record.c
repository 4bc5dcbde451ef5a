/*
 * Sequences recorded once and replayed onto the pins whenever they start
 * from the same lines again: a read's chip byte for every byte of a run,
 * and the words a programmed byte shifts, the same for every byte of a
 * page. A replay goes at exactly 1 us an access, which the sequence run
 * straight onto the pins, a few cycles late on many of them, does not keep.
 */
#include "pins.h"

/* A record holds each access as the two port values of a data write (PD0-PD1
 * set in the second), a status read (0, 0) or a control write (value, 1):
 * PD1 tells a data write. */
#define RECORD_DATA 0x03
#define RECORD_STATUS 0x00
#define RECORD_CONTROL 0x01

/* A chip byte: four words of up to 50 accesses, the latch's and the
 * shift-in's. A word: 48 data writes and the strobe's two. Reads and
 * programming take turns, so the two kinds share their memory. */
#define BYTE_RECORD 240
#define PAIR_RECORD 50
#define PAIRS 6
static union {
    uint8_t byte[2 * BYTE_RECORD];
    uint8_t pair[PAIRS][2 * PAIR_RECORD];
} pool;
#define byte_record pool.byte
/* A word's record, valid where n is not 0, for the start its key names:
 * the IC4 and IC5 bytes, the strobe after, the lines but the serial one
 * and the control register. Then the lines and control register it
 * leaves. */
struct pair {
    uint8_t* record; /* its slot of the pool, kept so that a look-up need not work it out */
    uint8_t high;
    uint8_t low;
    uint8_t strobe;
    uint8_t lines;
    uint8_t control;
    uint8_t n;
    uint8_t lines_after;
    uint8_t control_after;
};
static struct pair pairs[PAIRS];
/* A word reads nothing back. */
static uint8_t no_bits;
static uint8_t next_pair;

static struct {
    uint8_t valid;
    uint8_t w[8];
    uint8_t lines;
    uint8_t control;
    struct seq_context after;
} cached;

/* A record onto the pins. A data write comes every 16 cycles, 1 us,
 * counted out instruction by instruction, the first once the pace allows;
 * a status read or a control write waits for the pace; the timer is reset
 * with each for the accesses after. A strobe that rises takes timer 1's
 * count just before its line rises, with no interrupt in between, as
 * strobe_line does. `bits` takes the status reads, the first in the
 * highest bit. */
static void replay_record(const uint8_t* e, uint8_t n, uint8_t* bits)
{
    if (n == 0)
        return;
    uint8_t vb;
    uint8_t vd;
    uint8_t t0;
    uint8_t t1;
    uint8_t sreg;
    uint8_t r = *bits;
    uint8_t ctl = pins.control;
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
        "brne 5f\n"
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
        "brne 1b\n\t"
        "rjmp 4f\n"
        /* A control write: /STROBE is control bit 0 inverted, PC1 keeps its
         * pull-up. */
        "5:\n\t"
        "ldi %[vd], %[idle]\n\t"
        "sbrc %[vb], 0\n\t"
        "ldi %[vd], %[active]\n\t"
        "sbrs %[vb], 0\n\t"
        "rjmp 6f\n\t"
        "sbrc %[ctl], 0\n\t"
        "rjmp 6f\n"
        "7:\n\t"
        "lds %[t0], %[tcnt]\n\t"
        "cpi %[t0], %[pace]\n\t"
        "brlo 7b\n\t"
        "in %[sreg], __SREG__\n\t"
        "cli\n\t"
        "lds %[t0], %[tcnt1l]\n\t"
        "lds %[t1], %[tcnt1h]\n\t"
        "sts %[tcnt], __zero_reg__\n\t"
        "out %[pc], %[vd]\n\t"
        "sts strobe_low, %[t0]\n\t"
        "sts strobe_low+1, %[t1]\n\t"
        "lds %[t0], ticks_high\n\t"
        "lds %[t1], ticks_high+1\n\t"
        "sts strobe_high, %[t0]\n\t"
        "sts strobe_high+1, %[t1]\n\t"
        "in %[t0], %[tifr1]\n\t"
        "andi %[t0], %[tov1]\n\t"
        "sts strobe_overflow, %[t0]\n\t"
        "out __SREG__, %[sreg]\n\t"
        "mov %[ctl], %[vb]\n\t"
        "dec %[n]\n\t"
        "breq 4f\n\t"
        "rjmp 1b\n"
        "6:\n\t"
        "lds %[t0], %[tcnt]\n\t"
        "cpi %[t0], %[pace]\n\t"
        "brlo 6b\n\t"
        "sts %[tcnt], __zero_reg__\n\t"
        "out %[pc], %[vd]\n\t"
        "mov %[ctl], %[vb]\n\t"
        "nop\n\t"                 /* a data write next: 16 cycles after the strobe */
        "dec %[n]\n\t"
        "breq 4f\n\t"
        "rjmp 1b\n"
        "4:\n\t"
        : [n] "+r"(n), "+z"(e), [vb] "=&r"(vb), [vd] "=&d"(vd), [r] "+d"(r), [ctl] "+r"(ctl),
          [t0] "=&d"(t0), [t1] "=&r"(t1), [sreg] "=&r"(sreg)
        : [tcnt] "n"(_SFR_MEM_ADDR(TCNT2)), [pace] "n"(PACE_CYCLES), [pb] "I"(_SFR_IO_ADDR(PORTB)),
          [pd] "I"(_SFR_IO_ADDR(PORTD)), [pinc] "I"(_SFR_IO_ADDR(PINC)), [pc] "I"(_SFR_IO_ADDR(PORTC)),
          [idle] "M"(_BV(PC1) | _BV(PC0)), [active] "M"(_BV(PC1)), [tcnt1l] "n"(_SFR_MEM_ADDR(TCNT1L)),
          [tcnt1h] "n"(_SFR_MEM_ADDR(TCNT1H)), [tifr1] "I"(_SFR_IO_ADDR(TIFR1)), [tov1] "M"(_BV(TOV1))
        : "memory");
    *bits = r;
    /* After a wait the first write turns interrupts on again; a record
     * never follows a wait directly, but holds them off no longer. */
    if (interrupts_after_write) {
        interrupts_after_write = 0;
        sei();
    }
}

/* A record that filled up went onto the pins and was recorded on from where
 * it left them: it is not kept. */
static uint8_t overflowed;

static void replay(struct seq_context* c)
{
    replay_record(c->entries, c->n, &c->bits);
    c->n = 0;
    give_lines(c);
}

__attribute__((always_inline)) static inline void record(struct seq_context* c, uint8_t b, uint8_t d)
{
    if (c->n == c->size) {
        overflowed = 1;
        replay(c);
    }
    c->entries[2 * c->n] = b;
    c->entries[2 * c->n + 1] = d;
    ++c->n;
}

__attribute__((always_inline)) static inline void record_data(struct seq_context* c, uint8_t v)
{
    const uint8_t reg = (uint8_t)~v;
    c->lines = v;
    /* As line_put splits them. */
    record(c, (uint8_t)(reg >> 6), (uint8_t)((uint8_t)(reg << 2) | RECORD_DATA));
}

__attribute__((always_inline)) static inline void record_control(struct seq_context* c, uint8_t v)
{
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

/* Only chip bytes and words are recorded here: runs and the programmed
 * byte's pauses, wait and verify run on the pins (bridge.c). */
#define SEQ_PUT(c, v) record_data(c, v)
#define SEQ_LINES(c) ((c)->lines)
#define SEQ_CONTROL(c, v) record_control(c, v)
#define SEQ_CTL(c) ((c)->control)
#define SEQ_BIT(c) record_status(c)
#define SEQ_STAGES(c, mask, high, low) stages_shifted(c, mask, high, low)
#define SEQ_ANSWER(c, v) ((void)(c), (void)(v))
#define SEQ_PAUSE(c, us) ((void)(c), (void)(us))
#define SEQ_WAIT(c, us) ((void)(c), (void)(us))
#define SEQ_VERIFY(c) ((void)(c), (uint8_t)0)

#include "sequence.h"

void check_record_words(const uint8_t* w)
{
    for (uint8_t i = 0; i < 8; ++i)
        if (cached.w[i] != w[i])
            cached.valid = 0;
}

uint8_t recorded_read_byte(const uint8_t* w, uint8_t check_words)
{
    uint8_t same = cached.valid && cached.lines == pins.lines && cached.control == pins.control;
    for (uint8_t i = 0; same && check_words && i < 8; ++i)
        same = cached.w[i] == w[i];
    if (!same) {
        struct seq_context r = {byte_record, BYTE_RECORD, 0, 0, 0, {0, 0}, {0, 0}, 0, 0, 0};
        for (uint8_t i = 0; i < PAIRS; ++i)
            pairs[i].n = 0;
        take_lines(&r);
        overflowed = 0;
        seq_read_byte(&r, w);
        cached.valid = !overflowed;
        cached.lines = pins.lines;
        cached.control = pins.control;
        for (uint8_t i = 0; i < 8; ++i)
            cached.w[i] = w[i];
        cached.after = r;
        if (!cached.valid) {
            replay(&r);
            return r.bits;
        }
    }
    uint8_t bits = 0;
    replay_record(byte_record, cached.after.n, &bits);
    give_lines(&cached.after);
    return bits;
}

/* A new record in the next slot, made from the lines `c` holds; answers the
 * slot, or PAIRS for a word whose record filled up, which is then on the
 * pins already. Apart from the look-up, whose registers it would cost. */
__attribute__((noinline)) static struct pair* new_pair(uint8_t high, uint8_t low, uint8_t strobe_after)
{
    const uint8_t i = next_pair;
    next_pair = (uint8_t)(next_pair + 1 == PAIRS ? 0 : next_pair + 1);
    cached.valid = 0;
    struct pair* p = &pairs[i];
    struct seq_context r = {pool.pair[i], PAIR_RECORD, 0, 0, 0, {0, 0}, {0, 0}, 0, 0, 0};
    take_lines(&r);
    overflowed = 0;
    seq_shift_pair(&r, high, low, strobe_after);
    if (overflowed) {
        p->n = 0;
        replay(&r);
        return 0;
    }
    p->n = r.n;
    p->record = pool.pair[i];
    p->high = high;
    p->low = low;
    p->strobe = strobe_after;
    p->lines = (uint8_t)(pins.lines & 0x7F);
    p->control = pins.control;
    p->lines_after = r.lines;
    p->control_after = r.control;
    return p;
}

/* The word shifted from any lines but the serial one, which its first
 * write sets: the record of a start seen before, or a new one. */
void pair_from_record(uint8_t high, uint8_t low, uint8_t strobe_after)
{
    const uint8_t lines = (uint8_t)(pins.lines & 0x7F);
    const uint8_t control = pins.control;
    struct pair* p = pairs;
    while (!(p->high == high && p->low == low && p->lines == lines && p->n != 0 && p->strobe == strobe_after &&
             p->control == control))
        if (++p == pairs + PAIRS) {
            p = new_pair(high, low, strobe_after);
            break;
        }
    if (p) {
        replay_record(p->record, p->n, &no_bits);
        pins.lines = p->lines_after;
        pins.control = p->control_after;
    }
    pins.stage[0] = high;
    pins.stage[1] = low;
    if (strobe_after) {
        pins.outputs[0] = high;
        pins.outputs[1] = low;
    }
}
