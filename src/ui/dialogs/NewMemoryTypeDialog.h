#pragma once

#include <QButtonGroup>
#include <QDialog>
#include <QGroupBox>
#include <QStringList>

#include <vector>

#include "core/UserHost.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QTabWidget;

namespace brennix::ui {

// A group of radio buttons in columns, of which at most one is chosen; at
// first none is.
class RadioGroup : public QGroupBox {
public:
    RadioGroup(const QString& caption, const QStringList& items, int columns,
               QWidget* parent = nullptr);

    int item_index() const;          // -1: nothing chosen
    void set_item_index(int index);  // -1: clears the choice
    QRadioButton* button(int index) const;
    QButtonGroup& group() { return group_; }

private:
    QButtonGroup group_;
    std::vector<QRadioButton*> buttons_;
};

// "Neuer Speichertyp": a form for describing a chip the device table does
// not hold. It only helps to fill in consistent pin numbers; nothing entered
// is stored or reaches any other part of the program.
class NewMemoryTypeDialog : public QDialog {
    Q_OBJECT

public:
    explicit NewMemoryTypeDialog(core::UserHost& host, QWidget* parent = nullptr);

    // "Neue Epromtypen": shown beside the main window, not modal.
    void open_dialog();

    // The user picked a memory kind.
    void SpeichertypClick();
    // The pin count changed, by typing or from the list.
    void MAXPINChange();

    // "OK": hidden, nothing stored.
    void accept() override;
    // "Abbrechen" and Escape: the kind cleared and the groups disabled, the
    // typed texts kept.
    void reject() override;

    QTabWidget* pages() const { return pages_; }
    RadioGroup* Speichertyp() const { return speichertyp_; }
    RadioGroup* GRPBMEGA() const { return mega_; }
    RadioGroup* GRPBPPG() const { return vpp_; }
    RadioGroup* GRPBERASE() const { return erase_; }
    QComboBox* MAXPIN() const { return maxpin_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QWidget* build_types_page();
    QWidget* build_signal_page(int page, bool with_positions);
    QComboBox* combo(const char* name, const QStringList& items, QWidget* parent);

    core::UserHost& host_;
    QTabWidget* pages_ = nullptr;
    RadioGroup* speichertyp_ = nullptr;
    QGroupBox* allg_ = nullptr;
    QLineEdit* typname_ = nullptr;
    QComboBox* xbyte_ = nullptr;
    RadioGroup* serial_ = nullptr;
    RadioGroup* mega_ = nullptr;
    QGroupBox* pins_ = nullptr;
    QComboBox* maxpin_ = nullptr;
    QComboBox* vccpin_ = nullptr;
    QComboBox* gndpin_ = nullptr;
    QGroupBox* control_ = nullptr;
    QComboBox* nceoe_ = nullptr;
    QComboBox* noe_ = nullptr;
    QComboBox* nwe_ = nullptr;
    QLabel* lwe_ = nullptr;
    QComboBox* npgm_ = nullptr;
    RadioGroup* vpp_ = nullptr;
    RadioGroup* erase_ = nullptr;
    bool placed_ = false;
};

}  // namespace brennix::ui
