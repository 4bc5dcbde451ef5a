// Renders the widgets offscreen into PNG files, so that their look can be
// judged without a display: brennix-ui-shots [--lang de|en] <folder>.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QDialog>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QTimer>
#include <QPixmap>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QHelpContentModel>
#include <QHelpEngine>
#include <QTest>

#include <array>
#include <cstdio>
#include <string_view>

#include "BoxShots.h"
#include "ShotFiles.h"
#include "SimWindowShots.h"
#include "WindowStateShots.h"
#include "buffer/HexGridModel.h"
#include "buffer/ImageBuffer.h"
#include "core/AppState.h"
#include "core/MemoryStream.h"
#include "core/OperationState.h"
#include "core/QuietHost.h"
#include "files/BinaryFile.h"
#include "ops/StatusMessages.h"
#include "setup/Language.h"
#include "ui/QtText.h"
#include "ui/Translation.h"
#include "ui/dialogs/BufferDialogs.h"
#include "ui/dialogs/NewMemoryTypeDialog.h"
#include "ui/dialogs/QtFileDialogs.h"
#include "ui/help/HelpContexts.h"
#include "ui/help/HelpSystem.h"
#include "ui/hexgrid/THexEdit.h"
#include "ui/hexgrid/THexGrid.h"
#include "ui/simdesk/SocketDrawing.h"
#include "ui/window/MainMenu.h"
#include "ui/window/MainWindow.h"
#include "ui/wizard/TestWizardDialog.h"

