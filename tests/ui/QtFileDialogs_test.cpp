/*
 * Checks that the Qt dialogs built from a core::FileDialogRequest carry the right titles, filters,
 * labels and options, and give back the right path. The first test runs the real file commands in
 * a FileWorld, catches the request each one raises and inspects the dialog built from it without
 * showing it. The filter test feeds literal filter strings to the converting functions directly.
 * The last test runs dialogs modally, so answer_dialog must be called before run_file_dialog: its
 * queued timer is what ends the dialog's event loop.
 */
#include "ui/dialogs/QtFileDialogs.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <array>
#include <functional>

#include "files/BinaryFile.h"
#include "support/ImageWorld.h"

namespace brennix::ui {
namespace {

// Decodes as UTF-8 because the expected entries hold umlauts in narrow literals.
QStringList list(std::initializer_list<const char*> entries)
{
    QStringList out;
    for (const char* e : entries)
        out << QString::fromUtf8(e);
    return out;
}

// The file commands of a started program, with a user who cancels every
// dialog: what they asked for is what the window's dialog is built from.
struct FileWorld : buffer::test::ImageWorld {
    QTemporaryDir folder;
    // Built from folder's path and then handed to file, so these three members must keep this
    // order of declaration.
    files::DialogDirectory directory{folder.path().toStdString()};
    files::BinaryFile file{state, host, operation, image, directory, [] { return true; }};

    FileWorld() { state.type_index = 1; }
    // Runs one command and returns the request it raised. The cancel is queued first because the
    // command asks the host while it runs. A world serves one call: a second would find two
    // dialogs in the list and fail the count.
    core::FileDialogRequest request_of(const std::function<void()>& command)
    {
        host.file_answers.push_back(std::nullopt);
        command();
        EXPECT_EQ(host.dialogs.size(), 1u);
        // EXPECT_EQ does not leave the function, so the empty list is handled here before back()
        // is reached.
        return host.dialogs.empty() ? core::FileDialogRequest{} : host.dialogs.back();
    }
};

enum class Command { Load, Save, SaveAs, Delete };

struct DialogCase {
    Command command;
    FileDialogKind kind;
    const char* title;
    // The whole label of the accept button, with the & that marks its shortcut letter.
    const char* accept;
};

TEST(QtFileDialogs, TheFileCommandsDialogsHaveTheirTitlesFiltersNameAndFolder)
{
    constexpr std::array cases{
        DialogCase{Command::Load, FileDialogKind::Open, "Binärdaten in den Speicher laden.",
                   "Ö&ffnen"},
        DialogCase{Command::Save, FileDialogKind::Save, "Binärdaten speichern", "&Speichern"},
        DialogCase{Command::SaveAs, FileDialogKind::Save, "Binärdaten speichern als", "&Speichern"},
        DialogCase{Command::Delete, FileDialogKind::Save, "Binärdaten löschen", "&Löschen"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        // A fresh world for each case starts with an empty dialog list and its own folder.
        FileWorld w;
        ASSERT_TRUE(w.folder.isValid());
        const core::FileDialogRequest request = w.request_of([&] {
            switch (c.command) {
            case Command::Load: w.file.load_command(); return;
            case Command::Save: w.file.save_command(files::SaveMode::Save); return;
            case Command::SaveAs: w.file.save_command(files::SaveMode::SaveAs); return;
            case Command::Delete: w.file.delete_command(); return;
            }
        });
        const auto dialog = build_file_dialog(request, c.kind);
        EXPECT_EQ(dialog->windowTitle().toStdString(), c.title);
        // The two text image formats stand between the binary entry and the entry for all files,
        // as dialog_filters places them in the next test.
        EXPECT_EQ(dialog->nameFilters(),
                  list({"Binärdateien (*.BIN)", "Intel-HEX-Dateien (*.HEX *.IHX *.IHEX)",
                        "S-Record-Dateien (*.S19 *.S28 *.S37 *.SREC *.MOT)", "Alle Dateien (*)"}));
        EXPECT_EQ(dialog->selectedNameFilter().toStdString(), "Binärdateien (*.BIN)");
        EXPECT_EQ(dialog->directory().absolutePath(), w.folder.path());
        EXPECT_EQ(dialog->selectedFiles(), QStringList{w.folder.filePath("NONAME.BIN")});
        // The labels checked below can be relied on only in Qt's own dialog; a native one may not
        // take them.
        EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog));
        // The save command asks "Datei schon vorhanden !" itself.
        EXPECT_TRUE(dialog->testOption(QFileDialog::DontConfirmOverwrite));
        // Building must not show the dialog; that is left to run_file_dialog.
        EXPECT_FALSE(dialog->isVisible());
        EXPECT_EQ(dialog->labelText(QFileDialog::FileName).toStdString(), "Datei&name:");
        EXPECT_EQ(dialog->labelText(QFileDialog::FileType).toStdString(), "Dateityp:");
        EXPECT_EQ(dialog->labelText(QFileDialog::Reject).toStdString(), "Abbrechen");
        EXPECT_EQ(dialog->labelText(QFileDialog::Accept).toStdString(), c.accept);
        switch (c.kind) {
        case FileDialogKind::Open:
            EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptOpen);
            // The create prompt lets a new name through to the load command's own message.
            EXPECT_EQ(dialog->fileMode(), QFileDialog::AnyFile);
            break;
        case FileDialogKind::Save:
            EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
            EXPECT_EQ(dialog->fileMode(), QFileDialog::AnyFile);
            break;
        }
    }
}

