#pragma once

#include <QDialog>

#include <array>
#include <cstdint>
#include <functional>

#include "buffer/ImageBuffer.h"
#include "ui/hexgrid/THexGrid.h"

class QLabel;
class QPushButton;

namespace brennix::ui {

class THexEdit;

// The modeless range dialog (fill, move, copy) over the image buffer's rules.
// The buffer's RangeDialog record is the truth; the widget shows it and feeds
// what the user types back into it.
class RangeDialogWidget : public QDialog {
    Q_OBJECT

public:
    explicit RangeDialogWidget(buffer::ImageBuffer& image, QWidget* parent = nullptr);

    // "Füllen ...", "Kopieren ...", "Verschieben ...": re-titled, fields
    // emptied, shown beside the window with the focus in the start field.
    void open_mode(buffer::RangeMode mode);
    // Shows the record again after something else changed it.
    void refresh();

    THexEdit* HexEdit1() const { return fields_[0]; }
    THexEdit* HexEdit2() const { return fields_[1]; }
    THexEdit* HexEdit3() const { return fields_[2]; }
    QLabel* Label1() const { return labels_[0]; }
    QLabel* Label2() const { return labels_[1]; }
    QLabel* Label3() const { return labels_[2]; }
    QPushButton* OKBtn() const { return ok_; }
    QPushButton* CancelBtn() const { return cancel_; }

public slots:
    void accept() override;
    void reject() override;

private:
    void back_to_window();

    buffer::ImageBuffer& image_;
    std::array<THexEdit*, 3> fields_{};
    std::array<QLabel*, 3> labels_{};
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

// The modeless address dialog: set the offset, or go to an address.
class AddressDialogWidget : public QDialog {
    Q_OBJECT

public:
    using GotoHandler = std::function<GotoResult(std::int32_t)>;

    // host: where the go-to's refusal is shown, the window's user host.
    AddressDialogWidget(buffer::ImageBuffer& image, core::UserHost& host,
                        QWidget* parent = nullptr);

    // "Offset ...", the click on the offset figure, "Gehe zu Adresse ...".
    void open_mode(buffer::AddressMode mode);
    void refresh();

    // Where the go-to mode's address goes: the window's grid. An address the
    // grid cannot go to is told to the user rather than passed over in silence.
    void set_goto_handler(GotoHandler handler) { goto_ = std::move(handler); }

    THexEdit* HexEdit1() const { return field_; }
    QLabel* Label1() const { return label_; }
    QPushButton* OKBtn() const { return ok_; }
    QPushButton* CancelBtn() const { return cancel_; }

public slots:
    void accept() override;
    void reject() override;

private:
    void back_to_window();

    buffer::ImageBuffer& image_;
    core::UserHost& host_;
    THexEdit* field_ = nullptr;
    QLabel* label_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
    GotoHandler goto_;
};

}  // namespace brennix::ui
