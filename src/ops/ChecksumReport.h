#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/Translate.h"



namespace brennix::ops {

inline constexpr std::string_view checksum_remove_text = core::tr_mark("Eprom aus den Textool-Sockel nehmen.");

// The three sums of the chip's bytes, all cut from one 32-bit total. The panel
// calls them "CRC"; they are plain additions.
std::string checksum_text(std::uint32_t total);

}  // namespace brennix::ops
