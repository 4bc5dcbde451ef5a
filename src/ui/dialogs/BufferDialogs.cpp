/*
 * Shows the image buffer's two dialog records as modeless Qt dialogs and hands OK and Cancel to
 * the buffer's rules. Data flows both ways: mirror writes each change of a field's text into the
 * record, and refresh copies the record back into the widgets. Opening changes the record through
 * image_ and then refreshes. On OK the dialog hides, lets the buffer judge the input, and comes
 * back if the record is still marked visible. An accepted address is also passed to the go-to
 * handler if there is one.
 */
#include "ui/dialogs/BufferDialogs.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/Translate.h"
#include "ui/QtText.h"
#include "ui/hexgrid/THexEdit.h"

namespace brennix::ui {

namespace {

inline constexpr std::string_view address_label = core::tr_mark("Hexwert :");
inline constexpr std::array<std::string_view, 2> range_labels{core::tr_mark("Von Hexadr. :"),
                                                              core::tr_mark("Bis Hexadr.  :")};

// Wide enough for its digits and no wider, so the field tells how many it takes.
void fit_to_digits(THexEdit& field)
{
    const QFontMetrics metrics(field.font());
    // At least two digits, so a limit of 0 or 1 still leaves a usable field. A limit of 5 gives
    // the width of "DDDDD" plus two average characters, the margins and 8 pixels.
    const int digits = std::max(field.maxlength(), 2);
    const QMargins margins = field.textMargins();
    field.setFixedWidth(metrics.horizontalAdvance(QString(digits, QLatin1Char('D')))
                        + 2 * metrics.averageCharWidth() + margins.left() + margins.right() + 8);
}

// "&OK" (default) and "A&bbrechen", right-aligned under the fields.
QHBoxLayout* button_row(QDialog& dialog, QPushButton*& ok, QPushButton*& cancel)
{
    ok = new QPushButton(q(core::tr("&OK")), &dialog);
    cancel = new QPushButton(q(core::tr("A&bbrechen")), &dialog);
    ok->setDefault(true);
    ok->setAutoDefault(true);
    // Without this, Cancel would become the default button while it has the focus, and Enter would
    // cancel.
    cancel->setAutoDefault(false);
    // The slot is virtual, so the click reaches the accept of the derived dialog, not just
    // QDialog's.
    QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    // Created without a parent; the caller's addLayout takes ownership.
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(ok);
    row->addWidget(cancel);
    return row;
}

// The field's typing goes straight into the record it mirrors.
void mirror(THexEdit& field, buffer::HexEntry& entry)
{
    // The lambda keeps a reference, so the entry must stay at the same address as long as the
    // field lives. textChanged also fires for setText, so changes made by the program reach the
    // record too.
    QObject::connect(&field, &QLineEdit::textChanged, &field,
                     [&entry](const QString& text) { entry.text = text.toStdString(); });
}

void show_beside_window(QDialog& dialog, QWidget& focus)
{
    dialog.show();
    dialog.raise();
    dialog.activateWindow();
    focus.setFocus(Qt::OtherFocusReason);
}

// Fixed to its contents, yet wide enough that a title bar can show the
// whole caption next to its buttons.
void fit_to_caption(QDialog& dialog)
{
    QFont title_font = dialog.font();
    title_font.setBold(true);
    // Measured in bold, as title bars often draw it. A caption 150 pixels wide asks for at least
    // 260, so contents of 200 are widened and contents of 300 keep their width.
    const int caption = QFontMetrics(title_font).horizontalAdvance(dialog.windowTitle()) + 110;
    const QSize contents = dialog.layout()->sizeHint();
    dialog.setFixedSize(std::max(contents.width(), caption), contents.height());
}

// F1 in a dialog opens the page of the menu entry that opened it.
int help_context(buffer::RangeMode mode)
{
    switch (mode) {
    case buffer::RangeMode::Fill: return 450;
    case buffer::RangeMode::Copy: return 460;
    case buffer::RangeMode::Move: return 470;
    }
    return 410;
}

int help_context(buffer::AddressMode mode)
{
    switch (mode) {
    case buffer::AddressMode::GoTo: return 500;
    case buffer::AddressMode::Offset: return 510;
    }
    return 410;
}

void activate_parent(QDialog& dialog)
{
    // A dialog without a parent has no window to bring forward, and nothing happens.
    if (QWidget* window = dialog.parentWidget()) {
        window->raise();
        window->activateWindow();
    }
}

}  // namespace

RangeDialogWidget::RangeDialogWidget(buffer::ImageBuffer& image, QWidget* parent)
    : QDialog(parent), image_(image)
{
    setModal(false);
    auto* grid = new QGridLayout;
    // The empty third column takes the spare width, which keeps the labels and fields together on
    // the left.
    grid->setColumnStretch(2, 1);
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        labels_[i] = new QLabel(this);
        labels_[i]->setTextFormat(Qt::PlainText);
        fields_[i] = new THexEdit(this);
        labels_[i]->setBuddy(fields_[i]);
        grid->addWidget(labels_[i], static_cast<int>(i), 0);
        grid->addWidget(fields_[i], static_cast<int>(i), 1, Qt::AlignLeft);
        mirror(*fields_[i], image_.range_dialog().fields[i]);
    }
    // Only the first two labels are fixed. The third depends on the mode and is set from the
    // record in refresh.
    for (std::size_t i = 0; i < range_labels.size(); ++i)
        labels_[i]->setText(q(core::tr(range_labels[i])));

