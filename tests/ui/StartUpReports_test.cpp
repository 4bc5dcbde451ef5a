#include <QTimer>

#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "support/BridgeFrame.h"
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

// A USB bridge on a pseudo-terminal as far as a start needs one: it
// answers the hello with `flags` and every read with 0xFF.
class HelloBridge {
public:
    explicit HelloBridge(std::uint8_t flags) : flags_(flags)
    {
        int slave = -1;
        EXPECT_EQ(openpty(&master_, &slave, nullptr, nullptr, nullptr), 0);
        termios t{};
        tcgetattr(slave, &t);
        cfmakeraw(&t);
        tcsetattr(slave, TCSANOW, &t);
        device_ = ttyname(slave);
        slave_ = slave;
        thread_ = std::thread([this] { serve(); });
    }
    ~HelloBridge()
    {
        done_ = true;
        thread_.join();
        close(slave_);
        close(master_);
    }
    const std::string& device() const { return device_; }

private:
    void serve()
    {
        std::vector<std::uint8_t> in;
        while (!done_) {
            pollfd p{.fd = master_, .events = POLLIN, .revents = 0};
            if (poll(&p, 1, 20) <= 0)
                continue;
            std::uint8_t buf[256];
            const ssize_t n = read(master_, buf, sizeof buf);
            if (n <= 0)
                continue;
            in.insert(in.end(), buf, buf + n);
            // Whole frames off the front, their commands in turn. It offers
            // no sequences, so the host sends nothing else.
            while (in.size() >= 2 && in.size() >= std::size_t{in[1]} + 3u) {
                const std::vector<std::uint8_t> payload(in.begin() + 2, in.begin() + 2 + in[1]);
                in.erase(in.begin(), in.begin() + in[1] + 3);
                for (std::size_t i = 0; i < payload.size();) {
                    const std::uint8_t code = payload[i];
                    const std::uint8_t arg = i + 1 < payload.size() ? payload[i + 1] : 0;
                    std::vector<std::uint8_t> answer;
                    switch (code) {
                    case 0x01:  // hello: protocol 2, firmware 2.0, waits and watchdog
                        answer = testkit::bridge_frame({0x81, 'B', 'X', 0x02, 0x02, 0x00, 0x03, flags_, 0xE8, 0x03});
                        i += 2;
                        break;
                    case 0x10:
                    case 0x11:  // writes: a count, that many values
                        i += 2u + arg;
                        break;
                    case 0x20:  // read
                        answer = testkit::bridge_frame({0xA0, arg, 0xFF, 0x00});
                        i += 2;
                        break;
                    case 0x30:  // wait
                        i += 4;
                        break;
                    case 0x31:  // pause
                        i += 2;
                        break;
                    default:
                        i = payload.size();
                        break;
                    }
                    (void)!write(master_, answer.data(), answer.size());
                }
            }
        }
    }

    std::uint8_t flags_;
    int master_ = -1;
    int slave_ = -1;
    std::string device_;
    std::atomic<bool> done_{false};
    std::thread thread_;
};

// The desktop starting on a bridge that made the board safe since the last
// program: a warning box first, that the chip may be written only in part.
// A bridge just powered up gets none.
TEST(StartUpReports, ABridgeThatMadeTheBoardSafeIsToldInABoxAtStart)
{
    struct Case {
        std::uint8_t flags;
        std::string box;  // empty: none
    };
    const std::vector<Case> cases = {
        {0x01, "DIE USB-BRIDGE HAT DEN BRENNER SICHER GESCHALTET,\nNACH 1000 MS OHNE NACHRICHT VOM RECHNER.\n"
               "DER LETZTE VORGANG WURDE ABGEBROCHEN;\nDER BAUSTEIN IST VIELLEICHT NICHT VOLLSTÄNDIG GESCHRIEBEN."},
        {0x06, "DIE USB-BRIDGE HAT DEN BRENNER SICHER GESCHALTET,\nNACH EINEM GESTÖRTEN RAHMEN.\n"
               "DER LETZTE VORGANG WURDE ABGEBROCHEN;\nDER BAUSTEIN IST VIELLEICHT NICHT VOLLSTÄNDIG GESCHRIEBEN."},
        {0x04, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.flags));
        HelloBridge bridge(c.flags);
        QTemporaryDir locks;
        WindowWorld w("", {}, [&](setup::PortOptions& p) {
            p.port.kind = port::PortChoice::Kind::Serial;
            p.port.argument = bridge.device();
            p.lock_dir = locks.path().toStdString();
        });
        if (c.box.empty()) {
            for (const auto& box : w.boxes)
                EXPECT_NE(box.kind, core::BoxKind::Warning) << box.text;
        } else {
            ASSERT_FALSE(w.boxes.empty());
            EXPECT_EQ(w.boxes[0].text, c.box);
            EXPECT_EQ(w.boxes[0].kind, core::BoxKind::Warning);
        }
    }
}

}  // namespace
}  // namespace brennix::ui::test
