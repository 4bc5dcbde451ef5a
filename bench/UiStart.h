#pragma once

#include <string_view>

namespace brennix::bench {

// The start-up benchmark runs this program again as a child that is the
// desktop program: first the word below, then the descriptor it reports its
// times on, then the desktop program's own arguments.
inline constexpr std::string_view start_child_word = "--ui-start-child";

// The child's whole life: the desktop program until its window has painted
// for the first time. Answers its exit code.
int run_start_child(int argc, char** argv);

}  // namespace brennix::bench
