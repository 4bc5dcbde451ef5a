#include <QTimer>

#include <fstream>

#include "WindowWorld.h"
#include "app/Application.h"

namespace brennix::ui::test {
namespace {

// A port that cannot be opened: the component's box, then the German
// reason with its remedy as the command line prints it, then the status
// panel says that no programmer was found and where it looked.
TEST(StartUpReports, APortThatCannotBeOpenedIsExplainedInGermanAfterTheComponentsBox)
{
    std::string socket;
    WindowWorld w("2764", {}, [&](setup::PortOptions& p) {
        p.port.kind = port::PortChoice::Kind::Unix;
        socket = (std::filesystem::temp_directory_path() / "brennix-kein-server.sock").string();
        p.port.argument = socket;
        p.sim_chip.clear();
    });
    ASSERT_GE(w.boxes.size(), 2u);
    EXPECT_EQ(w.boxes[0].text.rfind("Could not start driver.", 0), 0u) << w.boxes[0].text;
    EXPECT_EQ(w.boxes[1].text,
              "Kein Zugang zum Druckerport:\nPortserver unix:" + socket +
                  ": Datei oder Verzeichnis nicht vorhanden. Abhilfe: unter diesem Pfad ist kein "
                  "Socket; den Portserver starten oder den Pfad prüfen.");
    EXPECT_EQ(w.boxes[1].kind, core::BoxKind::Error);
    EXPECT_EQ(w.panel(2).rfind("Kein Brenner gefunden (", 0), 0u) << w.panel(2);
}

TEST(StartUpReports, NoBoardFoundIsSaidInTheStatusPanelWithTheBasesSearched)
{
    WindowWorld w("2764", {}, [](setup::PortOptions& p) { p.faults.no_board_low = true; });
    EXPECT_TRUE(w.boxes.empty());
    EXPECT_EQ(w.panel(2), "Kein Brenner gefunden (gesucht an 0278 und 0378).");
    // A board that answers leaves the panel as it was.
    WindowWorld found;
    EXPECT_EQ(found.panel(2), "STATUS VOM BRENNIX Vx.xx");
}

// The whole program started with an image file, as a file manager starts
// it: what is wrong with the file is said in a box in the window, which
// then runs on; "Ende" closes it.
TEST(StartUpReports, AStartFileThatCannotBeLoadedAndAnSRecordWarningGetBoxes)
{
    QTemporaryDir dir;
    qputenv("XDG_RUNTIME_DIR", dir.path().toLocal8Bit());
    const std::filesystem::path folder = dir.path().toStdString();
    {
        std::ofstream(folder / "ohne-ende.s19") << "S1070000AABBCCDDEA\n";
    }
    struct Case {
        std::string file;
        std::string expected_start;  // of the last box
        core::BoxKind kind;
        std::uint8_t first_byte;
    };
    const std::vector<Case> cases = {
        {(folder / "fehlt.bin").string(), (folder / "fehlt.bin").string(), core::BoxKind::Error, 0x00},
        {(folder / "ohne-ende.s19").string(), "", core::BoxKind::Warning, 0xAA},
    };
    for (const Case& c : cases) {
        std::vector<std::string> words = {"brennix", "--port", "sim", "--sim-chip", "2764", c.file};
        std::vector<char*> argv;
        for (auto& word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        std::vector<QtUserHost::Box> boxes;
        bool visible = false;
        std::uint8_t first = 0xEE;
        const int code = app::run_application(
            static_cast<int>(words.size()), argv.data(), [&](MainWindow& window) {
                window.host().box_answerer = [&](const QtUserHost::Box& box) {
                    boxes.push_back(box);
                    return core::first_button(box.buttons);
                };
                QTimer::singleShot(0, &window, [&] {
                    visible = window.isVisible();
                    first = window.state().image_buffer.bytes[0];
                    window.action("Ende1")->trigger();
                });
            },
            app::ApplicationSeams{.lock_paths = {(folder / "brennix.lock").string()}, .help_file = {}});
        EXPECT_EQ(code, 0) << c.file;
        EXPECT_TRUE(visible) << c.file;
        EXPECT_EQ(first, c.first_byte) << c.file;
        ASSERT_FALSE(boxes.empty()) << c.file;
        const QtUserHost::Box& box = boxes.back();
        EXPECT_EQ(box.kind, c.kind) << box.text;
        EXPECT_EQ(box.text.rfind(c.expected_start, 0), 0u) << box.text;
        if (c.kind == core::BoxKind::Warning) {
            EXPECT_NE(box.text.find("Ende-Datensatz fehlt"), std::string::npos) << box.text;
        }
    }
    qunsetenv("XDG_RUNTIME_DIR");
}

}  // namespace
}  // namespace brennix::ui::test
