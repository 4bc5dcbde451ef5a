#pragma once

#include "link/Link.h"
#include "ui/window/MainMenu.h"

class QAction;

namespace brennix::ui {

// The five entries of "Test vom Druckerport ": fixed levels on the strobe
// line and on D0-D7, for a meter or a test plug when no programmer answers.
// The check marks of "Set-Strobe" and "Clear-Strobe" show the strobe level
// these commands set last; they change before the port does. Other commands
// do nothing. A port failure is raised as port::PortError.
void printer_port_test(Command command, link::Link& link, QAction& set_strobe,
                       QAction& clear_strobe);

}  // namespace brennix::ui
