#include <QAction>
#include <QApplication>

#include <functional>

#include "WindowWorld.h"

namespace brennix::ui::test {
namespace {

constexpr const char* question =
    "Der Puffer enthält Änderungen, die in keiner Datei stehen.\nVorher speichern?";

int questions(const WindowWorld& w)
{
    int n = 0;
    for (const auto& b : w.boxes)
        n += b.text == question ? 1 : 0;
    return n;
}

// A loaded file: the image is what the file holds, nothing to save.
void load_pattern(WindowWorld& w)
{
    write_file(w.folder() / "muster.bin", pattern(0x2000));
    w.window->host().file_answerer = [&w](const core::FileDialogRequest&, bool) {
        return std::optional<std::string>((w.folder() / "muster.bin").string());
    };
    w.window->action("Laden1")->trigger();
    ASSERT_EQ(w.window->state().image_buffer.bytes[1], pattern(2)[1]);
    ASSERT_FALSE(w.window->unsaved_edits());
}

struct Edit {
    const char* name;
    std::function<void(WindowWorld&)> make;
};

// Whatever changed the image, "Ende" and the title-bar close ask first:
// "Abbrechen" stays, "Nein" gives the edits up.
TEST(UnsavedEdits, EachKindOfEditIsAskedAboutBeforeEndeAndClose)
{
    const std::vector<Edit> edits = {
        {"typed byte", [](WindowWorld& w) {
             w.window->grid().set_current_cell({.row = 0, .column = 1});
             QTest::keyClick(&w.window->grid(), 'a');
             QTest::keyClick(QApplication::focusWidget(), '5');
             ASSERT_EQ(w.window->state().image_buffer.bytes[0], 0xA5);
         }},
        {"fill", [](WindowWorld& w) { w.window->image().grid().FillRange(0x10, 0x1F, 0x77); }},
        {"copy", [](WindowWorld& w) {
             load_pattern(w);
             w.window->image().grid().CopyRange(0, 0xF, 0x3000);
         }},
        {"move", [](WindowWorld& w) {
             load_pattern(w);
             w.window->image().grid().MoveRange(0, 0xF, 0x3000);
         }},
        {"chip read", [](WindowWorld& w) {
             w.window->run(Command::Type, 4);
             w.press(Qt::Key_F2);
             ASSERT_EQ(w.window->state().image_buffer.bytes[1], pattern(2)[1]);
         }},
    };
    for (const Edit& e : edits) {
        for (const bool title_bar : {false, true}) {
            WindowWorld w("2764", pattern(0x2000));
            w.show();
            EXPECT_FALSE(w.window->unsaved_edits()) << e.name;
            e.make(w);
            auto close = [&] {
                if (title_bar)
                    w.window->close();
                else
                    w.window->action("Ende1")->trigger();
            };
            w.answers.push_back(core::Answer::Cancel);
            close();
            EXPECT_EQ(questions(w), 1) << e.name;
            EXPECT_TRUE(w.window->isVisible()) << e.name << " stays after Abbrechen";
            w.answers.push_back(core::Answer::No);
            close();
            EXPECT_EQ(questions(w), 2) << e.name;
            EXPECT_FALSE(w.window->isVisible()) << e.name << " ends after Nein";
        }
    }
}

// Bytes edited and then put back as they were leave nothing to save: no
// question at all.
TEST(UnsavedEdits, AnImageAsAFileHoldsItIsNotAskedAbout)
{
    WindowWorld w;
    w.show();
    w.window->image().grid().FillRange(0, 0xF, 0x42);
    EXPECT_TRUE(w.window->unsaved_edits());
    w.window->image().grid().FillRange(0, 0xF, 0x00);
    EXPECT_FALSE(w.window->unsaved_edits());
    w.window->action("Ende1")->trigger();
    EXPECT_EQ(questions(w), 0);
    EXPECT_FALSE(w.window->isVisible());
}

// "Ja" saves first: the file holds the edited bytes of the chip's block and
// the window closes, also with edits past the block, which no save takes;
// a save the user cancels keeps the window open.
TEST(UnsavedEdits, JaSavesTheChipBlockFirstAndACancelledSaveStays)
{
    WindowWorld w;
    w.show();
    w.window->run(Command::Type, 4);
    w.window->image().grid().FillRange(0x1000, 0x1003, 0xC3);
    w.window->image().grid().FillRange(0x5000, 0x5000, 0x99);
    int dialogs = 0;
    std::optional<std::string> answer;
    w.window->host().file_answerer = [&](const core::FileDialogRequest&, bool save) {
        EXPECT_TRUE(save);
        ++dialogs;
        return answer;
    };
    w.answers.push_back(core::Answer::Yes);
    w.window->action("Ende1")->trigger();
    EXPECT_EQ(dialogs, 1);
    EXPECT_TRUE(w.window->isVisible());

    answer = (w.folder() / "bild.bin").string();
    w.answers.push_back(core::Answer::Yes);
    w.window->action("Ende1")->trigger();
    EXPECT_EQ(dialogs, 2);
    EXPECT_FALSE(w.window->isVisible());
    const auto file = read_file(w.folder() / "bild.bin");
    ASSERT_EQ(file.size(), 0x2000u);
    EXPECT_EQ(file[0x0FFF], 0x00);
    EXPECT_EQ(file[0x1000], 0xC3);
    EXPECT_EQ(file[0x1003], 0xC3);
    EXPECT_EQ(file[0x1004], 0x00);
}

// A load over edits asks before its file dialog; "Abbrechen" leaves both the
// dialog and the image alone, "Nein" loads, and the loaded image is clean.
TEST(UnsavedEdits, LoadAsksBeforeItsDialogAndLeavesACleanImage)
{
    WindowWorld w;
    w.show();
    write_file(w.folder() / "neu.bin", std::vector<std::uint8_t>(0x100, 0x5A));
    w.window->image().grid().FillRange(0, 0x3FF, 0x11);
    int dialogs = 0;
    w.window->host().file_answerer = [&](const core::FileDialogRequest&, bool) {
        ++dialogs;
        return std::optional<std::string>((w.folder() / "neu.bin").string());
    };
    w.answers.push_back(core::Answer::Cancel);
    w.window->action("Laden1")->trigger();
    EXPECT_EQ(questions(w), 1);
    EXPECT_EQ(dialogs, 0);
    EXPECT_EQ(w.window->state().image_buffer.bytes[0], 0x11);

    w.answers.push_back(core::Answer::No);
    w.window->action("Laden1")->trigger();
    EXPECT_EQ(questions(w), 2);
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(w.window->state().image_buffer.bytes[0], 0x5A);
    EXPECT_EQ(w.window->state().image_buffer.bytes[0x100], 0x11);
    EXPECT_FALSE(w.window->unsaved_edits());
    w.window->action("Ende1")->trigger();
    EXPECT_EQ(questions(w), 2);
    EXPECT_FALSE(w.window->isVisible());
}

}  // namespace
}  // namespace brennix::ui::test
