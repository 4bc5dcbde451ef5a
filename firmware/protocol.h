/* The bridge's serial protocol, shared by the firmware and the host. */
#ifndef BRENNIX_BRIDGE_PROTOCOL_H
#define BRENNIX_BRIDGE_PROTOCOL_H

#include <stdint.h>

#define BRIDGE_PROTOCOL 2
#define BRIDGE_SYNC 0xA5
#define BRIDGE_MAX_PAYLOAD 64

/* Host to bridge: a frame's payload is a list of these, each its code and
 * its arguments. */
#define BRIDGE_HELLO 0x01         /* host's protocol version */
#define BRIDGE_WRITE_DATA 0x10    /* count, that many values */
#define BRIDGE_WRITE_CONTROL 0x11 /* count, that many values */
#define BRIDGE_READ 0x20          /* register */
#define BRIDGE_WAIT 0x30          /* microseconds, 3 bytes LE */
#define BRIDGE_PAUSE 0x31         /* microseconds (1-255) before the next access */
#define BRIDGE_SAFE 0x40
#define BRIDGE_RESYNC 0x41        /* answered as READ of the status register */
#define BRIDGE_SHIFT_OUT 0x50     /* value, clock mask, strobe after */
#define BRIDGE_SHIFT_PAIR 0x51    /* IC4 byte, IC5 byte, strobe after */
#define BRIDGE_SHIFT_IN 0x52      /* answered with VALUE */
#define BRIDGE_COUNTER 0x53       /* pulse kind */
#define BRIDGE_READ_BYTE 0x54     /* four (IC4, IC5) pairs; answered with VALUE */
#define BRIDGE_SHIFT_STAGES 0x56  /* IC4, IC5 bytes standing, IC4, IC5 bytes to shift */
#define BRIDGE_READ_RUN 0x55      /* four pairs, first (2 bytes LE), count, step first,
                                   * keep mask, keep value; a VALUE for each byte */
#define BRIDGE_PROGRAM_BYTE 0x57  /* four pairs, byte, pulse us (3 LE), over-program us
                                   * (3 LE), attempts, over-program below, drive and
                                   * verify settle us; a VALUE: byte read back, attempt */
#define BRIDGE_PROGRAM_NEXT 0x58  /* byte: as the last PROGRAM_BYTE carried out since the
                                   * hello, with this byte */

/* Bridge to host. */
#define BRIDGE_HELLO_ANSWER 0x81
#define BRIDGE_READ_ANSWER 0xA0  /* register, value, flags */
#define BRIDGE_VALUE 0xA2        /* 1-8 values in order, flags */
#define BRIDGE_FAULT 0xE0

#define BRIDGE_FAULT_BAD_FRAME 1
#define BRIDGE_FAULT_UNKNOWN 2
#define BRIDGE_FAULT_NEEDS_HELLO 3

#define BRIDGE_CAP_WAIT 0x01
#define BRIDGE_CAP_WATCHDOG 0x02
#define BRIDGE_CAP_SEQUENCES 0x04 /* SHIFT_OUT ... READ_RUN */
#define BRIDGE_CAP_PROGRAM 0x08   /* PROGRAM_BYTE, RESYNC */
#define BRIDGE_CAP_PROGRAM_NEXT 0x10

#define BRIDGE_FLAG_SILENCE 0x01
#define BRIDGE_FLAG_BAD_FRAME 0x02
#define BRIDGE_FLAG_POWER_UP 0x04
#define BRIDGE_FLAG_RESET_ROUTED 0x08 /* restarted while a programming voltage was routed */

/* CRC-8, polynomial 0x07, over the length byte and the payload. */
static inline uint8_t bridge_crc8(uint8_t crc, uint8_t byte)
{
    crc ^= byte;
    for (uint8_t i = 0; i < 8; ++i)
        crc = (uint8_t)((crc & 0x80) ? (uint8_t)(crc << 1) ^ 0x07 : (uint8_t)(crc << 1));
    return crc;
}

#endif
