// The desktop program as its users start it, with a hand on the keyboard:
// the process, its options, its lock, its signal handlers and its window are
// the real program's; the hand programs the chip once the window is up, so
// that a test can send a signal to a program in the middle of a pulse.
//
//   brennix-driven LOCKFILE wait|program [brennix options...]
//
// "program" runs F6 and answers its boxes with OK, saying "eingelegt" on
// standard error at the prompt to insert the chip; then the hand goes
// away: the box to take the chip out stays open, as it would with nobody
// at the desk.
#include <QMessageBox>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/Application.h"
#include "ui/window/MainWindow.h"

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fputs("brennix-driven LOCKFILE wait|program [brennix options...]\n", stderr);
        return 64;
    }
    const bool program = std::strcmp(argv[2], "program") == 0;
    std::vector<char*> args = {argv[0]};
    for (int i = 3; i < argc; ++i)
        args.push_back(argv[i]);
    args.push_back(nullptr);

    brennix::app::ApplicationSeams seams;
    seams.lock_paths = {argv[1]};
    seams.help_file = "";
    const auto attach = [program](brennix::ui::MainWindow& window) {
        if (!program)
            return;
        window.host().box_answerer = [](const brennix::ui::QtUserHost::Box& box) {
            if (box.text == "EPROM, EEPROM ......\nAUS DEN TEXTOOL-SOCKEL NEHMEN.") {
                QMessageBox shown(QMessageBox::Information, QString::fromStdString(box.caption),
                                  QString::fromStdString(box.text));
                shown.exec();
                return brennix::core::Answer::Ok;
            }
            if (box.text == "EE-, EPROM ....\nIN TEXTOOL-SOCKEL EINLEGEN.")
                std::fputs("brennix-driven: eingelegt\n", stderr);
            return brennix::core::Answer::Ok;
        };
        QTimer::singleShot(0, &window, [&window] { window.run(brennix::ui::Command::Program); });
    };
    return brennix::app::run_application(static_cast<int>(args.size()) - 1, args.data(), attach,
                                         seams);
}
