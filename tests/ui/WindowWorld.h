#pragma once

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ops/ProcessPriority.h"
#include "support/CountingPriority.h"
#include "ui/QtUserHost.h"
#include "ui/hexgrid/THexGrid.h"
#include "ui/window/MainWindow.h"

namespace brennix::ui::test {

// Tests run without the right to raise the process priority; its box would
// stand between every operation and its result. Left to itself the counting
// seam grants every raise.
using GrantedPriority = testkit::CountingPriority;

inline std::vector<std::uint8_t> pattern(std::size_t size)
{
    std::vector<std::uint8_t> bytes(size);
    // The i / 256 term shifts each 256-byte page by one, so misplaced pages show up: byte 0 is 3,
    // byte 255 is 252, but byte 256 is 4, not 3 again.
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>((i * 7 + i / 256 + 3) & 0xFF);
    return bytes;
}

inline void write_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes)
{
    // An existing file is truncated, and the stream closes on return, so the bytes can be read
    // back at once.
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

inline std::vector<std::uint8_t> read_file(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    // Stream buffer iterators keep whitespace bytes; a file that cannot be opened gives an empty
    // vector.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The real main window on the simulated board. Every box is recorded and
// answered: by the next scripted answer, else OK/Yes, except that a
// mismatch box (OK goes on, Cancel stops) is stopped at once. The prompt to
// insert the chip and the test wizard's question for an empty socket are
// answered OK: the user does as asked.
struct WindowWorld {
    explicit WindowWorld(const std::string& chip = "2764",
                         const std::vector<std::uint8_t>& chip_bytes = {},
                         std::function<void(setup::PortOptions&)> adjust = {},
                         const std::string& help_file = {})
    {
        setup::PortOptions port;
        port.port.kind = port::PortChoice::Kind::Sim;
        port.sim_chip = chip;
        if (!chip_bytes.empty()) {
            port.sim_image = folder() / "chip.bin";
            write_file(port.sim_image, chip_bytes);
        }
        if (adjust)
            adjust(port);
        MainWindowSettings settings{.port = port,
                                    .stop_signal = &stop_signal,
                                    .priority = &priority,
                                    .help_file = help_file};
        window = std::make_unique<MainWindow>(settings);
        window->host().box_answerer = [this](const QtUserHost::Box& box) {
            boxes.push_back(box);
            if (on_box)
                on_box(box);
            if (!answers.empty()) {
                const core::Answer a = answers.front();
                answers.pop_front();
                return a;
            }
            const bool does_as_asked =
                box.text == "EE-, EPROM ....\nIN TEXTOOL-SOCKEL EINLEGEN." ||
                box.text.starts_with("Bitte den Textool-Sockel leeren !");
            return box.buttons == core::Buttons::OkCancel && !does_as_asked
                       ? core::Answer::Cancel
                       : core::first_button(box.buttons);
        };
        window->host().input_answerer = [this](const QtUserHost::Input& input) {
            inputs_asked.push_back(input.caption);
            std::optional<std::string> a;
            if (!inputs.empty()) {
                a = inputs.front();
                inputs.pop_front();
            }
            return a;
        };
        window->start();
    }

    std::filesystem::path folder() const { return dir.path().toStdString(); }

    // Shown and active, so that its shortcuts reach it.
    void show()
    {
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        window->grid().setFocus();
    }

    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // Sent to the window itself, not to the focused widget.
        QTest::keyClick(window.get(), key, modifiers);
    }

    std::vector<std::string> box_texts() const
    {
        std::vector<std::string> texts;
        for (const auto& b : boxes)
            texts.push_back(b.text);
        return texts;
    }

    std::string panel(int i) const { return window->panel_text(i).toStdString(); }

    std::vector<std::uint8_t> chip_contents() const
    {
        const auto bytes = window->world().board()->chip()->contents();
        return {bytes.begin(), bytes.end()};
    }

    QTemporaryDir dir;
    GrantedPriority priority;
    // What the program's signal handler raises.
    std::atomic<bool> stop_signal{false};
    std::unique_ptr<MainWindow> window;
    std::vector<QtUserHost::Box> boxes;
    std::deque<core::Answer> answers;
    std::deque<std::string> inputs;
    std::vector<std::string> inputs_asked;
    std::function<void(const QtUserHost::Box&)> on_box;
};

}  // namespace brennix::ui::test
