/* The bridge's serial protocol, shared by the firmware and the host. */
#ifndef BRENNIX_BRIDGE_PROTOCOL_H
#define BRENNIX_BRIDGE_PROTOCOL_H

#include <stdint.h>

#define BRIDGE_PROTOCOL 1
#define BRIDGE_SYNC 0xA5
#define BRIDGE_MAX_PAYLOAD 64

/* Host to bridge. */
#define BRIDGE_HELLO 0x01
#define BRIDGE_WRITE_DATA 0x10
#define BRIDGE_WRITE_CONTROL 0x11
#define BRIDGE_READ 0x20
#define BRIDGE_WAIT 0x30
#define BRIDGE_SAFE 0x40

/* Bridge to host. */
#define BRIDGE_HELLO_ANSWER 0x81
#define BRIDGE_READ_ANSWER 0xA0
#define BRIDGE_FAULT 0xE0

#define BRIDGE_FAULT_BAD_FRAME 1
#define BRIDGE_FAULT_UNKNOWN 2
#define BRIDGE_FAULT_NEEDS_HELLO 3

#define BRIDGE_CAP_WAIT 0x01
#define BRIDGE_CAP_WATCHDOG 0x02

#define BRIDGE_FLAG_SILENCE 0x01
#define BRIDGE_FLAG_BAD_FRAME 0x02
#define BRIDGE_FLAG_POWER_UP 0x04

/* CRC-8, polynomial 0x07, over the length byte and the payload. */
static inline uint8_t bridge_crc8(uint8_t crc, uint8_t byte)
{
    crc ^= byte;
    for (uint8_t i = 0; i < 8; ++i)
        crc = (uint8_t)((crc & 0x80) ? (uint8_t)(crc << 1) ^ 0x07 : (uint8_t)(crc << 1));
    return crc;
}

#endif
