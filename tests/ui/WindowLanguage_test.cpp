/*
 * Checks what a user reads, in German and in English, by building the real windows, boxes and lock
 * files and comparing their texts with literal ones. The language is process-wide state: each test
 * first creates a scoped object that installs the English catalogue or leaves German in force, and
 * only then the objects whose texts it reads. Locals end in reverse order, so those objects are
 * gone before the language is reset. Widgets are found by object name, action name or type rather
 * than by caption, so the same steps serve both languages. The last test compares the captions of
 * each menu with one another instead of with expected words.
 */
#include <QAction>
#include <QDialog>
#include <QKeySequence>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QMenu>
#include <QMenuBar>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QWidgetAction>

#include <unistd.h>

#include <map>
#include <memory>

#include "WindowWorld.h"
#include "app/SingleInstance.h"
#include "core/Catalogue.h"
#include "core/Translate.h"
#include "ui/simdesk/SimBoardWindow.h"
#include "ui/simdesk/SocketDrawing.h"
#include "ui/window/ProgressLine.h"

namespace brennix::ui::test {
namespace {

using namespace std::chrono_literals;

// The desktop's catalogues as the English program loads them from the build
// tree; without one every text is German. Put back at the end of the test.
class ChosenLanguage {
public:
    // German is the state without a catalogue, so false installs nothing and relies on none being
    // in use. The destructor resets to none rather than to the previous one, so two of these must
    // not be nested: the end of the inner one would turn the outer one German.
    explicit ChosenLanguage(bool english)
    {
        if (!english)
            return;
        // The macro has to be a string literal, since it is joined to the next literal at compile
        // time.
        const std::string folder = BRENNIX_BINARY_DIR "/share/locale/en/LC_MESSAGES/";
        catalogue_ = std::make_unique<core::Catalogue>();
        // Both domains go into one catalogue. A file that fails to load is reported by name and
        // the test runs on, because gtest's ASSERT macros return from the function and cannot
        // stand in a constructor.
        for (const char* domain : {"brennix-cli.mo", "brennix.mo"})
            EXPECT_TRUE(catalogue_->add_file(folder + domain)) << domain;
        core::use_catalogue(catalogue_.get());
    }
    // The body runs before the members are destroyed, so the raw pointer handed out by the
    // constructor is withdrawn while the catalogue still exists.
    ~ChosenLanguage() { core::use_catalogue(nullptr); }
    ChosenLanguage(const ChosenLanguage&) = delete;
    ChosenLanguage& operator=(const ChosenLanguage&) = delete;

private:
    std::unique_ptr<core::Catalogue> catalogue_;
};

// The search is recursive, so labels nested in layouts or frames of the window count too.
std::vector<std::string> label_texts(const QWidget& w)
{
    std::vector<std::string> texts;
    for (const QLabel* l : w.findChildren<QLabel*>())
        texts.push_back(l->text().toStdString());
    return texts;
}

// Compares whole texts, not parts: "vom" is found only if a label says exactly that.
bool holds(const std::vector<std::string>& texts, const std::string& text)
{
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// What a user reads in the window's own places, in one language.
struct Expected {
    // Also becomes the suffix of the test's name, so it must be unique and made of letters and
    // digits.
    const char* name;
    bool english;
    std::vector<std::string> panels;  // 0 to 2, before anything has happened
    std::string no_programmer;
    std::string help_missing;
    std::vector<std::string> type_headings;  // N28DILICs1, EEPROMS1, N9306TypA1
    std::string about_title;
    // Each must be the full text of one label, line breaks included; further labels in the box do
    // no harm.
    std::vector<std::string> about_lines;
    std::string offset_tip;
    std::vector<std::string> progress;  // running, aborted
    std::string sim_title;
    // Compared as a whole, so an added, missing or reordered page fails; the same holds for the
    // event columns.
    std::vector<std::string> sim_pages;
    std::string chip_state;
    std::string pin_28;
    std::vector<std::string> event_columns;
    std::string fault_status;
};

// gtest finds this through the namespace of the type and uses it to print the parameter; otherwise
// a struct like this is shown as raw bytes.
void PrintTo(const Expected& e, std::ostream* out) { *out << e.name; }

class WindowLanguage : public testing::TestWithParam<Expected> {};

TEST_P(WindowLanguage, TheWindowsOwnTextsAreInTheChosenLanguage)
{
    const Expected& e = GetParam();
    const ChosenLanguage language(e.english);
    // The help path does not exist, which brings up the box about the missing file; the world
    // answers and records it.
    WindowWorld w("2764", {}, {}, "/nicht/da/brennix.qch");
    w.show();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(w.panel(i), e.panels[static_cast<std::size_t>(i)]) << i;
    // The box may come only once the event loop runs, so the test waits for it; the ASSERT also
    // guards the access to the first box.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.boxes.empty(); }, 5000));
    EXPECT_EQ(w.boxes[0].text, e.help_missing);

    EXPECT_EQ(w.window->action("N28DILICs1")->text().toStdString(), e.type_headings[0]);
    EXPECT_EQ(w.window->action("EEPROMS1")->text().toStdString(), e.type_headings[1]);
    EXPECT_EQ(w.window->action("N9306TypA1")->text().toStdString(), e.type_headings[2]);
    EXPECT_EQ(w.window->offset_figure().toolTip().toStdString(), e.offset_tip);

    w.window->action("Info1")->trigger();
    QDialog* about = w.window->about_box();
    EXPECT_EQ(about->windowTitle().toStdString(), e.about_title);
    const auto about_texts = label_texts(*about);
    for (const std::string& line : e.about_lines)
        EXPECT_TRUE(holds(about_texts, line)) << line;
    about->hide();

    w.window->action("SimBrenner1")->trigger();
    SimBoardWindow* sim = w.window->sim_window();
    ASSERT_NE(sim, nullptr);
    EXPECT_EQ(sim->windowTitle().toStdString(), e.sim_title);
    auto* pages = sim->findChild<QTabWidget*>(QStringLiteral("SimPages"));
    ASSERT_NE(pages, nullptr);
    std::vector<std::string> page_names;
    for (int i = 0; i < pages->count(); ++i)
        page_names.push_back(pages->tabText(i).toStdString());
    EXPECT_EQ(page_names, e.sim_pages);
    EXPECT_EQ(sim->chip_label().text().toStdString(), e.chip_state);
    EXPECT_EQ(sim->findChild<SocketDrawing*>(QStringLiteral("SimSocket"))->note(28).toStdString(), e.pin_28);
    const QTreeWidgetItem* header = sim->findChild<QTreeWidget*>(QStringLiteral("SimEvents"))->headerItem();
    std::vector<std::string> columns;
    for (int c = 0; c < header->columnCount(); ++c)
        columns.push_back(header->text(c).toStdString());
    EXPECT_EQ(columns, e.event_columns);
    // Gathers push buttons, check boxes and radio buttons alike through their common base class,
    // so the kind of control that carries the fault does not matter.
    EXPECT_TRUE(holds([&] {
        std::vector<std::string> t;
        for (const QAbstractButton* b : sim->findChildren<QAbstractButton*>())
            t.push_back(b->text().toStdString());
        return t;
    }(), e.fault_status)) << e.fault_status;

    // The times are passed in, so nothing has to wait. From 0 to 0x3FFF is 16383 addresses in 10
    // s; the 49152 left up to 0xFFFF take 30 s at that rate, hence "0:30". The share is 16383 /
    // 65535 = 24.998 %, shown as 24 because it is cut, not rounded.
    ProgressLine line;
    const auto t0 = ProgressLine::Clock::now();
    line.reached(0, 0xFFFF, t0);
    line.reached(0x3FFF, 0xFFFF, t0 + 10s);
    EXPECT_EQ(line.text().toStdString(), e.progress[0]);
    line.finished(true);
    EXPECT_EQ(line.text().toStdString(), e.progress[1]);

    // A second world, whose port options are changed before its window is built. Panel 2, which
    // held the status heading in the first world, now tells that no programmer was found.
    WindowWorld none("2764", {}, [](setup::PortOptions& p) { p.faults.no_board_low = true; });
    EXPECT_EQ(none.panel(2), e.no_programmer);
}

// Designated initializers must follow the order of the fields in the struct, so a new field takes
// the same place in both entries. Blanks count in the comparison, as at the end of the heading for
// serial EEPROMs.
INSTANTIATE_TEST_SUITE_P(
    Both, WindowLanguage,
    testing::Values(
        Expected{.name = "German",
                 .english = false,
                 .panels = {"EE-, EPROMTYP", "MODUS", "STATUS VOM BRENNIX Vx.xx"},
                 .no_programmer = "Kein Brenner gefunden (gesucht an 0278 und 0378).",
                 .help_missing = "Hilfe-Datei nicht gefunden\n/nicht/da/brennix.qch",
                 .type_headings = {"28 DIL - IC´s", "EEPROM´s - Seriell ", "9306 Typ A"},
                 .about_title = "Infos",
                 .about_lines = {"vom", "Programm und Brennerplatine:\nKAV-Entwicklung",
                                 "Eprombrenner der alle Standard-Eproms brennen kann.",
                                 "Läuft unter Linux; gebaut für Windows 95, 98, ME, 2000 und XP."},
                 .offset_tip = "Offset-Wert eingeben",
                 .progress = {"Adresse $03FFF von $0FFFF, noch 0:30", "Abbruch bei $03FFF von $0FFFF (24 %)"},
                 .sim_title = "Simulierter Brenner",
                 .sim_pages = {"Baustein", "Fehler", "Ereignisse"},
                 .chip_state = "2764, UV-EPROM, 8 kB: unversehrt.",
                 .pin_28 = "5,0 V",
                 .event_columns = {"Zeit", "Ereignis", "Adresse", "Pin", "Spannung"},
                 .fault_status = "Kein Brenner: Statusleitung fest low"},
        Expected{.name = "English",
                 .english = true,
                 .panels = {"EE-, EPROM TYPE", "MODE", "STATUS OF THE BRENNIX Vx.xx"},
                 .no_programmer = "No programmer found (searched at 0278 and 0378).",
                 .help_missing = "Help file not found\n/nicht/da/brennix.qch",
                 .type_headings = {"28 DIL - ICs", "EEPROMs - serial ", "9306 type A"},
                 .about_title = "About",
                 .about_lines = {"of", "Program and programmer board:\nKAV-Entwicklung",
                                 "EPROM programmer that can program all standard EPROMs.",
                                 "Runs on Linux; built for Windows 95, 98, ME, 2000 and XP."},
                 .offset_tip = "Enter the offset value",
                 .progress = {"Address $03FFF of $0FFFF, 0:30 left", "Aborted at $03FFF of $0FFFF (24 %)"},
                 .sim_title = "Simulated programmer",
                 .sim_pages = {"Chip", "Error", "Events"},
                 .chip_state = "2764, UV-EPROM, 8 kB: intact.",
                 .pin_28 = "5.0 V",
                 .event_columns = {"Time", "Event", "Address", "Pin", "Voltage"},
                 .fault_status = "No programmer: status line stuck low"}),
    [](const auto& info) { return std::string(info.param.name); });

// A question with three answers: its caption and buttons in English, and
// the button pressed gives its answer.
TEST(BoxLanguage, AQuestionsCaptionAndButtonsAreInEnglish)
{
    const ChosenLanguage language(true);
    QtUserHost host;
    std::string title;
    std::vector<std::string> buttons;
    // The call below blocks in the box's own event loop. The timer fires inside that loop, while
    // the box is open, and its click is what lets the call return. Title and captions are copied
    // out here, as the box is gone afterwards.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        title = box->windowTitle().toStdString();
        QAbstractButton* no = nullptr;
        for (QAbstractButton* b : box->buttons()) {
            buttons.push_back(b->text().toStdString());
            if (b->text() == QStringLiteral("&No"))
                no = b;
        }
        ASSERT_NE(no, nullptr);
        no->click();
    });
    EXPECT_EQ(host.message_box(core::BoxKind::Confirmation, "SAVE?", core::Buttons::YesNoCancel),
              core::Answer::No);
    EXPECT_EQ(title, "Confirmation");
    // The order of the buttons depends on the platform's style, so they are sorted; "&" comes
    // before the letters.
    std::sort(buttons.begin(), buttons.end());
    EXPECT_EQ(buttons, (std::vector<std::string>{"&No", "&Yes", "Cancel"}));
}

// Lock files the program passes over, and why, in the words of the language:
// a symbolic link, a folder (whose error is the system's), another's file
// cannot be made here.
TEST(LockLanguage, TheProblemsOfTheLockFilesAreInTheChosenLanguage)
{
    for (const bool english : {false, true}) {
        SCOPED_TRACE(english ? "English" : "German");
        const ChosenLanguage language(english);
        // A fresh folder for each language, as making the link again under a name already taken
        // would fail.
        QTemporaryDir dir;
        const std::string link = dir.filePath(QStringLiteral("brennix.lock")).toStdString();
        const std::string folder = dir.filePath(QStringLiteral("ordner.lock")).toStdString();
        // The target comes first, then the link. The target is never created, so the link leads
        // nowhere and is still reported as a link.
        ASSERT_EQ(::symlink(dir.filePath(QStringLiteral("ziel")).toLocal8Bit().constData(), link.c_str()), 0);
        ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("ordner.lock")));
        const app::SingleInstance lock({link, folder});
        // The problems are expected in the order in which the paths were given.
        EXPECT_EQ(lock.problems(),
                  english ? (std::vector<std::string>{link + ": a symbolic link", folder + ": is a directory"})
                          : (std::vector<std::string>{link + ": ein symbolischer Verweis",
                                                      folder + ": ist ein Verzeichnis"}));
    }
}

