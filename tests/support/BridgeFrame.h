#pragma once

#include <cstdint>
#include <vector>

namespace brennix::testkit {

// A frame of the USB bridge's line as docs/bridge.md gives it: 0xA5, the
// length, the payload, CRC-8 (polynomial 0x07, start 0) over length and
// payload. Worked out here, apart from the program's own framing.
inline std::vector<std::uint8_t> bridge_frame(const std::vector<std::uint8_t>& payload)
{
    std::vector<std::uint8_t> f = {0xA5, static_cast<std::uint8_t>(payload.size())};
    f.insert(f.end(), payload.begin(), payload.end());
    std::uint8_t crc = 0;
    for (std::size_t i = 1; i < f.size(); ++i) {
        crc ^= f[i];
        for (int b = 0; b < 8; ++b)
            crc = static_cast<std::uint8_t>((crc & 0x80) ? (crc << 1) ^ 0x07 : crc << 1);
    }
    f.push_back(crc);
    return f;
}

}  // namespace brennix::testkit
