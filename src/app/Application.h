#pragma once

#include <functional>

namespace brennix::ui {
class MainWindow;
}

namespace brennix::app {

// The desktop program from its command line to the end of its message loop:
// the options, one instance per user, the window's start-up, SIGTERM and
// SIGHUP closing it as the exit command does. `attach` gets the window
// after its start-up and before it is shown, for whatever connects the
// dialogs to it.
int run_application(int argc, char** argv,
                    const std::function<void(ui::MainWindow&)>& attach = {});

}  // namespace brennix::app
