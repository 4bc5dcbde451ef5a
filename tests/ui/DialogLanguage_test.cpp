/*
 * Runs the main window's dialogs in German and in English and compares their captions, labels,
 * buttons, refusals and status texts with what each language should show. A test builds a
 * LanguageWorld from its parameter, which puts the catalogues in use before the window is made,
 * then drives the window by commands and clicks. The texts read back go to expect_texts or
 * in_language, which pick the side of each Said pair that fits the run. A second group of helpers
 * collects the Alt keys of a dialog and reports those claimed more than once.
 */
#include <QAbstractButton>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTabWidget>

#include <map>

#include "WindowWorld.h"
#include "core/Catalogue.h"
#include "core/Translate.h"
#include "ui/dialogs/BufferDialogs.h"
#include "ui/dialogs/NewMemoryTypeDialog.h"
#include "ui/dialogs/QtFileDialogs.h"
#include "ui/hexgrid/THexEdit.h"
#include "ui/wizard/TestWizardDialog.h"

namespace brennix::ui::test {
namespace {

// The catalogues the build compiled, chosen as the program's start chooses
// them for English, and put back for the next test in this process.
class ChosenLanguage {
public:
    explicit ChosenLanguage(bool english)
    {
        // German needs no catalogue: with none in use, the texts appear in the German of the
        // source.
        if (!english)
            return;
        for (const char* domain : {"brennix-cli", "brennix"})
            EXPECT_TRUE(catalogue_.add_file(
                std::string(BRENNIX_BINARY_DIR "/share/locale/en/LC_MESSAGES/") + domain + ".mo"))
                << domain;
        // Hands over the address of a member, so this object has to stay in place for as long as
        // texts are looked up. The destructor takes the pointer back before catalogue_ goes.
        core::use_catalogue(&catalogue_);
    }
    ~ChosenLanguage() { core::use_catalogue(nullptr); }
    // A copy would reset the catalogue in its own destructor while the first object still counts
    // on it.
    ChosenLanguage(const ChosenLanguage&) = delete;
    ChosenLanguage& operator=(const ChosenLanguage&) = delete;

private:
    core::Catalogue catalogue_;
};

// A text as each language has it.
struct Said {
    const char* german;
    const char* english;
};

struct LanguageCase {
    const char* name;
    bool english;
};

// The main window and its dialogs, built once the language is chosen.
struct LanguageWorld {
    // Inside the initialisers, english is the parameter, not the member, so language can be built
    // from it although the member is set later.
    explicit LanguageWorld(bool english) : language(english), english(english) {}

    std::string in_language(const Said& said) const { return english ? said.english : said.german; }
    // The texts are read when the caller builds the list, so the command that sets them must have
    // run before. The German text is printed on a mismatch in both languages, as the key for
    // finding the entry.
    void expect_texts(const std::vector<std::pair<QString, Said>>& shown) const
    {
        for (const auto& [text, said] : shown)
            EXPECT_EQ(text.toStdString(), in_language(said)) << said.german;
    }

    // Searches the window's children at any depth by type alone, so it suits dialogs of which the
    // window holds a single one. The tests call it before any command, which relies on the window
    // having made the dialogs already.
    template <class T>
    T& dialog() const
    {
        T* found = w.window->findChild<T*>();
        EXPECT_NE(found, nullptr);
        return *found;
    }

