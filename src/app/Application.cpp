#include "app/Application.h"

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QSocketNotifier>
#include <QStandardPaths>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "app/AppOptions.h"
#include "app/SingleInstance.h"
#include "core/Translate.h"
#include "files/ImageFile.h"
#include "setup/Language.h"
#include "ui/QtText.h"
#include "ui/Translation.h"
#include "ui/help/HelpContexts.h"
#include "ui/window/MainWindow.h"

namespace brennix::app {

namespace {

// The help file of the program's language stands beside the program; an
// installed program finds it in its data folder, share/brennix beside its bin
// folder or in the system's data folders. The path named when none has it is
// the first.
std::string help_file_path(core::Language language)
{
    const QString name = ui::q(ui::help_file_name(language));
    const QString dir = QCoreApplication::applicationDirPath();
    const QString beside = dir + QStringLiteral("/") + name;
    if (QFileInfo::exists(beside))
        return beside.toStdString();
    const QString prefix = QFileInfo(dir + QStringLiteral("/../share/brennix/") + name).absoluteFilePath();
    if (QFileInfo::exists(prefix))
        return prefix.toStdString();
    const QString installed =
        QStandardPaths::locate(QStandardPaths::GenericDataLocation, QStringLiteral("brennix/") + name);
    return (installed.isEmpty() ? beside : installed).toStdString();
}

constexpr const char* application_title = "KAV - Brennix V1.0.76.17";

// A signal handler may only touch a lock-free flag and write(): it raises
// the flag the running operation looks at on every byte and wakes the
// message loop through the pipe.
std::atomic<bool> stop_flag{false};
int wake_pipe[2] = {-1, -1};

extern "C" void on_stop_signal(int)
{
    const int saved = errno;
    stop_flag.store(true);
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(wake_pipe[1], &byte, 1);
    errno = saved;
}

// Every signal that asks the program to stop (Ctrl+C, Ctrl+\, kill,
// timeout, a closed terminal) would otherwise end it mid-pulse with the
// programming voltage on the chip: each one stops the operation, idles the
// board and closes the window instead.
bool install_stop_signals()
{
    static_assert(std::atomic<bool>::is_always_lock_free);
    if (wake_pipe[0] < 0 && ::pipe2(wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    struct sigaction action {};
    action.sa_handler = on_stop_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    bool all = true;
    for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
        all = ::sigaction(sig, &action, nullptr) == 0 && all;
    return all;
}

void drain_wake_pipe()
{
    char drain[16];
    while (::read(wake_pipe[0], drain, sizeof drain) > 0) {
    }
}

std::string lines(std::string text)
{
    for (char& c : text)
        if (c == '\r')
            c = '\n';
    return text;
}

// The second program's refusal; a stop signal answers the box as OK would.
int refuse_second_instance(const SingleInstance& instance)
{
    const std::string text = lines(already_running_text(instance.held_path(), instance.holder()));
    std::fprintf(stderr, "brennix: %s\n", text.c_str());
    QMessageBox box(QMessageBox::Information, QString::fromUtf8(application_title),
                    QString::fromStdString(text));
    box.setTextFormat(Qt::PlainText);
    box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    std::optional<QSocketNotifier> wake;
    if (wake_pipe[0] >= 0) {
        wake.emplace(wake_pipe[0], QSocketNotifier::Read);
        QObject::connect(&*wake, &QSocketNotifier::activated, &box, [&box] {
            drain_wake_pipe();
            box.reject();
        });
    }
    if (!stop_flag.load())
        box.exec();
    return 1;
}

int refuse(const std::string& message)
{
    std::fprintf(stderr, "brennix: %s\n%s\n", message.c_str(), core::tr("Hilfe: brennix --help").c_str());
    return 1;
}

}  // namespace

int run_application(int argc, char** argv, const std::function<void(ui::MainWindow&)>& attach,
                    const ApplicationSeams& seams)
{
    stop_flag.store(false);
    const core::Language language = setup::choose_language(argc, argv, {"brennix-cli", "brennix"});
    AppOptions options;
    try {
        options = parse_arguments(argc, argv);
    } catch (const std::invalid_argument& e) {
        return refuse(e.what());
    }
    if (options.help) {
        std::fputs(usage().c_str(), stdout);
        return 0;
    }
    if (options.version) {
        std::printf("brennix %s (%s)\n", std::string(full_version()).c_str(),
                    short_version(full_version()).c_str());
        return 0;
    }
    // A file a file manager passes that cannot be loaded is said in the
    // window too: nobody reads the standard error of a program started so.
    std::optional<files::ImageFile> file;
    std::string file_problem;
    std::vector<std::string> file_warnings;
    if (!options.image_file.empty()) {
        try {
            file = files::ImageFile::read(options.image_file);
            file_warnings = file->warnings();
        } catch (const files::ImageFileError& e) {
            file_problem = e.what();
            std::fprintf(stderr, "brennix: %s\n", e.what());
        }
        for (const auto& w : file_warnings)
            std::fprintf(stderr, "brennix: %s\n", core::tr("Warnung: {1}", {w}).c_str());
    }

    // A program that embeds the window (a test) brings its own application object.
    std::optional<QApplication> application;
    if (QCoreApplication::instance() == nullptr)
        application.emplace(argc, argv);
    QApplication::setApplicationName(QStringLiteral("brennix"));
    if (application && language == core::Language::German)
        ui::install_german_translation(*application);

    // The handlers come before the lock: a stop signal to a second program
    // that is being refused answers its box.
    if (!install_stop_signals())
        std::fprintf(stderr, "brennix: %s\n", core::tr("Die Stoppsignale können nicht abgefangen werden.").c_str());
    drain_wake_pipe();

    const SingleInstance instance(seams.lock_paths.empty() ? SingleInstance::default_paths()
                                                           : seams.lock_paths);
    if (!instance.acquired())
        return refuse_second_instance(instance);
    if (instance.unguarded())
        for (const std::string& problem : instance.problems())
            std::fprintf(stderr, "brennix: %s\n",
                         core::tr("Warnung: keine Sperre gegen ein zweites Brennix: {1}", {problem}).c_str());

    ui::MainWindowSettings settings{.port = options.port, .stop_signal = &stop_flag};
    settings.help_file = seams.help_file ? *seams.help_file : help_file_path(language);
    std::optional<ui::MainWindow> window;
    try {
        window.emplace(settings);
    } catch (const std::invalid_argument& e) {
        return refuse(e.what());
    }
    // Stopped before the board was touched: nothing to put right on it.
    if (stop_flag.load())
        return 0;
    QSocketNotifier wake(wake_pipe[0], QSocketNotifier::Read);
    QObject::connect(&wake, &QSocketNotifier::activated, &*window, [&window] {
        drain_wake_pipe();
        window->stop_requested();
    });
    window->start();
    if (options.type != 0)
        window->run(ui::Command::Type, options.type);
    if (file) {
        try {
            window->load_image(*file);
        } catch (const files::ImageFileError& e) {
            file_problem = e.what();
            file_warnings.clear();
            std::fprintf(stderr, "brennix: %s\n", e.what());
        }
    }
    if (!file_problem.empty() || !file_warnings.empty())
        window->report_start_file(file_problem, file_warnings);
    // A stop signal during start-up: the board gets its exit state all the same.
    if (stop_flag.load()) {
        window->stop_requested();
        return 0;
    }
    if (attach)
        attach(*window);
    window->show();
    return QApplication::exec();
}

}  // namespace brennix::app