    auto* box = new QVBoxLayout(this);
    box->addLayout(grid);
    box->addSpacing(8);
    box->addLayout(button_row(*this, ok_, cancel_));
    // Must come after the layout is installed, because fit_to_caption uses layout(), which is null
    // before that.
    refresh();
}

void RangeDialogWidget::refresh()
{
    // A copy: shortening a field cuts its text, which the mirror would write
    // back over the record's.
    const buffer::RangeDialog record = image_.range_dialog();
    setWindowTitle(QString::fromStdString(record.caption));
    labels_[2]->setText(QString::fromStdString(record.label3));
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        fields_[i]->setMaxlength(record.fields[i].max_length);
        fit_to_digits(*fields_[i]);
        fields_[i]->setText(QString::fromStdString(record.fields[i].text));
    }
    fit_to_caption(*this);
}

void RangeDialogWidget::open_mode(buffer::RangeMode mode)
{
    // The focus moves first: a field that gives it up converts its text,
    // which the opening then empties.
    setProperty("helpContext", help_context(mode));
    show_beside_window(*this, *fields_[0]);
    // This updates the record only; the refresh after it brings the new caption, third label and
    // field texts to the widgets.
    image_.open_range_dialog(mode);
    refresh();
}

void RangeDialogWidget::accept()
{
    // Hidden before the buffer's rules run, so that their warning stands
    // alone in front of the window and every field has converted its text.
    hide();
    image_.range_dialog_ok();
    refresh();
    // The record's visible flag is the only sign of the outcome here: still set, the dialog
    // returns with the record's texts for another try.
    if (image_.range_dialog().visible) {
        show();
        return;
    }
    // The dialog is already hidden, so only the result is set. QDialog::accept is not called, and
    // the accepted and finished signals are not emitted.
    setResult(QDialog::Accepted);
    back_to_window();
}

void RangeDialogWidget::reject()
{
    // Escape and the title bar's close button also end here through QDialog, so the record is
    // cancelled along with the widget.
    image_.range_dialog_cancel();
    QDialog::reject();
    back_to_window();
}

void RangeDialogWidget::back_to_window() { activate_parent(*this); }

AddressDialogWidget::AddressDialogWidget(buffer::ImageBuffer& image, core::UserHost& host,
                                         QWidget* parent)
    : QDialog(parent), image_(image), host_(host)
{
    setModal(false);
    label_ = new QLabel(q(core::tr(address_label)), this);
    field_ = new THexEdit(this);
    label_->setBuddy(field_);
    mirror(*field_, image_.address_dialog().field);

    auto* row = new QHBoxLayout;
    row->addWidget(label_);
    row->addWidget(field_);
    row->addStretch(1);
    auto* box = new QVBoxLayout(this);
    box->addLayout(row);
    box->addSpacing(8);
    box->addLayout(button_row(*this, ok_, cancel_));
    refresh();
}

void AddressDialogWidget::refresh()
{
    // A copy, as in the range dialog. Suppose the record holds "20", the field still shows "1F000"
    // and the new limit is 4: setMaxlength cuts the field to "1F00" and the mirror puts that in
    // the record, but the copy still has "20".
    const buffer::AddressDialog record = image_.address_dialog();
    setWindowTitle(QString::fromStdString(record.caption));
    field_->setMaxlength(record.field.max_length);
    fit_to_digits(*field_);
    field_->setText(QString::fromStdString(record.field.text));
    fit_to_caption(*this);
}

void AddressDialogWidget::open_mode(buffer::AddressMode mode)
{
    setProperty("helpContext", help_context(mode));
    // The record is opened and shown in the field first, so the window appears with its new
    // caption and size.
    image_.open_address_dialog(mode);
    refresh();
    show_beside_window(*this, *field_);
}

void AddressDialogWidget::accept()
{
    // Hidden first so that a warning from the buffer does not share the screen with the dialog.
    hide();
    const std::optional<std::int32_t> address = image_.address_dialog_ok();
    refresh();
    if (image_.address_dialog().visible) {
        show();
        return;
    }
    setResult(QDialog::Accepted);
    back_to_window();
    // Without an address or a handler there is nowhere to go, and the dialog simply closes.
    if (!address || !goto_)
        return;
    // The jump runs after the dialog has closed and the window is in front again. Only an address
    // outside the image is reported, and the dialog does not reopen for it.
    switch (goto_(*address)) {
    case GotoResult::Moved:
    case GotoResult::AlreadyThere:
    case GotoResult::NoStream: return;
    case GotoResult::OutsideImage:
        host_.message_box(core::BoxKind::Warning, core::tr(buffer::out_of_range_text),
                          core::Buttons::Ok);
        return;
    }
}

void AddressDialogWidget::reject()
{
    image_.address_dialog_cancel();
    QDialog::reject();
    back_to_window();
}

void AddressDialogWidget::back_to_window() { activate_parent(*this); }

}  // namespace brennix::ui