TEST(QtFileDialogs, FiltersBecomeQtEntries)
{
    // The string alternates label and pattern, split at "|". The bracket in the label is rebuilt
    // from the pattern, and "*.*" turns into "*", since as a glob "*.*" demands a dot in the name.
    EXPECT_EQ(name_filters("Binärdateien (*.BIN)|*.BIN|Alle Dateien (*.*)|*.*"),
              list({"Binärdateien (*.BIN)", "Alle Dateien (*)"}));
    // A label without a bracket gets one, and the semicolons between patterns become spaces.
    EXPECT_EQ(name_filters("Texte|*.txt;*.TXT"), list({"Texte (*.txt *.TXT)"}));
    // The pattern field wins over the label: *.old is missing from the label's bracket and still
    // appears.
    EXPECT_EQ(name_filters("Protokoll (*.log)|*.log;*.old"), list({"Protokoll (*.log *.old)"}));
    // An empty string, or a label with no "|" after it, gives no entry at all.
    EXPECT_EQ(name_filters(""), QStringList{});
    EXPECT_EQ(name_filters("ohne Muster"), QStringList{});

    // Only a request for image files is offered the text image formats.
    const auto request = [](const char* filter) {
        return core::FileDialogRequest{.title = "Titel", .file_name = "", .filter = filter,
                                       .directory = ""};
    };
    const core::FileDialogRequest texts = request("Texte|*.txt");
    EXPECT_FALSE(asks_for_images(texts));
    EXPECT_EQ(dialog_filters(texts), list({"Texte (*.txt)"}));
    // The formats are inserted after the first entry, not appended, so "Alle" stays last.
    const core::FileDialogRequest images = request("Bilder|*.bin|Alle|*");
    EXPECT_TRUE(asks_for_images(images));
    EXPECT_EQ(dialog_filters(images),
              list({"Bilder (*.bin)", "Intel-HEX-Dateien (*.HEX *.IHX *.IHEX)",
                    "S-Record-Dateien (*.S19 *.S28 *.S37 *.SREC *.MOT)", "Alle (*)"}));

    // Without the create prompt that the load command asks for, an open dialog accepts existing
    // files only.
    EXPECT_EQ(build_file_dialog(texts, FileDialogKind::Open)->fileMode(),
              QFileDialog::ExistingFile);
    // With prompt_overwrite set, Qt's own overwrite question stays switched on, the reverse of the
    // file commands above.
    core::FileDialogRequest asking = texts;
    asking.prompt_overwrite = true;
    EXPECT_FALSE(build_file_dialog(asking, FileDialogKind::Save)
                     ->testOption(QFileDialog::DontConfirmOverwrite));
}

// The user's answer to the running dialog, given as soon as it is shown.
void answer_dialog(const std::function<void(QFileDialog&)>& answer)
{
    // The timer fires when an event loop next runs, which is the dialog's own. The answer is
    // captured by value because the caller's temporary is gone by then.
    QTimer::singleShot(0, [answer] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        answer(*dialog);
    });
}

TEST(QtFileDialogs, RunningTheDialogAnswersThePathOrNothing)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const core::FileDialogRequest request{.title = "Binärdaten speichern",
                                          .file_name = "NONAME.BIN",
                                          .filter = std::string(files::binary_filter),
                                          .directory = folder.path().toStdString()};

    // QFileDialog declares accept() protected while QDialog has it public. The cast only gets past
    // the access check: the call is virtual and still runs QFileDialog's version.
    answer_dialog([](QFileDialog& d) { static_cast<QDialog&>(d).accept(); });
    EXPECT_EQ(run_file_dialog(request, FileDialogKind::Save),
              folder.filePath("NONAME.BIN").toStdString());

    answer_dialog([](QFileDialog& d) {
        // A bare name is resolved against the request's folder. The space and the .hex ending come
        // back unchanged although the *.BIN filter is selected.
        d.selectFile(QStringLiteral("Lesen 2764.hex"));
        static_cast<QDialog&>(d).accept();
    });
    EXPECT_EQ(run_file_dialog(request, FileDialogKind::Save),
              folder.filePath("Lesen 2764.hex").toStdString());

    // Cancelling gives nullopt, not an empty path, although a file name was preselected.
    answer_dialog([](QFileDialog& d) { d.reject(); });
    EXPECT_EQ(run_file_dialog(request, FileDialogKind::Save), std::nullopt);
}

}  // namespace
}  // namespace brennix::ui
