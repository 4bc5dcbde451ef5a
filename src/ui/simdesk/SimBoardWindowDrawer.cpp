/*
 * Builds the chip drawer and the faults page and carries out their commands. A command that
 * changes something first asks whether an operation is running, then acts on the desk and ends in
 * chip_changed, which writes the chip back if its contents changed and refreshes the window.
 * refresh_chip in turn compares the desk's change counter with the one last shown and rebuilds the
 * section only on a difference. Saving stands apart: it only reads the chip and needs neither the
 * idle check nor the refresh.
 */
#include "ui/simdesk/SimBoardWindow.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <exception>
#include <string>
#include <vector>

#include "devices/DeviceTable.h"
#include "files/BinaryFile.h"
#include "files/ImageFile.h"
#include "core/Translate.h"
#include "ui/QtText.h"
#include "ui/simdesk/BoardTexts.h"
#include "ui/simdesk/SocketDrawing.h"

// The chip drawer (which chip lies in the socket, its contents, the UV lamp)
// and the faults page.

namespace brennix::ui {

QWidget* SimBoardWindow::build_drawer()
{
    auto* box = new QGroupBox(q(core::tr("Baustein im Sockel")), this);
    auto* grid = new QGridLayout(box);
    chip_choice_ = new QComboBox(box);
    chip_choice_->setObjectName(QStringLiteral("SimChipChoice"));
    chip_choice_->addItem(q(core::tr("Sockel leer")));
    // Added in table order from row 1, so that an entry's index is its device row and 0 is the
    // empty socket. choose_row and refresh_chip rely on this; a sorted or filtered list would put
    // in the wrong chip.
    for (std::uint8_t row = 1; row <= devices::type_count; ++row)
        chip_choice_->addItem(q(devices::device_table[row].name));
    // activated comes only from a choice by the user. When refresh_chip sets the index itself,
    // choose_row does not run again.
    connect(chip_choice_, &QComboBox::activated, this,
            [this](int index) { choose_row(static_cast<std::uint8_t>(index)); });
    grid->addWidget(chip_choice_, 0, 0, 1, 3);

    chip_label_ = new QLabel(box);
    chip_label_->setObjectName(QStringLiteral("SimChipState"));
    chip_label_->setTextFormat(Qt::PlainText);
    chip_label_->setWordWrap(true);
    grid->addWidget(chip_label_, 1, 0, 1, 3);

    load_button_ = new QPushButton(q(core::tr("Inhalt &laden ...")), box);
    load_button_->setObjectName(QStringLiteral("SimLoadChip"));
    connect(load_button_, &QPushButton::clicked, this, &SimBoardWindow::load_contents);
    save_button_ = new QPushButton(q(core::tr("Inhalt &speichern ...")), box);
    save_button_->setObjectName(QStringLiteral("SimSaveChip"));
    connect(save_button_, &QPushButton::clicked, this, &SimBoardWindow::save_contents);
    erase_button_ = new QPushButton(q(core::tr("&UV-Löschen")), box);
    erase_button_->setObjectName(QStringLiteral("SimUvErase"));
    erase_button_->setToolTip(q(core::tr("Der UV-EPROM unter die Löschlampe: alle Bytes FF")));
    connect(erase_button_, &QPushButton::clicked, this, &SimBoardWindow::uv_erase);
    grid->addWidget(load_button_, 2, 0);
    grid->addWidget(save_button_, 2, 1);
    grid->addWidget(erase_button_, 2, 2);

    weak_label_ = new QLabel(box);
    weak_label_->setTextFormat(Qt::PlainText);
    grid->addWidget(weak_label_, 3, 0, 1, 3);
    weak_list_ = new QListWidget(box);
    weak_list_->setObjectName(QStringLiteral("SimWeakCells"));
    // Lets Qt measure one entry instead of each; the list may hold up to weak_cells_shown of them.
    weak_list_->setUniformItemSizes(true);
    weak_list_->setMaximumHeight(90);
    grid->addWidget(weak_list_, 4, 0, 1, 3);
    return box;
}

QWidget* SimBoardWindow::build_faults()
{
    auto* box = new QGroupBox(q(core::tr("Fehler")), this);
    // Kept so that refresh_controls can lock the whole page with one call while an operation runs.
    faults_box_ = box;
    auto* column = new QVBoxLayout(box);
    status_group_ = new QButtonGroup(box);
    constexpr std::array<std::pair<sim::StatusLine, const char*>, 3> lines{{
        {sim::StatusLine::connected, core::tr_mark("Brenner angeschlossen")},
        {sim::StatusLine::stuck_low, core::tr_mark("Kein Brenner: Statusleitung fest low")},
        {sim::StatusLine::stuck_high, core::tr_mark("Kein Brenner: Statusleitung fest high")},
    }};
    for (const auto& [line, caption] : lines) {
        auto* radio = new QRadioButton(q(core::tr(caption)), box);
        radio->setObjectName(QStringLiteral("SimStatus%1").arg(static_cast<int>(line)));
        // The enum's value serves as the button's id, is turned back into the enum on a click, and
        // is used by refresh_controls to find the button to check.
        status_group_->addButton(radio, static_cast<int>(line));
        column->addWidget(radio);
    }
    connect(status_group_, &QButtonGroup::idClicked, this,
            [this](int id) { set_status_line(static_cast<sim::StatusLine>(id)); });
    // Creates one fault box and connects it. A click on any of them sends the state of all three,
    // because set_chip_faults takes the faults as a whole and a single flag would clear the
    // others. The pointers are read at the click and not here, when the later boxes do not exist
    // yet.
    auto check = [&](const char* name, const char* caption, const char* tip) {
        auto* c = new QCheckBox(q(core::tr(caption)), box);
        c->setObjectName(QString::fromLatin1(name));
        c->setToolTip(q(core::tr(tip)));
        column->addWidget(c);
        connect(c, &QCheckBox::clicked, this, [this] {
            set_chip_faults({.weak_cells = weak_box_->isChecked(),
                             .erase_hangs = hang_box_->isChecked(),
                             .a9_decode = a9_box_->isChecked()});
        });
        return c;
    };
    weak_box_ = check("SimWeakFault", core::tr_mark("Schwache Zellen (UV-EPROM)"),
                      core::tr_mark("Einige Zellen nehmen keinen Programmierimpuls an."));
    hang_box_ = check("SimEraseFault", core::tr_mark("29xx-Löschen endet nie"),
                      core::tr_mark("Das Löschen des Flash-Bausteins bleibt für immer beschäftigt."));
    a9_box_ = check("SimA9Fault", core::tr_mark("29xx-Befehle nur über A0-A9"),
                    core::tr_mark("Der Flash-Baustein vergleicht für seine Befehle nur A0 bis A9, "
                                  "die der Adresszähler treibt."));
    column->addStretch(1);
    return box;
}

void SimBoardWindow::refresh_chip()
{
    const sim::Chip* chip = desk_.chip();
    const bool damaged = chip != nullptr && chip->damaged();
    // Damage is compared on its own, since a running operation can damage the chip without the
    // desk counting a change. At the first call desk_shown_ is empty and equals no count, so the
    // section is filled.
    if (desk_shown_ == desk_.changes() && damaged_shown_ == damaged)
        return;
    // Has to be worked out before desk_shown_ is overwritten. It tells a change made at the desk
    // from mere damage, which needs a new label but not a new list.
    const bool new_chip = desk_shown_ != desk_.changes();
    desk_shown_ = desk_.changes();
    damaged_shown_ = damaged;
    if (chip_choice_->currentIndex() != desk_.socket_row())
        chip_choice_->setCurrentIndex(desk_.socket_row());
    if (chip == nullptr) {
        chip_label_->setText(q(core::tr("Kein Baustein im Sockel.")));
    } else {
        // The three values go in with one call, so a percent sign in the part's name is not taken
        // for a place. A UV-EPROM of 32768 bytes reads as its part name followed by ", UV-EPROM,
        // 32 kB: ".
        QString text = QStringLiteral("%1, %2, %3: ")
                           .arg(q(chip->part()), family_text(chip->family()),
                                size_text(chip->contents().size()));
        text += damaged ? q(core::tr("beschädigt, liest unzuverlässig.")) : q(core::tr("unversehrt."));
        chip_label_->setText(text);
    }
    // The label shows plain text (a part name is never markup): a damaged
    // chip is told in red.
    chip_label_->setStyleSheet(damaged ? QStringLiteral("QLabel { color: #B00000; font-weight: bold; }")
                                       : QString());
    if (!new_chip)
        return;
    weak_list_->clear();
    // At most weak_cells_shown entries are asked for, while count tells how many there are
    // altogether. With 300 weak addresses and 256 listed, the label names both figures; with 12 it
    // names only the 12.
    const auto cells = desk_.weak_cells(weak_cells_shown);
    for (const WeakCell& c : cells.first)
        weak_list_->addItem(address_text(c.address) + QStringLiteral("   ") + bits_text(c.bits));
    // The fault concerns UV-EPROMs only, so the label says "none" for another family even with the
    // box checked.
    if (!desk_.chip_faults().weak_cells || chip == nullptr ||
        chip->family() != sim::ChipFamily::uv_eprom) {
        weak_label_->setText(q(core::tr("Schwache Zellen: keine")));
    } else {
        const std::size_t n = cells.count;
        weak_label_->setText(n > cells.first.size()
                                 ? q(core::tr("Schwache Zellen an {1} Adressen (die ersten {2}):",
                                              {std::to_string(n), std::to_string(cells.first.size())}))
                                 : q(core::tr("Schwache Zellen an {1} Adressen:", {std::to_string(n)})));
    }
}

void SimBoardWindow::chip_changed(bool contents_changed)
{
    // Written back only for new contents; another chip, status line or fault passes false and
    // leaves the file alone here.
    if (contents_changed)
        persist_simulated_chip(world_, host_);
    // Makes refresh_controls go past its early return. Its test covers neither the presence of a
    // chip nor the status line, so without this the load and save buttons and the radio buttons
    // could keep an old state.
    idle_shown_.reset();
    refresh();
}

void SimBoardWindow::choose_row(std::uint8_t row)
{
    // The list is locked during an operation, but this can also be called directly, so the check
    // is made here too.
    if (idle())
        desk_.put_in(row);
    chip_changed(false);
}

void SimBoardWindow::load_contents()
{
    const sim::Chip* chip = desk_.chip();
    if (!idle() || chip == nullptr)
        return;
    const core::FileDialogRequest request{
        .title = core::tr("Inhalt des Bausteins laden"),
        .file_name = std::string(files::proposed_file_name),
        .filter = std::string(files::binary_filter),
        .directory = {},
        .prompt_create = false,
        .prompt_overwrite = false};
    const auto path = host_.open_file_dialog(request);
    // No path means that no file was chosen, and the chip stays as it is.
    if (!path)
        return;
    try {
        const files::ImageFile file = files::ImageFile::read(*path);
        // As large as the chip and filled with FF, the value of an erased cell, so that a shorter
        // file leaves the rest erased: 8192 bytes in a chip of 32768 leave 24576 at FF.
        std::vector<std::uint8_t> bytes(chip->contents().size(), 0xFF);
        file.place(bytes, {.offset = 0, .base = std::nullopt, .window = bytes.size()});
        // Comes after reading and placing, so that a file that fails in either leaves the chip's
        // contents untouched; the error is shown and the refresh is skipped.
        desk_.load(bytes);
    } catch (const std::exception& e) {
        host_.message_box(core::BoxKind::Error, e.what(), core::Buttons::Ok);
        return;
    }
    chip_changed(true);
}

void SimBoardWindow::save_contents()
{
    const sim::Chip* chip = desk_.chip();
    if (chip == nullptr)
        return;
    const core::FileDialogRequest request{
        .title = core::tr("Inhalt des Bausteins speichern"),
        .file_name = std::string(chip->part()) + ".BIN",
        .filter = std::string(files::binary_filter),
        .directory = {},
        .prompt_create = false,
        .prompt_overwrite = true};
    const auto path = host_.save_file_dialog(request);
    if (!path)
        return;
    try {
        files::save_image_file(*path, std::nullopt, chip->contents());
    } catch (const std::exception& e) {
        // A failed save has changed nothing on the board, so the message is all that is needed.
        host_.message_box(core::BoxKind::Error, e.what(), core::Buttons::Ok);
    }
}

void SimBoardWindow::uv_erase()
{
    // The same two conditions that enable the button in refresh_controls, checked again for a
    // direct call.
    if (!idle() || !desk_.uv_erasable())
        return;
    desk_.uv_erase();
    chip_changed(true);
}

void SimBoardWindow::set_chip_faults(const ChipFaults& faults)
{
    // A click that comes during an operation is not applied; the refresh that follows sets the
    // boxes back to the faults the desk holds.
    if (idle())
        desk_.set_chip_faults(faults);
    chip_changed(false);
}

}  // namespace brennix::ui