namespace {

using namespace brennix;
using shots::save;
using shots::save_image;
using shots::save_window;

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

// The dialog lists its folder from a thread of its own; the picture waits for it.
void wait_for_listing(QFileDialog& dialog)
{
    auto* model = dialog.findChild<QFileSystemModel*>();
    if (model == nullptr)
        return;
    QEventLoop loop;
    QObject::connect(model, &QFileSystemModel::directoryLoaded, &loop, &QEventLoop::quit);
    QTimer::singleShot(3000, &loop, &QEventLoop::quit);
    loop.exec();
    QCoreApplication::processEvents();
}

// The picture of the 28-pin socket for the help pages: the wizard's own
// drawing, without notes or marks.
QImage draw_socket()
{
    ui::SocketDrawing socket;
    socket.setAutoFillBackground(true);
    QPalette pal = socket.palette();
    pal.setColor(QPalette::Window, Qt::white);
    socket.setPalette(pal);
    socket.resize(socket.sizeHint());
    const QImage drawn = socket.grab().toImage();
    constexpr int margin = 24;
    QImage image(drawn.width() + 2 * margin, drawn.height() + 2 * margin, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter(&image).drawImage(margin, margin, drawn);
    return image;
}

// The toolbar strip as the window shows it, with the numbers its help page uses.
QImage toolbar_picture(ui::MainWindow& window)
{
    window.host().set_gauge(0);
    auto* strip = window.findChild<QWidget*>(QStringLiteral("ToolStrip"));
    // The eight buttons; the offset figure and the gauge are told in words.
    const QImage shot = strip->grab(QRect(0, 0, ui::toolbar_buttons.back().x + 49 + 8, strip->height())).toImage();
    constexpr int band = 18;
    QImage image(shot.width(), shot.height() + band, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.drawImage(0, 0, shot);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(12);
    font.setBold(true);
    p.setFont(font);
    p.setPen(QColor(0x1C, 0x3F, 0x6E));
    for (std::size_t i = 0; i < ui::toolbar_buttons.size(); ++i)
        p.drawText(QRect(ui::toolbar_buttons[i].x, shot.height(), 49, band), Qt::AlignCenter,
                   QString::number(i + 1));
    return image;
}

// The help window as F1 opens it, at two pages, from the help file of the
// language.
bool help_window_shots(ui::MainWindow& window, const QDir& folder, core::Language language)
{
    const QString file =
        QCoreApplication::applicationDirPath() + QStringLiteral("/") + ui::q(ui::help_file_name(language));
    ui::QtHelpSystem help(file.toStdString(), window.host());
    // A box here says why the help file cannot be shown.
    window.host().box_answerer = [](const ui::QtUserHost::Box& box) {
        std::fprintf(stderr, "brennix-ui-shots: %s\n", box.text.c_str());
        return core::first_button(box.buttons);
    };
    struct Shot {
        int context;
        const char* name;
    };
    bool saved = true;
    for (const Shot& shot : {Shot{20, "help-20-hauptfenster.png"}, Shot{830, "help-830-brennertest.png"}}) {
        help.show_context(shot.context);
        ui::HelpWindow* w = help.window();
        if (w == nullptr) {
            std::fprintf(stderr, "brennix-ui-shots: no help window from %s\n", qPrintable(file));
            return false;
        }
        // The contents are built in a thread of the engine's own.
        QHelpContentModel* contents = w->engine().contentModel();
        for (int i = 0; i < 300 && contents->rowCount() == 0; ++i)
            QTest::qWait(10);
        QApplication::processEvents();
        saved = save_window(*w, folder, shot.name) && saved;
    }
    return saved;
}

// The test wizard at its introduction, its first test and its last, and
// each page of the new memory type dialog with a 28-pin EEPROM filled in.
bool test_shots(ui::MainWindow& window, const QDir& folder)
{
    // The socket is empty when the wizard asks before its first test.
    window.host().box_answerer = [](const ui::QtUserHost::Box& box) {
        return core::first_button(box.buttons);
    };
    window.run(ui::Command::ProgrammerTest);
    ui::TestWizardDialog& wizard = *window.test_wizard();
    QApplication::processEvents();
    bool saved = save_window(wizard, folder, "wizard-step0.png");
    wizard.forward_button()->click();
    QApplication::processEvents();
    saved = save_window(wizard, folder, "wizard-step1.png") && saved;
    for (int step = 2; step <= brennix::ops::last_test_step; ++step)
        wizard.forward_button()->click();
    QApplication::processEvents();
    saved = save_window(wizard, folder, "wizard-step21.png") && saved;
    wizard.reject();

    window.run(ui::Command::NewMemoryTypes);
    ui::NewMemoryTypeDialog& types = *window.new_memory_type_dialog();
    types.pages()->setCurrentIndex(0);
    QApplication::processEvents();
    saved = save_window(types, folder, "newtype-start.png") && saved;
    types.Speichertyp()->button(1)->click();
    types.MAXPIN()->setEditText(QStringLiteral("28"));
    types.MAXPINChange();
    types.findChild<QLineEdit*>(QStringLiteral("Typname"))->setText(QStringLiteral("28C256"));
    types.findChild<QComboBox*>(QStringLiteral("XByte"))->setCurrentIndex(10);
    types.GRPBPPG()->set_item_index(0);
    types.GRPBERASE()->set_item_index(4);
    static constexpr std::array<const char*, 6> pages{
        "newtype-typen.png", "newtype-read.png", "newtype-verify.png",
        "newtype-standby.png", "newtype-write.png", "newtype-verify-write.png"};
    for (int i = 0; i < static_cast<int>(pages.size()); ++i) {
        types.pages()->setCurrentIndex(i);
        QApplication::processEvents();
        saved = save_window(types, folder, pages[static_cast<std::size_t>(i)]) && saved;
    }
    types.hide();
    return saved;
}

// The window on the simulated board with a 2764 chosen, and with its type
// menu open: the popup is a window of its own, drawn over the main window
// where it opened.
bool main_window_shots(const QDir& folder, core::Language language)
{
    const auto started = shots::started_2764_window();
    ui::MainWindow& window = *started;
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

    // The pictures the help pages show (copied into docs/help/images).
    saved = save_image(toolbar_picture(window), folder, "help-toolbar.png") && saved;
    saved = save_image(draw_socket(), folder, "help-socket.png") && saved;
    saved = help_window_shots(window, folder, language) && saved;
    return test_shots(window, folder) && saved;
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The language is the first choice, as in the program, so that every
    // picture shows the texts a user of that language sees.
    std::string_view language_value = "de";
    if (argc >= 3 && std::string_view(argv[1]) == "--lang") {
        language_value = argv[2];
        argv[2] = argv[0];
        argv += 2;
        argc -= 2;
    }
    if (language_value != "de" && language_value != "en") {
        std::fprintf(stderr, "usage: brennix-ui-shots [--lang de|en] <folder>\n");
        return 2;
    }
    std::array<char*, 3> language_args{argv[0], const_cast<char*>("--lang"),
                                       const_cast<char*>(language_value.data())};
    const core::Language language =
        setup::choose_language(3, language_args.data(), {"brennix-cli", "brennix"});
    QApplication app(argc, argv);
    if (language == core::Language::German)
        ui::install_german_translation(app);
    // "--scaled <folder>": the pictures that depend on the scale factor, run
    // by the whole set in a program of its own with QT_SCALE_FACTOR=1.5.
    const bool scaled_run = argc == 3 && std::string_view(argv[1]) == "--scaled";
    if (argc != 2 && !scaled_run) {
        std::fprintf(stderr, "usage: brennix-ui-shots [--lang de|en] <folder>\n");
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[scaled_run ? 2 : 1]));
    if (!folder.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "brennix-ui-shots: cannot create %s\n", argv[1]);
        return 1;
    }
    if (scaled_run) {
        // The boxes too, in a folder of their own: their lines wrap by the
        // font's size.
        const QDir boxes(folder.filePath(QStringLiteral("x1_5")));
        const bool shot = shots::scaled_shots(folder, "x1_5");
        return shot && folder.mkpath(QStringLiteral("x1_5")) && shots::box_shots(boxes) ? 0 : 1;
    }

    core::QuietHost host;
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

    // The dialogs as the user meets them: opened, with a value being typed.
    core::AppState state;
    core::OperationState operation;
    state.image_buffer.create();
    buffer::ImageBuffer buffer(state, host, operation);
    buffer.clear_buffer();
    QWidget window;
    window.resize(400, 300);
    window.show();
    ui::RangeDialogWidget range(buffer, &window);
    struct RangeShot {
        buffer::RangeMode mode;
        const char* third;
        const char* name;
    };
    constexpr std::array range_shots{
        RangeShot{buffer::RangeMode::Fill, "ff", "dialog-fill.png"},
        RangeShot{buffer::RangeMode::Move, "8000", "dialog-move.png"},
        RangeShot{buffer::RangeMode::Copy, "10000", "dialog-copy.png"},
    };
    for (const auto& shot : range_shots) {
        range.open_mode(shot.mode);
        range.HexEdit1()->setText(QStringLiteral("1000"));
        range.HexEdit1()->ConvertText();
        range.HexEdit2()->setText(QStringLiteral("1FFF"));
        range.HexEdit2()->ConvertText();
        range.HexEdit3()->setText(QString::fromLatin1(shot.third));
        saved = save_window(range, folder, shot.name) && saved;
    }
    range.reject();

    ui::AddressDialogWidget address(buffer, host, &window);
    address.open_mode(buffer::AddressMode::Offset);
    address.HexEdit1()->setText(QStringLiteral("8000"));
    saved = save_window(address, folder, "dialog-offset.png") && saved;
    address.open_mode(buffer::AddressMode::GoTo);
    address.HexEdit1()->setText(QStringLiteral("1A2B3"));
    saved = save_window(address, folder, "dialog-goto.png") && saved;
    address.reject();

    // A folder with an image of each kind and a file of another, to show the filter at work.
    QTemporaryDir files_folder;
    for (const char* file : {"2764.BIN", "27c512.bin", "monitor.hex", "boot.s19", "notizen.txt"}) {
        QFile f(files_folder.filePath(QString::fromLatin1(file)));
        if (f.open(QIODevice::WriteOnly))
            f.write(QByteArray(0x2000, '\0'));
    }
    const core::FileDialogRequest load{.title = core::tr(files::load_title),
                                       .file_name = std::string(files::proposed_file_name),
                                       .filter = core::tr(files::binary_filter),
                                       .directory = files_folder.path().toStdString(),
                                       .prompt_create = true,
                                       .prompt_overwrite = false};
    const auto open_dialog = ui::build_file_dialog(load, ui::FileDialogKind::Open, &window);
    open_dialog->resize(720, 440);
    open_dialog->show();
    wait_for_listing(*open_dialog);
    saved = save_window(*open_dialog, folder, "dialog-file-load.png") && saved;
    open_dialog->hide();
    core::FileDialogRequest save_as = load;
    save_as.title = core::tr(files::save_title(files::SaveMode::SaveAs));
    const auto save_dialog = ui::build_file_dialog(save_as, ui::FileDialogKind::Save, &window);
    save_dialog->resize(720, 440);
    save_dialog->show();
    wait_for_listing(*save_dialog);
    saved = save_window(*save_dialog, folder, "dialog-file-save-as.png") && saved;
    large.hide();
    grid.hide();
    saved = main_window_shots(folder, language) && saved;
    saved = shots::sim_window_shots(folder) && saved;
    saved = shots::box_shots(folder) && saved;
    saved = shots::window_state_shots(folder, "x1") && saved;
    saved = shots::scaled_shots(folder, "x1") && saved;
    QProcess scaled;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("1.5"));
    scaled.setProcessEnvironment(env);
    scaled.setProcessChannelMode(QProcess::ForwardedChannels);
    scaled.start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--lang"), QString::fromLatin1(language_value.data()),
                  QStringLiteral("--scaled"), folder.absolutePath()});
    saved = scaled.waitForFinished(120000) && scaled.exitCode() == 0 && saved;
    return saved ? 0 : 1;
}
