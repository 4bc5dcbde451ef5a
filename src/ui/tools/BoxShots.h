#pragma once

#include <QDir>

namespace brennix::shots {

// The message boxes of the chip operations, the wizard and the file and
// buffer commands as the window shows them, the delete dialog, and the
// status bar after a file command.
bool box_shots(const QDir& folder);

}  // namespace brennix::shots
