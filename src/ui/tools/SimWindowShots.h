#pragma once

#include <QDir>

namespace brennix::shots {

// The shots of "Simulierter Brenner"; false when one could not be written.
bool sim_window_shots(const QDir& folder);

}  // namespace brennix::shots