    // Members are built in this order and destroyed in reverse: the catalogue is in use before the
    // window makes its first text, and is still there while the window is taken down.
    ChosenLanguage language;
    bool english;
    WindowWorld w;
};

// The letters after a single '&': the keys Alt takes in the dialog.
std::vector<char32_t> accelerators(const std::vector<QString>& texts)
{
    std::vector<char32_t> keys;
    for (const QString& text : texts)
        for (qsizetype i = 0; i + 1 < text.size(); ++i) {
            // The loop stops one short of the end, so a character always follows here; a lone '&'
            // at the end of a text gives no key.
            if (text[i] != QLatin1Char('&'))
                continue;
            // Lower case makes "&Back" and "A&bbrechen" both count as 'b', since Alt does not tell
            // them apart.
            if (text[i + 1] != QLatin1Char('&'))
                keys.push_back(text[i + 1].toLower().unicode());
            // Steps over the character after the '&' as well. In "&&O" the second '&' is thereby
            // passed and not taken for the start of a new pair, so 'O' is no key.
            ++i;
        }
    return keys;
}

// QAbstractButton takes in radio buttons and check boxes as well as push buttons, and findChildren
// also reaches those inside groups and pages, hidden ones included.
std::vector<QString> button_and_label_texts(const QWidget& dialog)
{
    std::vector<QString> texts;
    for (const QAbstractButton* b : dialog.findChildren<QAbstractButton*>())
        texts.push_back(b->text());
    for (const QLabel* l : dialog.findChildren<QLabel*>())
        texts.push_back(l->text());
    return texts;
}

void expect_unique_accelerators(const std::vector<QString>& texts, const char* dialog)
{
    // Counting first gives one failure per key, with the number of its claims, however often it
    // occurs. Texts without an '&' add nothing.
    std::map<char32_t, int> seen;
    for (const char32_t key : accelerators(texts))
        ++seen[key];
    for (const auto& [key, count] : seen)
        EXPECT_EQ(count, 1) << dialog << ": '" << QString(QChar(key)).toStdString() << "'";
}

class DialogLanguage : public testing::TestWithParam<LanguageCase> {};

TEST_P(DialogLanguage, TheBufferDialogsCaptionsLabelsAndButtons)
{
    LanguageWorld l(GetParam().english);
    // This one widget serves Fill, Copy and Move, and the address widget serves both GotoAddress
    // and Offset. Each command must therefore replace the captions the one before it left, which
    // is why the title is compared again after every run.
    auto& range = l.dialog<RangeDialogWidget>();
    auto& address = l.dialog<AddressDialogWidget>();
    l.w.window->run(Command::Fill);
    l.expect_texts({
        {range.windowTitle(), {"Füllen Speicherbereich", "Fill memory range"}},
        {range.Label1()->text(), {"Von Hexadr. :", "Start hex addr. :"}},
        {range.Label2()->text(), {"Bis Hexadr.  :", "End hex addr. :"}},
        {range.Label3()->text(), {"Füllwert", "Fill value"}},
        {range.OKBtn()->text(), {"&OK", "&OK"}},
        {range.CancelBtn()->text(), {"A&bbrechen", "&Cancel"}},
    });
    expect_unique_accelerators(button_and_label_texts(range), "fill");
    l.w.window->run(Command::Copy);
    l.expect_texts({
        {range.windowTitle(), {"Kopieren Speicherbereich", "Copy memory range"}},
        {range.Label3()->text(), {"Zur Zieladr.  :", "Destination addr. :"}},
    });
    l.w.window->run(Command::Move);
    l.expect_texts({{range.windowTitle(), {"Verschieben Speicherbereich", "Move memory range"}}});
    l.w.window->run(Command::GotoAddress);
    l.expect_texts({
        {address.windowTitle(), {"Gehe zu Adresse - Eingeben", "Go to address - Enter"}},
        {address.Label1()->text(), {"Hexwert :", "Hex value :"}},
        {address.CancelBtn()->text(), {"A&bbrechen", "&Cancel"}},
    });
    expect_unique_accelerators(button_and_label_texts(address), "go to");
    l.w.window->run(Command::Offset);
    l.expect_texts({{address.windowTitle(), {"Offset - Eingeben", "Offset - Enter"}}});
}

// The buffer's texts come from the command-line catalogue, the dialogs' from the desktop's.
TEST_P(DialogLanguage, TheBufferRefusesAndReportsInTheLanguage)
{
    LanguageWorld l(GetParam().english);
    auto& range = l.dialog<RangeDialogWidget>();
    auto& address = l.dialog<AddressDialogWidget>();
    // The third field is the fill value for Fill but the destination address for Copy and Move.
    // All fields are read as hexadecimal.
    auto run_range = [&](Command command, const char* start, const char* end, const char* third) {
        l.w.window->run(command);
        range.HexEdit1()->setText(QString::fromLatin1(start));
        range.HexEdit2()->setText(QString::fromLatin1(end));
        range.HexEdit3()->setText(QString::fromLatin1(third));
        QTest::mouseClick(range.OKBtn(), Qt::LeftButton);
    };
    // Each input breaks one rule: the start 2000 lies beyond the end 1000, the destination 10 lies
    // below the end 1FFF, and 100000 is outside the memory size. The refusals below are listed in
    // this same order.
    run_range(Command::Fill, "2000", "1000", "FF");
    run_range(Command::Copy, "1000", "1FFF", "10");
    run_range(Command::Fill, "100000", "100010", "FF");
    // Past the image: the dialog's own warning, not the buffer's.
    l.w.window->run(Command::GotoAddress);
    address.HexEdit1()->setText(QStringLiteral("200000"));
    QTest::mouseClick(address.OKBtn(), Qt::LeftButton);
    const std::vector<std::string> refusals{
        l.in_language({"Die Von-Adresse 002000 liegt\nhinter der Bis-Adresse 001000,\n"
                       "daher wird nichts gefüllt.",
                       "The start address 002000 lies\nbeyond the end address 001000,\n"
                       "so nothing is filled."}),
        l.in_language({"Die Zieladresse 000010 liegt\nvor der Bis-Adresse 001FFF,\n"
                       "daher wird nichts kopiert.",
                       "The destination address 000010 lies\nbelow the end address 001FFF,\n"
                       "so nothing is copied."}),
        l.in_language({"Adressen außerhalb von der\nMaximalen Speichergröße.",
                       "Addresses outside of the\nmaximum memory size."}),
        l.in_language({"Adressen außerhalb von der\nMaximalen Speichergröße.",
                       "Addresses outside of the\nmaximum memory size."}),
    };
    // Compares the whole list, so an extra box or a changed order fails too.
    EXPECT_EQ(l.w.box_texts(), refusals);

    run_range(Command::Fill, "1000", "1FFF", "FF");
    EXPECT_EQ(l.w.panel(2), l.in_language({"PUFFER 001000 BIS 001FFF MIT FF GEFÜLLT.",
                                           "BUFFER 001000 TO 001FFF FILLED WITH FF."}));
    // Accepted, unlike the copy above, because the destination 100 lies beyond the end F. The
    // panel shows addresses padded to six digits.
    run_range(Command::Copy, "0", "F", "100");
    EXPECT_EQ(l.w.panel(2), l.in_language({"PUFFER 000000 BIS 00000F NACH 000100 KOPIERT.",
                                           "BUFFER 000000 TO 00000F COPIED TO 000100."}));
    run_range(Command::Move, "0", "F", "200");
    EXPECT_EQ(l.w.panel(2), l.in_language({"PUFFER 000000 BIS 00000F NACH 000200 VERSCHOBEN.",
                                           "BUFFER 000000 TO 00000F MOVED TO 000200."}));
    // The three commands that succeeded report in the panel only and add no box to the four
    // refusals.
    EXPECT_EQ(l.w.boxes.size(), refusals.size());
}

TEST_P(DialogLanguage, TheNewMemoryTypeDialogAndItsRefusal)
{
    LanguageWorld l(GetParam().english);
    l.w.window->run(Command::NewMemoryTypes);
    NewMemoryTypeDialog& dialog = *l.w.window->new_memory_type_dialog();
    auto* sizes = dialog.findChild<QComboBox*>(QStringLiteral("XByte"));
    // Fatal, because the list below reads the items through this pointer.
    ASSERT_NE(sizes, nullptr);
    l.expect_texts({
        {dialog.windowTitle(), {"Neuer Speichertyp", "New memory type"}},
        {dialog.pages()->tabText(0), {"Typen", "Types"}},
        {dialog.pages()->tabText(1), {"READ", "READ"}},
        {dialog.Speichertyp()->title(), {" Speichertyp ", " Memory type "}},
        {dialog.Speichertyp()->button(2)->text(), {"EEPROM-Seriel", "EEPROM-Serial"}},
        {dialog.GRPBERASE()->title(), {" Löschspannung ", " Erase voltage "}},
        {dialog.GRPBPPG()->button(1)->text(), {"12,5 V", "12.5 V"}},
        {dialog.GRPBMEGA()->button(1)->text(), {"NEIN", "NO"}},
        {sizes->itemText(0), {"Keine", "None"}},
        {sizes->itemText(1), {"128 Byte", "128 bytes"}},
        {sizes->itemText(13), {"512 k-Byte", "512 KB"}},
        {dialog.findChild<QPushButton*>(QStringLiteral("CancelBtn"))->text(),
         {"Abbrechen", "Cancel"}},
    });

    QTest::mouseClick(dialog.Speichertyp()->button(1), Qt::LeftButton);
    // Starts with a digit but is no number as a whole, so a conversion that stopped at the 'x'
    // would let it pass as 2.
    dialog.MAXPIN()->setEditText(QStringLiteral("2x"));
    dialog.MAXPINChange();
    EXPECT_EQ(l.w.box_texts(),
              std::vector<std::string>{l.in_language(
                  {"'2x' ist kein gültiger Integerwert", "'2x' is not a valid integer value"})});
}

// The step texts are the wizard's own, translated below the desktop; the
// text box of the dialog must hold each of them without scrolling.
TEST_P(DialogLanguage, TheWizardsButtonsAndEveryStepTextFitTheirBox)
{
    LanguageWorld l(GetParam().english);
    l.w.window->action("Brennertest1")->trigger();
    TestWizardDialog& wizard = *l.w.window->test_wizard();
    ASSERT_TRUE(wizard.isVisible());
    l.expect_texts({
        {wizard.windowTitle(), {"KAV-Brennixtest ", "KAV-Brennix test "}},
        {wizard.back_button()->text(), {"&Zurück", "&Back"}},
        {wizard.forward_button()->text(), {"&Vor", "&Next"}},
        {wizard.ok_button()->text(), {"&OK", "&OK"}},
        {wizard.cancel_button()->text(), {"A&bbrechen", "&Cancel"}},
        {wizard.help_button()->text(), {"&Hilfe", "&Help"}},
    });
    expect_unique_accelerators(button_and_label_texts(wizard), "wizard");

    // The question for an empty socket before step 1, answered as asked.
    l.w.answers.push_back(core::Answer::Ok);
    for (int step = 0; step <= ops::last_test_step; ++step) {
        SCOPED_TRACE(step);
        // Step 0 is the page the wizard opens with; each later step needs one click. The click
        // into step 1 uses up the answer queued above.
        if (step > 0)
            QTest::mouseClick(wizard.forward_button(), Qt::LeftButton);
        ASSERT_TRUE(wizard.isVisible());
        // Lets pending layout work finish, so that the scroll bar's range belongs to the text now
        // shown.
        QApplication::processEvents();
        // A maximum of 0 leaves nothing to scroll to: the whole text is visible.
        EXPECT_EQ(wizard.memo()->verticalScrollBar()->maximum(), 0)
            << wizard.memo()->toPlainText().toStdString();
        if (step == 1) {
            EXPECT_TRUE(wizard.memo()->toPlainText().startsWith(QString::fromUtf8(
                l.in_language({"Test Nr. 1\n\nÜberpürfen", "Test No. 1\n\nCheck"}))));
        }
    }
    wizard.reject();
}

// The dialogs as the file commands ask for them: the titles and filters of the
// file layer, the labels of our own.
TEST_P(DialogLanguage, TheFileDialogsOfTheFileCommands)
{
    LanguageWorld l(GetParam().english);
    std::vector<std::unique_ptr<QFileDialog>> shown;
    // Builds the dialog from the request without opening it and keeps it for the checks. The empty
    // result stands for a cancelled dialog, so no file is loaded or deleted.
    l.w.window->host().file_answerer = [&](const core::FileDialogRequest& request, bool save) {
        shown.push_back(
            build_file_dialog(request, save ? FileDialogKind::Save : FileDialogKind::Open));
        return std::optional<std::string>();
    };
    l.w.window->run(Command::Load);
    l.w.window->run(Command::DeleteFile);
    // Guards the two indexed reads that follow; the order is that of the commands, Load first.
    ASSERT_EQ(shown.size(), 2u);
    const QFileDialog& load = *shown[0];
    const QFileDialog& erase = *shown[1];
    // value() gives an empty string for an index past the end, so a missing filter shows up as a
    // mismatch instead of a crash.
    l.expect_texts({
        {load.windowTitle(),
         {"Binärdaten in den Speicher laden.", "Load binary data into the buffer."}},
        {load.labelText(QFileDialog::LookIn), {"Suchen in:", "Look in:"}},
        {load.labelText(QFileDialog::FileName), {"Datei&name:", "File &name:"}},
        {load.labelText(QFileDialog::FileType), {"Dateityp:", "Files of type:"}},
        {load.labelText(QFileDialog::Accept), {"Ö&ffnen", "&Open"}},
        {load.labelText(QFileDialog::Reject), {"Abbrechen", "Cancel"}},
        {load.nameFilters().value(1),
         {"Intel-HEX-Dateien (*.HEX *.IHX *.IHEX)", "Intel HEX files (*.HEX *.IHX *.IHEX)"}},
        {load.nameFilters().value(2),
         {"S-Record-Dateien (*.S19 *.S28 *.S37 *.SREC *.MOT)",
          "S-record files (*.S19 *.S28 *.S37 *.SREC *.MOT)"}},
        {erase.windowTitle(), {"Binärdaten löschen", "Delete binary data"}},
        {erase.labelText(QFileDialog::Accept), {"&Löschen", "&Delete"}},
    });

    // Built directly, without a window command, so only the button label is compared; the title is
    // merely passed in.
    const auto save_as = build_file_dialog(
        core::FileDialogRequest{.title = "Binärdaten speichern als", .filter = "Alle|*"},
        FileDialogKind::Save);
    EXPECT_EQ(save_as->labelText(QFileDialog::Accept).toStdString(),
              l.in_language({"&Speichern", "&Save"}));
    // The list type is spelled out because the pointers differ in constness, which a bare braced
    // list could not deduce.
    for (const QFileDialog* dialog :
         std::initializer_list<const QFileDialog*>{&load, &erase, save_as.get()})
        expect_unique_accelerators(
            {dialog->labelText(QFileDialog::LookIn), dialog->labelText(QFileDialog::FileName),
             dialog->labelText(QFileDialog::FileType), dialog->labelText(QFileDialog::Accept),
             dialog->labelText(QFileDialog::Reject)},
            "file dialog");
}

// Runs every test above once per language and ends its name in /German or /English. The names must
// be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(Dialogs, DialogLanguage,
                         testing::Values(LanguageCase{"German", false},
                                         LanguageCase{"English", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace brennix::ui::test
