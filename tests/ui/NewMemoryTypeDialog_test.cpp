/*
 * Opens the memory type dialog in a test window and checks its captions, start state and reactions
 * to input. Each test builds a fresh TypeWorld, whose constructor runs the window command, and
 * then reaches the controls by object name. A kind is chosen by a real mouse click, which enables
 * the groups and empties the fields, so a test has to choose the kind before it fills anything in.
 * Pin counts go in as keystrokes, and the dependent boxes are read back as text. Messages the
 * dialog raises collect in the world's boxes list, which is compared or cleared between steps.
 */
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>

#include "WindowWorld.h"
#include "ui/dialogs/NewMemoryTypeDialog.h"

namespace brennix::ui::test {
namespace {

QStringList items_of(const QComboBox* c)
{
    QStringList list;
    for (int i = 0; i < c->count(); ++i)
        list << c->itemText(i);
    return list;
}

// Walks the buttons by index until button(i) gives null, so it relies on the group returning null
// just past its last button.
QStringList captions_of(const RadioGroup* g)
{
    QStringList list;
    for (int i = 0; g->button(i) != nullptr; ++i)
        list << g->button(i)->text();
    return list;
}

// Both ends are included: numbers(1, 32) gives "1" to "32". With a larger step, last appears only
// if the steps land on it.
QStringList numbers(int first, int last, int step = 1)
{
    QStringList list;
    for (int n = first; n <= last; n += step)
        list << QString::number(n);
    return list;
}

// The dialog as "Neue Epromtypen" opens it, straight through the command:
// the menu entry itself stays grey.
struct TypeWorld : WindowWorld {
    // The base class is constructed first, so window is usable here. The reference is bound before
    // the command runs, so the dialog object has to exist while it is still closed.
    TypeWorld() : dialog(*window->new_memory_type_dialog())
    {
        window->run(Command::NewMemoryTypes);
    }
    // A wrong name or widget type is reported with the name, but the check does not stop the test:
    // the null pointer is still returned to the caller.
    template <class T>
    T* get(const char* name) const
    {
        T* w = dialog.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    QComboBox* box(const char* name) const { return get<QComboBox>(name); }
    RadioGroup* group(const char* name) const { return get<RadioGroup>(name); }
    std::string text(const char* name) const { return box(name)->currentText().toStdString(); }
    // isEnabled also reports false when a parent is grey, so this is the state a user meets, not
    // the control's own setting.
    bool enabled(const char* name) const { return get<QWidget>(name)->isEnabled(); }
    void kind(int index) { QTest::mouseClick(group("Speichertyp")->button(index), Qt::LeftButton); }
    // What a user does: everything in the field replaced by typing.
    void type_pins(const char* text)
    {
        // With the old text selected, the first key replaces it. "28" therefore arrives as more
        // than one change, and the checks see the state after the last key.
        QLineEdit* edit = box("MAXPIN")->lineEdit();
        edit->selectAll();
        QTest::keyClicks(edit, QString::fromUtf8(text));
    }
    // Sets the text in one go and also works on a grey box, which the pin table needs for NWE
    // under EPROM.
    void fill(const char* name, const char* text)
    {
        box(name)->setEditText(QString::fromLatin1(text));
    }

    NewMemoryTypeDialog& dialog;
};

// The combo boxes that are filled and read as free text. XByte is not among them and is checked
// separately.
const char* const pin_fields[] = {"NCEOE", "NOE", "NWE", "NPGM", "MAXPIN", "VCCPIN", "GNDPIN"};

}  // namespace

TEST(NewMemoryTypeDialog, OpensBesideTheWindowWithItsPagesAndControls)
{
    TypeWorld w;
    // The entry is grey although the dialog is open, so running the command does not depend on the
    // action being enabled.
    EXPECT_FALSE(w.window->action("NeueEpromtypen1")->isEnabled());
    EXPECT_TRUE(w.dialog.isVisible());
    EXPECT_FALSE(w.dialog.isModal());
    EXPECT_EQ(w.dialog.windowTitle().toStdString(), "Neuer Speichertyp");
    EXPECT_EQ(w.dialog.size(), QSize(521, 349));
    QStringList tabs;
    for (int i = 0; i < w.dialog.pages()->count(); ++i)
        tabs << w.dialog.pages()->tabText(i);
    EXPECT_EQ(tabs, (QStringList{"Typen", "READ", "VERIFY", "STANDBY", "WRITE", "VERIFY-WRITE"}));
    EXPECT_EQ(w.dialog.pages()->currentIndex(), 1) << "READ comes first";
    EXPECT_EQ(w.get<QPushButton>("OKBtn")->text(), "OK");
    EXPECT_TRUE(w.get<QPushButton>("OKBtn")->isDefault());
    EXPECT_EQ(w.get<QPushButton>("CancelBtn")->text(), "Abbrechen");

    struct Group {
        const char* name;
        const char* caption;
        QStringList items;
        // Index into items, or -1 when no button is chosen. For the JA/NEIN groups, 1 means
        // "NEIN".
        int chosen;
        bool enabled;
    };
    const QStringList volts{"5,00 V", "12,5 V", "15,0 V", "21,0 V", "25,0 V"};
    const std::vector<Group> groups{
        {"Speichertyp", " Speichertyp ", {"EPROM", "EEPROM", "EEPROM-Seriel"}, -1, true},
        {"RadioGroup4", " Seriel - ADAPTER ", {"JA", "NEIN"}, 1, false},
        {"GRPBMEGA", " MEGA - ADAPTER ", {"JA", "NEIN"}, 1, false},
        {"GRPBPPG", " Vpp ", volts, -1, false},
        {"GRPBERASE", " Löschspannung ", volts, -1, false},
    };
    for (const Group& g : groups) {
        SCOPED_TRACE(g.name);
        EXPECT_EQ(w.group(g.name)->title().toStdString(), g.caption);
        EXPECT_EQ(captions_of(w.group(g.name)), g.items);
        EXPECT_EQ(w.group(g.name)->item_index(), g.chosen);
        EXPECT_EQ(w.group(g.name)->isEnabled(), g.enabled);
    }
    for (const auto& [name, caption] : std::vector<std::pair<const char*, const char*>>{
             {"GRPBALLG", " Allgemeine Daten über den Speichertyp "},
             {"GRPBPINS", " PIN-Anzahl "},
             {"GRPBCEOEPGM", " Chip-Select, usw. .. "}}) {
        EXPECT_EQ(w.get<QGroupBox>(name)->title().toStdString(), caption);
        EXPECT_FALSE(w.get<QGroupBox>(name)->isEnabled()) << name;
    }

    EXPECT_EQ(w.get<QLineEdit>("Typname")->text(), "Kein Name");
    // Items are compared character for character, including the two blanks that end "1MEG-Byte  ".
    EXPECT_EQ(items_of(w.box("XByte")),
              (QStringList{"Keine", "128 Byte", "256 Byte", "512 Byte", "1 k-Byte", "2 k-Byte",
                           "4 k-Byte", "8 k-Byte", "16 k-Byte", "32 k-Byte", "64 k-Byte",
                           "128 k-Byte", "256 k-Byte", "512 k-Byte", "1MEG-Byte  "}));
    // The list goes up in twos as far as 28 and then jumps to 32. A count of 30 can only be typed,
    // and the pin count test does so.
    EXPECT_EQ(items_of(w.box("MAXPIN")),
              (QStringList{"4", "6", "8", "10", "12", "14", "16", "18", "20", "22", "24", "26",
                           "28", "32"}));
    EXPECT_EQ(items_of(w.box("VCCPIN")), numbers(1, 32));
    EXPECT_EQ(items_of(w.box("GNDPIN")), numbers(1, 32));
    // "NC" comes first, so in these boxes the index equals the pin number: index 14 is pin 14.
    for (const char* name : {"NCEOE", "NOE", "NWE", "NPGM"})
        EXPECT_EQ(items_of(w.box(name)), QStringList{"NC"} + numbers(1, 32)) << name;
    EXPECT_EQ(w.text("XByte"), "");
    for (const char* name : pin_fields)
        EXPECT_EQ(w.text(name), "") << name;
    // The group around it is grey, so isEnabled would be false either way. isEnabledTo leaves the
    // group out and shows that NWE is grey by itself.
    EXPECT_FALSE(w.box("NWE")->isEnabledTo(w.get<QGroupBox>("GRPBCEOEPGM")));
    EXPECT_FALSE(w.get<QLabel>("LWE")->isEnabledTo(w.get<QGroupBox>("GRPBCEOEPGM")));
    EXPECT_EQ(w.get<QLabel>("LWE")->text(), "/WE");

    // The cycle pages: a grid of control positions on READ and VERIFY, a
    // grey " Vpp " on the other three.
    EXPECT_EQ(w.dialog.pages()->widget(1)->findChildren<QCheckBox*>().size(), 15);
    EXPECT_EQ(w.dialog.pages()->widget(2)->findChildren<QCheckBox*>().size(), 15);
    for (int page = 3; page <= 5; ++page) {
        const auto vpp = w.dialog.pages()->widget(page)->findChildren<RadioGroup*>();
        // Stops the test unless there is exactly one group, because vpp[0] is read next.
        ASSERT_EQ(vpp.size(), 1) << page;
        EXPECT_EQ(captions_of(vpp[0]), volts);
        EXPECT_FALSE(vpp[0]->isEnabled());
    }
}

TEST(NewMemoryTypeDialog, ChoosingAKindEnablesTheGroupsAndEmptiesTheFields)
{
    TypeWorld w;
    w.kind(0);  // EPROM
    for (const char* name : {"GRPBMEGA", "GRPBALLG", "GRPBPINS", "GRPBCEOEPGM", "GRPBPPG"})
        EXPECT_TRUE(w.enabled(name)) << name;
    // Choosing EPROM does not wake everything: the serial adapter, the write enable pin and the
    // erase voltage stay grey.
    EXPECT_FALSE(w.enabled("RadioGroup4"));
    EXPECT_FALSE(w.enabled("NWE"));
    EXPECT_FALSE(w.enabled("LWE"));
    EXPECT_FALSE(w.enabled("GRPBERASE"));
    EXPECT_EQ(w.get<QLineEdit>("Typname")->text(), "") << "emptied by the choice";

    // Put something into the fields first, otherwise the emptying by the next choice could not be
    // seen. XByte index 7 is "8 k-Byte".
    w.group("GRPBPPG")->set_item_index(2);
    w.get<QLineEdit>("Typname")->setText("27C64");
    w.box("XByte")->setCurrentIndex(7);
    for (const char* name : pin_fields)
        w.fill(name, "9");
    w.kind(1);  // EEPROM
    EXPECT_TRUE(w.enabled("NWE"));
    EXPECT_TRUE(w.enabled("LWE"));
    EXPECT_TRUE(w.enabled("GRPBERASE"));
    EXPECT_EQ(w.group("GRPBPPG")->item_index(), -1);
    EXPECT_EQ(w.get<QLineEdit>("Typname")->text(), "");
    EXPECT_EQ(w.text("XByte"), "");
    for (const char* name : pin_fields)
        EXPECT_EQ(w.text(name), "") << name;

    // The same for the voltages: index 4 is "25,0 V" and 1 is "12,5 V", and both have to fall back
    // to -1 when the kind changes.
    w.group("GRPBERASE")->set_item_index(4);
    w.group("GRPBPPG")->set_item_index(1);
    w.kind(2);  // EEPROM-Seriel
    EXPECT_FALSE(w.enabled("NWE"));
    EXPECT_FALSE(w.enabled("GRPBERASE"));
    EXPECT_EQ(w.group("GRPBERASE")->item_index(), -1);
    EXPECT_EQ(w.group("GRPBPPG")->item_index(), -1);
}

// The pin count, typed in: the adapter, supply and control pins follow it.
TEST(NewMemoryTypeDialog, PinCountFillsInThePins)
{
    struct Case {
        int kind;  // 0 EPROM, 1 EEPROM
        const char* pins;
        const char* mega, *vcc, *gnd, *ce, *oe, *we, *pgm;
    };
    // "-" the field keeps what it had ("x").
    const std::vector<Case> cases{
        {0, "28", "NEIN", "28", "14", "20", "22", "-", "-"},
        {1, "32", "JA", "32", "16", "22", "24", "31", "NC"},
        {1, "24", "NEIN", "24", "12", "18", "20", "21", "NC"},
        {1, "28", "NEIN", "28", "14", "20", "22", "27", "NC"},
        {0, "32", "JA", "32", "16", "22", "24", "-", "-"},
        {0, "10", "NEIN", "10", "5", "-", "-", "-", "-"},
        {1, "7", "NEIN", "-", "-", "-", "-", "-", "-"},
        {1, "30", "JA", "30", "15", "-", "-", "-", "-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind == 0 ? "EPROM " : "EEPROM ") + c.pins);
        TypeWorld w;
        // The kind comes before the "x" marks because choosing it empties the fields.
        w.kind(c.kind);
        for (const char* name : {"VCCPIN", "GNDPIN", "NCEOE", "NOE", "NWE", "NPGM"})
            w.fill(name, "x");
        // Starts from the opposite answer, so the expected one can only come from typing the
        // count. Expecting "JA" (0) presets 1, which is "NEIN".
        w.group("GRPBMEGA")->set_item_index(c.mega == std::string("JA") ? 1 : 0);
        w.type_pins(c.pins);
        EXPECT_TRUE(w.boxes.empty());
        EXPECT_EQ(captions_of(w.group("GRPBMEGA"))[w.group("GRPBMEGA")->item_index()].toStdString(),
                  c.mega);
        const std::vector<std::pair<const char*, const char*>> fields{
            {"VCCPIN", c.vcc}, {"GNDPIN", c.gnd}, {"NCEOE", c.ce},
            {"NOE", c.oe},     {"NWE", c.we},     {"NPGM", c.pgm}};
        // Wrapping "-" in a std::string compares the characters; two plain pointers would compare
        // addresses.
        for (const auto& [name, want] : fields)
            EXPECT_EQ(w.text(name), want == std::string("-") ? "x" : want) << name;
        EXPECT_EQ(w.enabled("NWE"), c.kind == 1);
    }
}

TEST(NewMemoryTypeDialog, APinCountThatIsNoWholeNumberShowsTheConversionErrorAndChangesNothing)
{
    TypeWorld w;
    w.kind(1);
    w.type_pins("28");
    ASSERT_EQ(w.text("VCCPIN"), "28");
    // A single key makes a single change, hence exactly one message.
    w.type_pins("x");
    EXPECT_EQ(w.box_texts(), std::vector<std::string>{"'x' ist kein gültiger Integerwert"});
    EXPECT_EQ(w.boxes[0].kind, core::BoxKind::Error);
    // These texts are set whole, since typing "28a" would pass through valid counts on the way.
    // The handler is then called directly, and the exact match allows one message per text.
    for (const char* bad : {"2,8", "28a", "", "zwölf"}) {
        w.boxes.clear();
        w.box("MAXPIN")->setEditText(QString::fromUtf8(bad));
        w.dialog.MAXPINChange();
        EXPECT_EQ(w.box_texts(),
                  std::vector<std::string>{std::string("'") + bad +
                                           "' ist kein gültiger Integerwert"});
    }
    // Still the values that the typed 28 filled in, after five texts that are not whole numbers.
    const std::vector<std::pair<const char*, const char*>> kept{
        {"VCCPIN", "28"}, {"GNDPIN", "14"}, {"NCEOE", "20"},
        {"NOE", "22"},    {"NWE", "27"},    {"NPGM", "NC"}};
    for (const auto& [name, want] : kept)
        EXPECT_EQ(w.text(name), want) << name;
    EXPECT_EQ(w.group("GRPBMEGA")->item_index(), 1);
}

TEST(NewMemoryTypeDialog, AbbrechenKeepsTheTextsAndLeavesOnlyTheKindToChoose)
{
    TypeWorld w;
    w.kind(1);
    w.get<QLineEdit>("Typname")->setText("28C64");
    w.type_pins("28");
    QTest::mouseClick(w.get<QPushButton>("CancelBtn"), Qt::LeftButton);
    EXPECT_FALSE(w.dialog.isVisible());
    // Cancelling drops the chosen kind but not the typed texts or the pins derived from them.
    EXPECT_EQ(w.group("Speichertyp")->item_index(), -1);
    EXPECT_EQ(w.get<QLineEdit>("Typname")->text(), "28C64");
    EXPECT_EQ(w.text("MAXPIN"), "28");
    EXPECT_EQ(w.text("NWE"), "27");

    // Running the command again shows the same dialog object, so the state left by the cancel
    // carries over.
    w.window->run(Command::NewMemoryTypes);
    EXPECT_TRUE(w.dialog.isVisible());
    EXPECT_TRUE(w.enabled("Speichertyp"));
    for (const char* name : {"GRPBMEGA", "GRPBALLG", "GRPBPINS", "GRPBCEOEPGM", "GRPBPPG", "NWE",
                             "LWE", "GRPBERASE", "RadioGroup4"})
        EXPECT_FALSE(w.get<QWidget>(name)->isEnabled()) << name;

    // Escape is "Abbrechen" too; "OK" only hides.
    w.kind(0);
    QTest::keyClick(&w.dialog, Qt::Key_Escape);
    EXPECT_FALSE(w.dialog.isVisible());
    EXPECT_EQ(w.group("Speichertyp")->item_index(), -1);
    w.window->run(Command::NewMemoryTypes);
    w.kind(0);
    QTest::mouseClick(w.get<QPushButton>("OKBtn"), Qt::LeftButton);
    EXPECT_FALSE(w.dialog.isVisible());
    // Unlike cancelling, "OK" leaves the kind chosen and the groups enabled behind the hidden
    // dialog.
    EXPECT_EQ(w.group("Speichertyp")->item_index(), 0);
    EXPECT_TRUE(w.enabled("GRPBPINS"));
}

}  // namespace brennix::ui::test
