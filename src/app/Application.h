#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace brennix::ui {
class MainWindow;
}

namespace brennix::app {

// Where a program run inside a test looks for what the installed program
// finds by itself.
struct ApplicationSeams {
    // The single-instance lock files; empty: the user's own
    // (SingleInstance::default_paths()).
    std::vector<std::string> lock_paths{};
    // The help file; none: beside the program or where it is installed.
    std::optional<std::string> help_file{};
};

// The desktop program from its command line to the end of its message loop:
// the options, one instance per user, the window's start-up, the stop
// signals (SIGINT, SIGTERM, SIGHUP, SIGQUIT) closing it as the exit command
// does. `attach` gets the window after its start-up and before it is shown,
// for whatever connects the dialogs to it.
int run_application(int argc, char** argv,
                    const std::function<void(ui::MainWindow&)>& attach = {},
                    const ApplicationSeams& seams = {});

}  // namespace brennix::app
