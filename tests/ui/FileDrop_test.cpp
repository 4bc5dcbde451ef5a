#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

#include <fstream>

#include "WindowWorld.h"

namespace brennix::ui::test {
namespace {

// Dragged over the window and let go, as a file manager does; true when
// the window took the drag.
bool drop(MainWindow& window, const QList<QUrl>& urls)
{
    QMimeData data;
    data.setUrls(urls);
    const QPoint at = window.rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &enter);
    if (!enter.isAccepted())
        return false;
    QDropEvent dropped(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &dropped);
    return dropped.isAccepted();
}

void write_text(const std::filesystem::path& path, const char* text)
{
    std::ofstream(path) << text;
}

// Each kind of image file loads where "Laden" puts it: at the offset.
TEST(FileDrop, BinaryHexAndSRecordFilesLoadAtTheOffset)
{
    struct Case {
        const char* name;
        const char* text;  // null: a binary file of 01 02 03 04
        std::int32_t offset;
        std::vector<std::uint8_t> expected;  // the image from the offset on
    };
    const std::vector<Case> cases = {
        {"bild.bin", nullptr, 0, {0x01, 0x02, 0x03, 0x04, 0x00}},
        {"bild.bin", nullptr, 0x8000, {0x01, 0x02, 0x03, 0x04, 0x00}},
        {"bild.hex", ":0400000001020304F2\n:00000001FF\n", 0x100, {0x01, 0x02, 0x03, 0x04, 0x00}},
        {"bild.s19", "S1070000AABBCCDDEA\nS9030000FC\n", 0, {0xAA, 0xBB, 0xCC, 0xDD, 0x00}},
    };
    for (const Case& c : cases) {
        WindowWorld w;
        w.show();
        const auto path = w.folder() / c.name;
        if (c.text == nullptr)
            write_file(path, {0x01, 0x02, 0x03, 0x04});
        else
            write_text(path, c.text);
        w.window->state().offset = c.offset;
        EXPECT_TRUE(drop(*w.window, {QUrl::fromLocalFile(QString::fromStdString(path.string()))}))
            << c.name;
        const auto& bytes = w.window->state().image_buffer.bytes;
        const std::vector<std::uint8_t> got(bytes.begin() + c.offset, bytes.begin() + c.offset + 5);
        EXPECT_EQ(got, c.expected) << c.name << " at " << c.offset;
        EXPECT_FALSE(w.window->unsaved_edits()) << c.name;
        EXPECT_EQ(w.boxes.size(), 0u) << c.name;
    }
}

// Not a file to load: the window does not take the drag, the image stays.
TEST(FileDrop, ARemoteAddressAFolderOrTwoFilesAreNotTaken)
{
    WindowWorld w;
    w.show();
    write_file(w.folder() / "a.bin", {0x11});
    write_file(w.folder() / "b.bin", {0x22});
    const QString folder = QString::fromStdString(w.folder().string());
    EXPECT_FALSE(drop(*w.window, {QUrl(QStringLiteral("https://example.org/a.bin"))}));
    EXPECT_FALSE(drop(*w.window, {QUrl::fromLocalFile(folder)}));
    EXPECT_FALSE(drop(*w.window, {QUrl::fromLocalFile(folder + QStringLiteral("/a.bin")),
                                  QUrl::fromLocalFile(folder + QStringLiteral("/b.bin"))}));
    EXPECT_EQ(w.window->state().image_buffer.bytes[0], 0x00);
}

// Over unsaved edits the drop asks as "Laden" does; "Abbrechen" keeps them.
TEST(FileDrop, OverUnsavedEditsTheDropAsksFirst)
{
    WindowWorld w;
    w.show();
    write_file(w.folder() / "a.bin", {0x11});
    w.window->image().grid().FillRange(0, 3, 0x99);
    const QUrl url = QUrl::fromLocalFile(QString::fromStdString((w.folder() / "a.bin").string()));
    w.answers.push_back(core::Answer::Cancel);
    drop(*w.window, {url});
    ASSERT_EQ(w.boxes.size(), 1u);
    EXPECT_EQ(w.boxes[0].text,
              "Der Puffer enthält Änderungen, die in keiner Datei stehen.\nVorher speichern?");
    EXPECT_EQ(w.window->state().image_buffer.bytes[0], 0x99);
    w.answers.push_back(core::Answer::No);
    drop(*w.window, {url});
    EXPECT_EQ(w.window->state().image_buffer.bytes[0], 0x11);
    EXPECT_EQ(w.window->state().image_buffer.bytes[1], 0x99);
}

}  // namespace
}  // namespace brennix::ui::test
