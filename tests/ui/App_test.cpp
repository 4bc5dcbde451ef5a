#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include <csignal>
#include <deque>
#include <stdexcept>

#include "WindowWorld.h"
#include "app/AppOptions.h"
#include "app/Application.h"
#include "app/SingleInstance.h"

namespace brennix::app::test {
namespace {

using ui::test::pattern;
using ui::test::read_file;
using ui::test::write_file;

AppOptions parse(std::vector<std::string> words)
{
    words.insert(words.begin(), "brennix");
    std::vector<char*> argv;
    for (auto& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    return parse_arguments(static_cast<int>(words.size()), argv.data());
}

std::string refusal(std::vector<std::string> words)
{
    try {
        parse(std::move(words));
    } catch (const std::invalid_argument& e) {
        return e.what();
    }
    return "(angenommen)";
}

TEST(AppInstance, ASecondProgramOnTheSameLockIsRefusedUntilTheFirstEnds)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("brennix.lock"));
    {
        SingleInstance first(path);
        EXPECT_TRUE(first.acquired());
        SingleInstance second(path);
        EXPECT_FALSE(second.acquired());
    }
    SingleInstance third(path);
    EXPECT_TRUE(third.acquired());
    EXPECT_EQ(already_running_text(), "Brennix V1.07 wird schon ausgeführt.");
}

TEST(AppOptions, TypesPortsFileAndRefusals)
{
    const AppOptions o = parse({"--port", "sim", "--type", "2764", "bild.hex"});
    EXPECT_EQ(o.type, 4);
    EXPECT_EQ(o.image_file, "bild.hex");
    EXPECT_EQ(o.port.port.kind, port::PortChoice::Kind::Sim);
    // A simulated board without a chip named gets a blank one of the type.
    EXPECT_EQ(o.port.sim_chip, "2764");
    EXPECT_EQ(parse({"--type=28C64"}).type, 20);
    EXPECT_EQ(parse({"--type", "27C256"}).type, 8);

    struct Case {
        std::vector<std::string> words;
        std::string message;
    };
    const std::vector<Case> cases = {
        {{"--bogus"}, "Unbekannte Option --bogus."},
        {{"a.bin", "b.bin"}, "Nur eine Bilddatei kann angegeben werden (\"b.bin\" ist die zweite)."},
        {{"--type", "27256A"}, "--type: der Typ \"32kB    27256A  21.0V\" ist gesperrt."},
        {{"--type", "4711"}, "--type: \"4711\" unbekannt (brennix-cli list zeigt die Typen)."},
        {{"--type", "2764", "--type", "2716"}, "--type ist mehrfach angegeben."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(refusal(c.words), c.message);
    // Simulator settings without the simulator would let a real board be driven by mistake.
    EXPECT_NE(refusal({"--sim-chip", "2764"}), "(angenommen)");
    EXPECT_NE(refusal({"--help=ja"}), "(angenommen)");
}

TEST(AppOptions, VersionFigureFromTheProjectVersion)
{
    EXPECT_EQ(short_version("1.0.76"), "V1.07");
    EXPECT_EQ(short_version("2.13.0"), "V2.13");
    EXPECT_EQ(short_version("3"), "V3.00");
}

struct ProgramRun {
    int code;
    std::string out;
    std::string err;
};

ProgramRun run_program(const QStringList& arguments)
{
    QProcess p;
    p.setProgram(QStringLiteral(BRENNIX_BINARY_DIR "/bin/brennix"));
    p.setArguments(arguments);
    p.start();
    EXPECT_TRUE(p.waitForFinished(60000));
    return {p.exitCode(), p.readAllStandardOutput().toStdString(),
            p.readAllStandardError().toStdString()};
}

TEST(AppProgram, AWrongOptionEndsWithAGermanMessageAndCodeOne)
{
    const ProgramRun bad = run_program({QStringLiteral("--bogus")});
    EXPECT_EQ(bad.code, 1);
    EXPECT_EQ(bad.err, "brennix: Unbekannte Option --bogus.\nHilfe: brennix --help\n");
    const ProgramRun missing = run_program({QStringLiteral("/nonexistent/bild.bin")});
    EXPECT_EQ(missing.code, 1);
    EXPECT_NE(missing.err.find("bild.bin"), std::string::npos) << missing.err;
    const ProgramRun version = run_program({QStringLiteral("--version")});
    EXPECT_EQ(version.code, 0);
    EXPECT_EQ(version.out, "brennix 1.0.76 (V1.07)\n");
    const ProgramRun help = run_program({QStringLiteral("--help")});
    EXPECT_EQ(help.code, 0);
    EXPECT_EQ(help.out.rfind("Aufruf: brennix [Optionen] [BILDDATEI]\n", 0), 0u) << help.out;
}

// SIGTERM closes the running program as its exit command does.
TEST(AppProgram, SigtermClosesTheWindow)
{
    QTemporaryDir dir;
    const QString trace = dir.filePath(QStringLiteral("trace.txt"));
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p.setProcessEnvironment(env);
    p.setProgram(QStringLiteral(BRENNIX_BINARY_DIR "/bin/brennix"));
    p.setArguments({QStringLiteral("--port"), QStringLiteral("sim"), QStringLiteral("--type"),
                    QStringLiteral("2764"), QStringLiteral("--trace"), trace});
    p.start();
    ASSERT_TRUE(p.waitForStarted());
    // The board is searched for after the handlers are in place: once its
    // register trace has lines, SIGTERM reaches them.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo(trace).size() > 0; }, 60000));
    ::kill(static_cast<pid_t>(p.processId()), SIGTERM);
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0);
    // The lock went with the program.
    SingleInstance next(dir.filePath(QStringLiteral("brennix.lock")));
    EXPECT_TRUE(next.acquired());
}

// The whole program on the simulated board: started with a type and a file,
// the file programmed with F6, the image cleared, the chip read back with F2.
TEST(AppProgram, ProgramAFileReadItBackAndTheChipKeepsIt)
{
    QTemporaryDir dir;
    qputenv("XDG_RUNTIME_DIR", dir.path().toLocal8Bit());
    const std::filesystem::path folder = dir.path().toStdString();
    const auto file = pattern(0x2000);
    write_file(folder / "bild.bin", file);
    write_file(folder / "chip.bin", std::vector<std::uint8_t>(0x2000, 0xFF));

    std::vector<std::string> words = {"brennix", "--port", "sim", "--type", "2764",
                                      "--sim-image", (folder / "chip.bin").string(),
                                      "--sim-persist", (folder / "bild.bin").string()};
    std::vector<char*> argv;
    for (auto& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);

    ui::test::GrantedPriority priority;
    std::vector<std::string> boxes;
    std::vector<std::string> panels;
    std::vector<std::uint8_t> loaded;
    std::vector<std::uint8_t> after_clear;
    std::vector<std::uint8_t> read_back;
    bool visible_at_start = false;
    auto image_of = [](ui::MainWindow& w) {
        std::vector<std::uint8_t> bytes;
        for (std::int32_t a = 0; a < 0x2000; ++a)
            bytes.push_back(w.image().grid().GetByte(a));
        return bytes;
    };
    const int code = run_application(
        static_cast<int>(words.size()), argv.data(), [&](ui::MainWindow& window) {
            window.host().box_answerer = [&](const ui::QtUserHost::Box& box) {
                boxes.push_back(box.text);
                return core::first_button(box.buttons);
            };
            QTimer::singleShot(0, &window, [&] {
                visible_at_start = window.isVisible();
                window.activateWindow();
                EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
                panels.push_back(window.panel_text(0).toStdString());
                loaded = image_of(window);
                QTest::keyClick(&window, Qt::Key_F6);
                panels.push_back(window.panel_text(2).toStdString());
                QTest::mouseClick(window.tool_button("SpeedButton4"), Qt::LeftButton);
                after_clear = image_of(window);
                QTest::keyClick(&window, Qt::Key_F2);
                panels.push_back(window.panel_text(2).toStdString());
                read_back = image_of(window);
                window.action("Ende1")->trigger();
            });
        });
    qunsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(visible_at_start);
    EXPECT_EQ(panels, (std::vector<std::string>{"8kB     2764    21.0V",
                                                "EPROM, EEPROM ... PROGRAMMIERUNG IST OK.",
                                                "EPROM, EEPROM ... GELESEN."}));
    EXPECT_EQ(loaded, file);
    EXPECT_EQ(after_clear, std::vector<std::uint8_t>(0x2000, 0));
    EXPECT_EQ(read_back, file);
    // No help file beside the test program: said once with the path tried,
    // and everything after it works.
    EXPECT_EQ(boxes, (std::vector<std::string>{
                         "Hilfe-Datei nicht gefunden\n" BRENNIX_BINARY_DIR "/tests/brennix.qch",
                         "EE-, EPROM ....\nIN TEXTOOL-SOCKEL EINLEGEN.",
                         "EPROM, EEPROM ......\nAUS DEN TEXTOOL-SOCKEL NEHMEN.",
                         "EE-, EPROM ....\nIN TEXTOOL-SOCKEL EINLEGEN.",
                         "EPROM, EEPROM ......\nAUS DEN TEXTOOL-SOCKEL NEHMEN."}));
    // --sim-persist kept the programmed chip for the next run.
    EXPECT_EQ(read_file(folder / "chip.bin"), file);
}


// The real boxes of the running program: Escape, "Abbrechen" and the title
// bar's close on the prompt to insert the chip, before programming and before
// a single byte, each end the command; the chip the program keeps through
// --sim-persist is the erased chip it started with.
TEST(AppProgram, EveryWayOutOfTheInsertPromptLeavesTheChipUnwritten)
{
    QTemporaryDir dir;
    qputenv("XDG_RUNTIME_DIR", dir.path().toLocal8Bit());
    const std::filesystem::path folder = dir.path().toStdString();
    write_file(folder / "bild.bin", pattern(0x2000));
    write_file(folder / "chip.bin", std::vector<std::uint8_t>(0x2000, 0xFF));
    std::vector<std::string> words = {"brennix", "--port", "sim", "--type", "2764",
                                      "--sim-image", (folder / "chip.bin").string(),
                                      "--sim-persist", (folder / "bild.bin").string()};
    std::vector<char*> argv;
    for (auto& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);

    enum class Way { Escape, Cancel, Close };
    struct Run {
        Qt::Key key;
        Way way;
    };
    const std::deque<Run> runs{{Qt::Key_F6, Way::Escape}, {Qt::Key_F6, Way::Cancel},
                               {Qt::Key_F6, Way::Close},  {Qt::Key_F7, Way::Escape},
                               {Qt::Key_F7, Way::Close}};
    std::deque<Way> ways;
    std::vector<std::string> prompts;
    std::vector<QStringList> prompt_buttons;
    std::vector<std::string> others;
    std::vector<std::string> panels;
    ui::test::GrantedPriority priority;
    const int code = run_application(
        static_cast<int>(words.size()), argv.data(), [&](ui::MainWindow& window) {
            // Answers whatever modal box stands: the prompt the way the run
            // asks for, anything else (the missing help file) with Enter.
            auto* user = new QTimer(&window);
            QObject::connect(user, &QTimer::timeout, &window, [&] {
                auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                if (!box || !box->isVisible())
                    return;
                const std::string text = box->text().toStdString();
                if (text != "EE-, EPROM ....\nIN TEXTOOL-SOCKEL EINLEGEN.") {
                    others.push_back(text);
                    QTest::keyClick(box, Qt::Key_Return);
                    return;
                }
                prompts.push_back(text);
                QStringList captions;
                for (QAbstractButton* b : box->buttons())
                    captions << b->text();
                prompt_buttons.push_back(captions);
                const Way way = ways.empty() ? Way::Escape : ways.front();
                if (!ways.empty())
                    ways.pop_front();
                switch (way) {
                case Way::Escape: QTest::keyClick(box, Qt::Key_Escape); break;
                case Way::Cancel:
                    for (QAbstractButton* b : box->buttons())
                        if (b->text() == QStringLiteral("Abbrechen"))
                            b->click();
                    break;
                case Way::Close: box->close(); break;
                }
            });
            user->start(20);
            QTimer::singleShot(0, &window, [&, user] {
                // The start's own boxes first.
                EXPECT_TRUE(
                    QTest::qWaitFor([] { return QApplication::activeModalWidget() == nullptr; }, 10000));
                window.activateWindow();
                EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
                for (const Run& run : runs) {
                    window.activateWindow();
                    EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
                    ways.push_back(run.way);
                    QTest::keyClick(&window, run.key);
                    panels.push_back(window.panel_text(2).toStdString());
                }
                user->stop();
                window.action("Ende1")->trigger();
            });
        });
    qunsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(code, 0);
    EXPECT_EQ(prompts.size(), runs.size());
    for (const QStringList& captions : prompt_buttons)
        EXPECT_EQ(captions, (QStringList{QStringLiteral("OK"), QStringLiteral("Abbrechen")}));
    EXPECT_EQ(panels, std::vector<std::string>(runs.size(),
                                               "EPROM, EEPROM ... ABBRUCH DURCH DEN ANWENDER."));
    // No address was asked for a single byte, no chip asked back out.
    for (const std::string& text : others)
        EXPECT_EQ(text.find("AUS DEN TEXTOOL-SOCKEL NEHMEN"), std::string::npos) << text;
    EXPECT_EQ(read_file(folder / "chip.bin"), std::vector<std::uint8_t>(0x2000, 0xFF));
}

}  // namespace
}  // namespace brennix::app::test
