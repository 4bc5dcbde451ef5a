/*
 * Runs the desktop program inside the test process under different LANG values and --lang options,
 * and compares the texts it shows with the German or English ones expected. A helper sets the
 * environment, calls run_application() and hooks in through its callback, which installs an
 * answerer for message boxes and queues the user's actions for the event loop. Those actions end
 * with "Ende1", which lets run_application() return. What was seen is copied into a plain struct,
 * and the parameterised tests look only at that. The environment and the text catalogue belong to
 * the whole process, so each run puts them back.
 */
#include <QAction>
#include <QFile>
#include <QMenuBar>
#include <QTextBrowser>
#include <QTimer>
#include <QToolButton>

#include <cstdlib>
#include <optional>

#include "WindowWorld.h"
#include "app/Application.h"
#include "core/Translate.h"
#include "ui/help/HelpSystem.h"

namespace brennix::ui::test {
namespace {

// The environment's variable for one test, put back afterwards.
class ScopedVariable {
public:
    // Only the pointer to the name is kept, so the name must outlive the object; the string
    // literals used here do. setenv() copies the value.
    ScopedVariable(const char* name, const char* value) : name_(name)
    {
        // The old value is copied before setenv(), which may make the pointer from getenv()
        // invalid.
        if (const char* old = std::getenv(name))
            old_ = old;
        ::setenv(name, value, 1);
    }
    ~ScopedVariable()
    {
        // A variable that was not set before is removed again, not left behind as an empty string.
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    const char* name_;
    // Empty when the variable was not set, which is different from holding an empty string.
    std::optional<std::string> old_;
};

// What one run showed, copied out as plain text while the window was still there. The boxes stand
// in the order they came up, and the tests rely on that order.
struct Seen {
    std::vector<QtUserHost::Box> boxes;
    std::string status_after_blank_test;
    std::vector<std::string> menu_bar;
    std::string exit_caption;
    std::string open_file_tip;
};

// The whole desktop program started with an image file that is missing and
// a type: the file layer's box comes at start; then a blank test, which asks
// for the chip, reports in the status panel and asks for the chip back.
Seen start_with_missing_file(const std::string& lang_value, std::vector<std::string> extra,
                             bool clear_buffer = false)
{
    // Declared before the variables that point into it, so it is destroyed after them: the
    // environment is restored first, then the folder goes.
    QTemporaryDir dir;
    ScopedVariable runtime("XDG_RUNTIME_DIR", dir.path().toLocal8Bit().constData());
    ScopedVariable lang("LANG", lang_value.c_str());
    const std::string missing = (std::filesystem::path(dir.path().toStdString()) / "fehlt.bin").string();
    std::vector<std::string> words = {"brennix", "--port", "sim", "--sim-chip", "2764", "--type", "2764"};
    words.insert(words.end(), extra.begin(), extra.end());
    words.push_back(missing);
    // argv points into the strings of words, so words must be complete by now; a later push_back
    // could move them and leave the pointers dangling.
    std::vector<char*> argv;
    for (auto& word : words)
        argv.push_back(word.data());
    // The closing null pointer that main() also gets; it is not counted in the argc passed below,
    // which is words.size().
    argv.push_back(nullptr);
    Seen seen;
    const int code = app::run_application(static_cast<int>(words.size()), argv.data(), [&](MainWindow& window) {
        window.host().box_answerer = [&](const QtUserHost::Box& box) {
            QtUserHost::Box shown = box;
            // The folder differs from run to run.
            if (const auto at = shown.text.find(missing); at != std::string::npos)
                shown.text.replace(at, missing.size(), "FEHLT");
            // Recorded before it is answered, with the path replaced, so the expected texts can be
            // fixed strings.
            seen.boxes.push_back(shown);
            // Not saving the cleared buffer: the program ends without a file box.
            if (box.buttons == core::Buttons::YesNoCancel)
                return core::Answer::No;
            // Every other box gets its first button, so that no box waits for a user and the run
            // goes on.
            return core::first_button(box.buttons);
        };
        // A zero timer fires only once the event loop runs, so these steps act on a started
        // program and not from within the callback. With the window as context, it does not fire
        // if the window is already gone.
        QTimer::singleShot(0, &window, [&] {
            window.action("EpromLeertest1")->trigger();
            seen.status_after_blank_test = window.panel_text(2).toStdString();
            for (QAction* menu : window.menuBar()->actions())
                seen.menu_bar.push_back(menu->text().toStdString());
            seen.exit_caption = window.action("Ende1")->text().toStdString();
            seen.open_file_tip = window.tool_button("SpeedButton1")->toolTip().toStdString();
            // Filling part of the buffer with 0x77 makes an edit that is in no file. "Ende1" then
            // asks about saving, which adds a fourth box to the usual three.
            if (clear_buffer)
                window.image().grid().FillRange(0x10, 0x1F, 0x77);
            window.action("Ende1")->trigger();
        });
    }, {.lock_paths = {(std::filesystem::path(dir.path().toStdString()) / "brennix.lock").string()},
        .help_file = BRENNIX_BINARY_DIR "/bin/brennix.qch"});
    // EXPECT and not ASSERT, because a fatal assertion can only be used in a function that returns
    // void.
    EXPECT_EQ(code, 0);
    // The next test in this process speaks German again.
    core::use_catalogue(nullptr);
    return seen;
}

// One start: the value for LANG, further command line words, and in `english` the language
// expected to come out of the two. The name becomes part of the test's name, so it must be unique
// and made of letters, digits or underscores.
struct DesktopCase {
    const char* name;
    std::string lang;
    std::vector<std::string> options;
    bool english;
};

class DesktopLanguage : public testing::TestWithParam<DesktopCase> {};

TEST_P(DesktopLanguage, TheLowerLayersBoxesAndStatusTextsAreInTheChosenLanguage)
{
    const Seen seen = start_with_missing_file(GetParam().lang, GetParam().options);
    std::string all;
    for (const auto& b : seen.boxes)
        all += b.caption + ": " + b.text + "\n";
    // Fatal, as the lines below index the boxes: 0 is the missing file, 1 asks for the chip, 2
    // asks for it back. On failure, the collected texts show which box was missing or extra.
    ASSERT_EQ(seen.boxes.size(), 3u) << all;
    if (GetParam().english) {
        EXPECT_EQ(seen.boxes[0].caption, "Error");
        EXPECT_EQ(seen.boxes[0].text, "FEHLT: cannot be read (no such file or directory).");
        EXPECT_EQ(seen.boxes[1].caption, "Information");
        EXPECT_EQ(seen.boxes[1].text, "EE-, EPROM ....\nPUT INTO THE TEXTOOL SOCKET.");
        EXPECT_EQ(seen.boxes[2].text, "EPROM, EEPROM ......\nTAKE OUT OF THE TEXTOOL SOCKET.");
        EXPECT_EQ(seen.status_after_blank_test, "EPROM, EEPROM ... IS BLANK.");
    } else {
        EXPECT_EQ(seen.boxes[0].caption, "Fehler");
        EXPECT_EQ(seen.boxes[0].text, "FEHLT: kann nicht gelesen werden (Datei oder Verzeichnis nicht vorhanden).");
        EXPECT_EQ(seen.boxes[1].caption, "Information");
        EXPECT_EQ(seen.boxes[1].text, "EE-, EPROM ....\nIN TEXTOOL-SOCKEL EINLEGEN.");
        EXPECT_EQ(seen.boxes[2].text, "EPROM, EEPROM ......\nAUS DEN TEXTOOL-SOCKEL NEHMEN.");
        EXPECT_EQ(seen.status_after_blank_test, "EPROM, EEPROM ... IST LEER.");
    }
}

TEST_P(DesktopLanguage, TheMenusToolTipsAndTheUnsavedEditsQuestionAreInTheChosenLanguage)
{
    // The last argument edits the buffer before the end, so the question about unsaved changes
    // comes as box 3.
    const Seen seen = start_with_missing_file(GetParam().lang, GetParam().options, true);
    ASSERT_EQ(seen.boxes.size(), 4u);
    const QtUserHost::Box& question = seen.boxes[3];
    if (GetParam().english) {
        EXPECT_EQ(seen.menu_bar, (std::vector<std::string>{"&File", "&Type", "&Mode", "&Buffer",
                                                           "&Options", "E&xtras", "&Help"}));
        EXPECT_EQ(seen.exit_caption, "E&xit");
        EXPECT_EQ(seen.open_file_tip, "Open file");
        EXPECT_EQ(question.text, "The buffer holds changes that are in no file.\nSave them first?");
    } else {
        EXPECT_EQ(seen.menu_bar, (std::vector<std::string>{"&Datei", "&Typ", "&Modus", "&Puffer",
                                                           "&Optionen", "E&xtras", "&Hilfe"}));
        EXPECT_EQ(seen.exit_caption, "&Ende");
        EXPECT_EQ(seen.open_file_tip, "Datei öffnen");
        EXPECT_EQ(question.text, "Der Puffer enthält Änderungen, die in keiner Datei stehen.\nVorher speichern?");
    }
}

// What the help window showed after F1. If no help opened, all fields stay empty and the
// comparisons in the test fail.
struct HelpSeen {
    std::string file;
    std::string title;
    std::string text;
    std::vector<std::string> captions;
};

// The whole desktop program as installed: both help files in its data folder,
// found there by itself; F1 in the main window opens the help.
HelpSeen press_f1_in_installed_program(const std::string& lang_value, std::vector<std::string> extra)
{
    QTemporaryDir dir;
    const QString data = dir.filePath(QStringLiteral("share"));
    EXPECT_TRUE(QDir().mkpath(data + QStringLiteral("/brennix")));
    // Both languages are put in place, so which file opens depends on the language chosen and not
    // on which one happens to be there.
    for (const char* name : {"brennix.qch", "brennix-en.qch"})
        EXPECT_TRUE(QFile::copy(QStringLiteral(BRENNIX_BINARY_DIR "/bin/") + QLatin1String(name),
                                data + QStringLiteral("/brennix/") + QLatin1String(name)));
    const QByteArray data_dir = data.toLocal8Bit();
    const QByteArray cache_dir = dir.filePath(QStringLiteral("cache")).toLocal8Bit();
    ScopedVariable runtime("XDG_RUNTIME_DIR", dir.path().toLocal8Bit().constData());
    // Both the user's and the system's data folders are turned to the temporary one, so a copy of
    // the program installed on the machine cannot supply the help file. No help_file is passed to
    // run_application() here either, unlike in the run above.
    ScopedVariable data_home("XDG_DATA_HOME", data_dir.constData());
    ScopedVariable data_dirs("XDG_DATA_DIRS", data_dir.constData());
    ScopedVariable cache("XDG_CACHE_HOME", cache_dir.constData());
    ScopedVariable lang("LANG", lang_value.c_str());
    std::vector<std::string> words = {"brennix", "--port", "sim"};
    words.insert(words.end(), extra.begin(), extra.end());
    std::vector<char*> argv;
    for (auto& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    HelpSeen seen;
    const int code = app::run_application(static_cast<int>(words.size()), argv.data(), [&](MainWindow& window) {
        window.host().box_answerer = [&](const QtUserHost::Box& box) {
            // This start names no image file and should bring up no box. One that comes is
            // reported as a failure but still answered, so the run can end.
            ADD_FAILURE() << box.text;
            return core::first_button(box.buttons);
        };
        QTimer::singleShot(0, &window, [&] {
            // The key goes to the grid, a child of the main window, so this also checks that F1 is
            // picked up from there.
            QTest::keyClick(&window.grid(), Qt::Key_F1);
            if (window.help_system() != nullptr && window.help_system()->window() != nullptr) {
                HelpWindow& help = *window.help_system()->window();
                seen.file = window.help_system()->file();
                seen.title = help.browser().documentTitle().toStdString();
                seen.text = help.browser().toPlainText().toStdString();
                seen.captions.push_back(help.windowTitle().toStdString());
                // The captions are collected in a fixed order: window title, side tabs from left
                // to right, back, forward. The test compares the whole list, so an added or moved
                // tab fails it too.
                for (int i = 0; i < help.side().count(); ++i)
                    seen.captions.push_back(help.side().tabText(i).toStdString());
                seen.captions.push_back(help.back().text().toStdString());
                seen.captions.push_back(help.forward().text().toStdString());
            }
            window.action("Ende1")->trigger();
        });
    }, {.lock_paths = {(std::filesystem::path(dir.path().toStdString()) / "brennix.lock").string()}});
    EXPECT_EQ(code, 0);
    core::use_catalogue(nullptr);
    // Only this folder is cut off: "<data>/brennix/brennix-en.qch" becomes "brennix-en.qch". A
    // file found anywhere else keeps its full path and fails the comparison.
    const std::string folder = data.toStdString() + "/brennix/";
    if (seen.file.starts_with(folder))
        seen.file.erase(0, folder.size());
    return seen;
}

TEST_P(DesktopLanguage, F1OpensTheHelpFileOfTheLanguageAtTheMainWindowsPage)
{
    const HelpSeen seen = press_f1_in_installed_program(GetParam().lang, GetParam().options);
    if (GetParam().english) {
        EXPECT_EQ(seen.file, "brennix-en.qch");
        EXPECT_EQ(seen.title, "The main window");
        EXPECT_NE(seen.text.find("From top to bottom the main window shows the toolbar"), std::string::npos)
            << seen.text;
        EXPECT_EQ(seen.captions, (std::vector<std::string>{"Brennix help", "Contents", "Index", "Search",
                                                           "&Back", "&Forward"}));
    } else {
        EXPECT_EQ(seen.file, "brennix.qch");
        EXPECT_EQ(seen.title, "Das Hauptfenster");
        EXPECT_NE(seen.text.find("Das Hauptfenster zeigt von oben nach unten die Werkzeugleiste"),
                  std::string::npos)
            << seen.text;
        EXPECT_EQ(seen.captions, (std::vector<std::string>{"Brennix-Hilfe", "Inhalt", "Index", "Suche",
                                                           "&Zurück", "&Vorwärts"}));
    }
}

// The first three cases let LANG decide, with German as the outcome for "C". The other three set
// --lang against it, and the option wins each time; both spellings, "--lang en" and "--lang=en",
// occur.
INSTANTIATE_TEST_SUITE_P(
    Start, DesktopLanguage,
    testing::Values(DesktopCase{"LangEnglish", "en_US.UTF-8", {}, true},
                    DesktopCase{"LangGerman", "de_DE.UTF-8", {}, false},
                    DesktopCase{"LangC", "C", {}, false},
                    DesktopCase{"LangDeOverEnglish", "en_US.UTF-8", {"--lang", "de"}, false},
                    DesktopCase{"LangEnOverGerman", "de_DE.UTF-8", {"--lang=en"}, true},
                    DesktopCase{"LangEnOverC", "C", {"--lang", "en"}, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace brennix::ui::test
