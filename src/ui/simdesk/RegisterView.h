#pragma once

#include <QFont>
#include <QStaticText>
#include <QWidget>

#include <array>
#include <cstdint>

namespace brennix::ui {

// The indicator LED of the board: lit red or dark.
class LedLamp : public QWidget {
    Q_OBJECT

public:
    explicit LedLamp(QWidget* parent = nullptr);
    void set_lit(bool lit);
    bool lit() const { return lit_; }
    QSize sizeHint() const override { return {22, 22}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool lit_ = false;
};

// The outputs of the three shift registers, bit by bit with their line
// names, the low-address counter and the data lines.
class RegisterView : public QWidget {
    Q_OBJECT

public:
    struct Levels {
        std::uint8_t ic2 = 0, ic4 = 0, ic5 = 0;
        std::uint16_t counter = 0;
        std::uint8_t data_lines = 0xFF;
        bool drive = false;
        friend bool operator==(const Levels&, const Levels&) = default;
    };

    explicit RegisterView(QWidget* parent = nullptr);
    void set_levels(const Levels& levels);
    const Levels& levels() const { return levels_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    int row_height() const;
    void prepare_texts();

    Levels levels_;
    // The cells' and rows' fixed captions, laid out once: a refresh during
    // an operation repaints them many times.
    std::array<std::array<QStaticText, 16>, 3> cell_texts_;
    std::array<QStaticText, 3> role_texts_;
    QFont small_;
};

}  // namespace brennix::ui