// The letter after "&" opens an entry from the keyboard; two entries of one
// menu with the same letter leave the second out of reach. The menu bar, each
// menu and submenu, the columns of "&Typ" and its submenus, in both languages.
std::map<std::string, std::vector<std::string>> accelerators_twice(MainWindow& window)
{
    std::map<std::string, std::vector<std::string>> twice;
    // Works on one menu at a time. A later caption with a letter already taken is noted beside the
    // first that had it, so "&Fill" and "&Find" give "&Fill / &Find"; a third would again be
    // paired with the first.
    auto check = [&](const std::string& where, const std::vector<QString>& captions) {
        // New for each call, since the same letter in two different menus is no clash.
        std::map<QKeySequence, QString> seen;
        for (const QString& caption : captions) {
            // Gives Alt and the letter in upper case, so "&s" and "&S" clash; a caption without a
            // marked letter gives an empty sequence and is skipped.
            const QKeySequence key = QKeySequence::mnemonic(caption);
            if (key.isEmpty())
                continue;
            if (const auto it = seen.find(key); it != seen.end())
                twice[where].push_back(it->second.toStdString() + " / " + caption.toStdString());
            else
                seen.emplace(key, caption);
        }
    };
    std::vector<QString> bar;
    for (const QAction* a : window.menuBar()->actions())
        bar.push_back(a->text());
    check("menu bar", bar);
    // Counted because an empty result also comes from finding no menus; the minimum of 14 below
    // keeps the test from passing that way.
    int menus = 0;
    for (const QMenu* menu : window.findChildren<QMenu*>()) {
        std::vector<QString> captions;
        // Separators cannot be chosen, and a widget action shows an embedded widget rather than
        // its own text.
        for (const QAction* a : menu->actions())
            if (!a->isSeparator() && qobject_cast<const QWidgetAction*>(a) == nullptr)
                captions.push_back(a->text());
        // The buttons of the type panel join the captions of this menu, so a clash between a
        // button and an ordinary entry is found too. A button with a default action is judged by
        // that action's text.
        if (menu->objectName() == QStringLiteral("Typ1"))
            for (const QToolButton* cell : window.type_panel()->findChildren<QToolButton*>())
                captions.push_back(cell->defaultAction() != nullptr ? cell->defaultAction()->text()
                                                                    : cell->text());
        check(menu->objectName().toStdString(), captions);
        ++menus;
    }
    // The bar's seven menus, their submenus and those of "&Typ".
    EXPECT_GE(menus, 7 + 1 + 6);
    return twice;
}

TEST(MenuAccelerators, NoMenuHasOneLetterTwiceInGermanOrInEnglish)
{
    for (const bool english : {false, true}) {
        SCOPED_TRACE(english ? "English" : "German");
        const ChosenLanguage language(english);
        WindowWorld w;
        // Proves that the language took effect before the letters are compared; otherwise both
        // rounds could check the same German menus.
        ASSERT_EQ(w.window->menuBar()->actions().front()->text().toStdString(), english ? "&File" : "&Datei");
        // Comparing with an empty map rather than asking for emptiness makes a failure print the
        // menus and the clashing captions.
        EXPECT_EQ(accelerators_twice(*w.window), (std::map<std::string, std::vector<std::string>>{}));
    }
}

}  // namespace
}  // namespace brennix::ui::test
