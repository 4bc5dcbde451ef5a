#pragma once

#include <QDir>

namespace brennix::shots {

// The status bar with the longest type names, the progress line of a run,
// the type menu worked by keys and the boxes of unsaved edits, a port that
// cannot be opened and a start file; `tag` ends each name ("x1", "x1_5").
bool window_state_shots(const QDir& folder, const char* tag);
// Only what depends on the scale factor: the status bar and the simulator window.
bool scaled_shots(const QDir& folder, const char* tag);

}  // namespace brennix::shots
