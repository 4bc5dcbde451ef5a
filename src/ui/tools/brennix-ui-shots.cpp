// Renders the widgets offscreen into PNG files, so that their look can be
// judged without a display: brennix-ui-shots <folder>.
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QKeyEvent>
#include <QDialog>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPixmap>

#include <cstdio>
#include <string_view>

#include "buffer/HexGridModel.h"
#include "core/MemoryStream.h"
#include "ops/StatusMessages.h"
#include "ui/MainWindow.h"
#include "ui/THexGrid.h"
#include "ui/MainMenu.h"

namespace {

using namespace brennix;

// Nobody to answer: the grid's model only repaints through its host.
class SilentHost : public core::UserHost {
public:
    core::Answer message_box(core::BoxKind, std::string_view, std::string_view,
                             core::Buttons buttons) override
    {
        return core::first_button(buttons);
    }
    using core::UserHost::message_box;
    std::optional<std::string> input_box(std::string_view, std::string_view,
                                         std::string_view) override
    {
        return std::nullopt;
    }
    std::optional<std::string> open_file_dialog(const core::FileDialogRequest&) override
    {
        return std::nullopt;
    }
    std::optional<std::string> save_file_dialog(const core::FileDialogRequest&) override
    {
        return std::nullopt;
    }
    void set_status_panel(int, std::string_view) override {}
    void set_gauge(int) override {}
    void set_offset_figure(std::string_view) override {}
    void beep(core::Sound) override {}
    void repaint_image() override {}
    void set_command_enabled(std::string_view, bool) override {}
    void process_events() override {}
};

// Every byte value once, then a line of text, so that each code's glyph shows.
void sample_image(core::MemoryStream& image)
{
    image.create();
    for (std::size_t i = 0; i < 0x100; ++i)
        image.bytes[i] = static_cast<std::uint8_t>(i);
    // Latin-1, as the image holds it: "\xFC" is the u with umlaut.
    constexpr std::string_view text = "Brennix EPROM-Programmer: 27C512 gelesen, Pr\xFC" "fsumme OK.";
    for (std::size_t i = 0; i < text.size(); ++i)
        image.bytes[0x100 + i] = static_cast<std::uint8_t>(text[i]);
}

bool save(QWidget& widget, const QDir& folder, const char* name)
{
    const QString path = folder.filePath(QString::fromLatin1(name));
    if (!widget.grab().save(path, "PNG")) {
        std::fprintf(stderr, "brennix-ui-shots: cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

bool save_image(const QImage& image, const QDir& folder, const char* name)
{
    const QString path = folder.filePath(QString::fromLatin1(name));
    if (!image.save(path, "PNG")) {
        std::fprintf(stderr, "brennix-ui-shots: cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

// The window on the simulated board with a 2764 chosen, and with its type
// menu open: the popup is a window of its own, drawn over the main window
// where it opened.
bool main_window_shots(const QDir& folder)
{
    ui::MainWindowSettings settings;
    settings.port.port.kind = port::PortChoice::Kind::Sim;
    settings.port.sim_chip = "2764";
    ui::MainWindow window(settings);
    window.host().box_answerer = [](const ui::QtUserHost::Box& box) {
        return core::first_button(box.buttons);
    };
    window.start();
    window.run(ui::Command::Type, 4);
    sample_image(window.state().image_buffer);
    window.grid().refresh();
    window.host().set_gauge(40);
    // The longest status line, to see that its panel holds it.
    window.host().set_status_panel(2, ops::status_line(ops::status::compare_differs));
    window.show();
    QApplication::processEvents();
    bool saved = save(window, folder, "mainwindow.png");

    // A type of the column itself, so that its mark shows in the open menu.
    window.run(ui::Command::Type, 10);
    QMenu* types = window.menu("Typ1");
    const QRect title = window.menuBar()->actionGeometry(types->menuAction());
    const QPoint at = window.menuBar()->mapTo(&window, title.bottomLeft());
    types->popup(window.mapToGlobal(at));
    QApplication::processEvents();
    QImage shot = window.grab().toImage();
    const QImage popup = types->grab().toImage();
    QImage canvas(std::max(shot.width(), at.x() + popup.width()),
                  std::max(shot.height(), at.y() + popup.height()), QImage::Format_ARGB32);
    canvas.fill(Qt::white);
    {
        QPainter p(&canvas);
        p.drawImage(0, 0, shot);
        p.drawImage(at, popup);
    }
    types->hide();
    saved = save_image(canvas, folder, "mainwindow-typemenu.png") && saved;

    // The about box beside it.
    window.run(ui::Command::Info);
    QApplication::processEvents();
    saved = save(*window.about_box(), folder, "aboutbox.png") && saved;
    window.about_box()->hide();
    return saved;
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: brennix-ui-shots <folder>\n");
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    if (!folder.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "brennix-ui-shots: cannot create %s\n", argv[1]);
        return 1;
    }

    SilentHost host;
    core::MemoryStream image;
    sample_image(image);
    buffer::HexGridModel model(host);
    ui::THexGrid grid(model);
    grid.SetStream(&image);
    grid.resize(grid.layout().total_width() + 40, 30 * grid.layout().row_height());
    grid.set_current_cell({.row = 2, .column = 3});
    grid.set_current_cell({.row = 3, .column = 6}, true);
    grid.show();

    bool saved = save(grid, folder, "hexgrid.png");

    // A digit typed into a cell opens its two-digit editor.
    grid.set_current_cell({.row = 4, .column = 8});
    QKeyEvent digit(QEvent::KeyPress, Qt::Key_7, Qt::NoModifier, QStringLiteral("7"));
    QApplication::sendEvent(&grid, &digit);
    saved = save(grid, folder, "hexgrid-edit.png") && saved;

    // A larger font widens the columns instead of cutting their text.
    ui::THexGrid large(model);
    QFont font = ui::THexGrid::default_font();
    font.setPixelSize(20);
    large.setFont(font);
    large.resize(large.layout().total_width() + 40, 12 * large.layout().row_height());
    large.show();
    saved = save(large, folder, "hexgrid-large.png") && saved;
    large.hide();
    grid.hide();
    saved = main_window_shots(folder) && saved;
    return saved ? 0 : 1;
}
