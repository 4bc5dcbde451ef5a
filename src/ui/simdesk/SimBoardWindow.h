#pragma once

#include <QTimer>
#include <QWidget>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

#include "core/OperationState.h"
#include "core/UserHost.h"
#include "setup/Options.h"
#include "setup/PortWorld.h"
#include "ui/simdesk/RegisterView.h"
#include "ui/simdesk/SimDesk.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class QRadioButton;
class QTreeWidget;

namespace brennix::ui {

class SocketDrawing;

// "Simulierter Brenner": the simulated board as if it lay on the desk. The
// socket with every pin's level, the programming voltage and where it goes,
// the LED, the registers and the counter; the chip drawer; the faults; what
// the board suffered and its last programming pulses. It only looks at the
// board through its inspection functions and handles it as a person would,
// so it changes nothing an operation does. It brings itself up to date at
// most every refresh_interval while something runs (a timer, which fires
// only where an operation lets the window run), after every command, and
// when the program holds the lines still for a sleep a person could see.
class SimBoardWindow : public QWidget {
    Q_OBJECT

public:
    static constexpr int refresh_interval_ms = 150;
    // A sleep at least this long shows on the window as it starts.
    static constexpr std::uint32_t visible_sleep_ms = 100;
    static constexpr std::size_t pulses_shown = 24;
    static constexpr std::size_t events_listed = 500;
    static constexpr std::size_t weak_cells_shown = 256;

    SimBoardWindow(setup::PortWorld& world, const setup::PortOptions& options,
                   core::UserHost& host, const core::OperationState& operation,
                   QWidget* parent = nullptr);

    SimDesk& desk() { return desk_; }
    // Everything shown brought up to the board's state now.
    void refresh();
    // Only the controls that change the board, chip and faults: enabled
    // while nothing runs. Cheap enough for every message point of an operation.
    void refresh_controls();

    SocketDrawing& socket() { return *socket_; }
    LedLamp& led() { return *led_; }
    RegisterView& registers() { return *registers_; }
    QLabel& vpp_label() { return *vpp_label_; }
    QLabel& chip_label() { return *chip_label_; }
    QComboBox& chip_choice() { return *chip_choice_; }
    QTreeWidget& events() { return *events_; }
    QTreeWidget& pulses() { return *pulses_; }
    QListWidget& weak_cells() { return *weak_list_; }

    // The drawer's and the faults' commands, as their buttons run them.
    void choose_row(std::uint8_t row);
    void load_contents();
    void save_contents();
    void uv_erase();
    void set_status_line(sim::StatusLine line);
    void set_chip_faults(const ChipFaults& faults);
    void clear_log();

    // The hardware test's step shown now (1 to 21), or none (0 or less):
    // the pins its text asks to measure are marked with their level.
    void show_wizard_step(int step);
    int wizard_step() const { return wizard_step_; }
    QLabel& wizard_label() { return *wizard_label_; }

    // What Escape does here: a user watching this window stops the running
    // operation as from the hex grid.
    void set_escape_handler(std::function<void()> handler) { escape_ = std::move(handler); }

signals:
    // After each refresh, with everything shown as the board was then.
    void refreshed();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void build_layout();
    void fit_to_screen();
    QWidget* build_board_side();
    QWidget* build_drawer();
    QWidget* build_faults();
    QWidget* build_logs();
    bool idle() const { return operation_.is_idle(); }
    void refresh_chip();
    void refresh_events();
    void refresh_pulses();
    void refresh_wizard();
    void chip_changed(bool contents_changed);

    setup::PortWorld& world_;
    sim::Board& board_;
    core::UserHost& host_;
    const core::OperationState& operation_;
    SimDesk desk_;
    QTimer timer_;
    std::function<void()> escape_;

    SocketDrawing* socket_ = nullptr;
    LedLamp* led_ = nullptr;
    RegisterView* registers_ = nullptr;
    QLabel* vpp_label_ = nullptr;
    QLabel* wizard_label_ = nullptr;
    int wizard_step_ = 0;
    QComboBox* chip_choice_ = nullptr;
    QLabel* chip_label_ = nullptr;
    QPushButton* load_button_ = nullptr;
    QPushButton* save_button_ = nullptr;
    QPushButton* erase_button_ = nullptr;
    QLabel* weak_label_ = nullptr;
    QListWidget* weak_list_ = nullptr;
    QButtonGroup* status_group_ = nullptr;
    QCheckBox* weak_box_ = nullptr;
    QCheckBox* hang_box_ = nullptr;
    QCheckBox* a9_box_ = nullptr;
    QWidget* faults_box_ = nullptr;
    QTreeWidget* events_ = nullptr;
    QTreeWidget* pulses_ = nullptr;

    // What the lists and the chip section last showed, so that a refresh
    // that finds nothing new costs next to nothing.
    std::size_t events_shown_ = 0;
    std::size_t pulses_seen_ = 0;
    std::optional<std::uint64_t> desk_shown_;
    std::optional<bool> damaged_shown_;
    std::optional<ChipFaults> faults_shown_;
    std::optional<bool> idle_shown_;
};

// The simulated chip back into its file, where --sim-persist asks for it; a
// failure is said in a box.
void persist_simulated_chip(setup::PortWorld& world, core::UserHost& host);

}  // namespace brennix::ui
