/*
 * Runs the load, save and delete commands for image files against a scripted user and real files
 * in a temporary folder. FileWorld supplies the state, the image and the folder; a test queues a
 * file name with choose() and any answer to a question, calls the command, and then compares
 * image, files, dialogs, boxes and the text of panel 2. The format follows from the file's
 * extension, and the image's offset decides where the bytes go or come from. Refused commands must
 * leave image and files as they were.
 */
#include "files/ImageFileCommands.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/Catalogue.h"
#include "core/Translate.h"
#include "files/ImageFile.h"
#include "support/ImageWorld.h"

namespace brennix::ui {
namespace {

// A started program with a 2716 chosen, an image holding a pattern, and a
// folder for the files the user picks.
struct FileWorld : buffer::test::ImageWorld {
    // Declared before directory, which takes its path in its initialiser.
    QTemporaryDir folder;
    files::DialogDirectory directory{folder.path().toStdString()};
    // The last argument is the check that a chip type is chosen; here it agrees each time, and
    // WithoutATypeNothingIsSavedAndNoDialogShown uses one that refuses.
    files::ImageFileCommands commands{state, host, operation, image, directory, [] { return true; }};

    FileWorld()
    {
        // A pattern makes a byte that was moved or overwritten visible, which an image of equal
        // bytes would not.
        fill_pattern(5, 1);
        state.type_index = 1;  // 2716, 2 KB
    }
    std::string path(const char* name) const { return folder.filePath(name).toStdString(); }
    void write(const char* name, const std::string& content) const
    {
        // Binary mode keeps line ends as they are, so the commands see exactly the bytes given.
        std::ofstream(path(name), std::ios::binary) << content;
    }
    std::string read(const char* name) const
    {
        std::ifstream in(path(name), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    // Queues the answer to the next file dialog, so it has to be called before the command.
    void choose(const char* name) { host.file_answers.push_back(path(name)); }
};

// Each case compares the whole image, so a byte written outside the expected place fails as well.
TEST(ImageFileCommands, LoadReadsTheFormatTheNameSays)
{
    struct LoadCase {
        const char* what;
        const char* name;
        const char* content;
        std::int32_t offset;
        std::size_t at;  // image address of the first byte
        std::vector<std::uint8_t> loaded;
        const char* panel;  // what panel 2 says afterwards
    };
    // Addresses in record files are added to the offset: the HEX record names 0x0010, and with the
    // offset 0x1000 its four bytes land at 0x1010. Binary files have no address and start at the
    // offset itself; three bytes from 0xFFFFD just reach the last address, 0xFFFFF.
    const std::vector<LoadCase> cases{
        {"Intel HEX at the offset", "monitor.hex", ":040010001122334442\n:00000001FF\n", 0x1000,
         0x1010, {0x11, 0x22, 0x33, 0x44}, "DATEI monitor.hex GELADEN: 4 BYTES, INTEL-HEX."},
        {"S-record at the offset", "boot.S19", "S1070020AABBCCDDCA\nS9030000FC\n", 0, 0x20,
         {0xAA, 0xBB, 0xCC, 0xDD}, "DATEI boot.S19 GELADEN: 4 BYTES, S-RECORD."},
        // Binary by its name although its bytes read as a record.
        {"binary that looks like a record", "raw.bin", ":00000001FF", 0x40, 0x40,
         {':', '0', '0', '0', '0', '0', '0', '0', '1', 'F', 'F'},
         "DATEI raw.bin GELADEN: 11 BYTES, BINÄR."},
        {"binary ending at the image's last byte", "tail.BIN", "\x01\x02\x03", 0xFFFFD, 0xFFFFD,
         {0x01, 0x02, 0x03}, "DATEI tail.BIN GELADEN: 3 BYTES, BINÄR."},
        {"no extension is binary", "image", "S1070020AABBCCDDCA", 0x10, 0x10,
         {'S', '1', '0', '7', '0', '0', '2', '0', 'A', 'A', 'B', 'B', 'C', 'C', 'D', 'D', 'C',
          'A'},
         "DATEI image GELADEN: 18 BYTES, BINÄR."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FileWorld w;
        w.image.set_offset(c.offset);
        w.write(c.name, c.content);
        // A copy taken before the load and patched with the expected bytes, so everything around
        // them must stay unchanged.
        std::vector<std::uint8_t> expected = w.bytes();
        std::copy(c.loaded.begin(), c.loaded.end(), expected.begin() + static_cast<long>(c.at));
        w.choose(c.name);
        w.commands.load_command();
        EXPECT_TRUE(w.bytes() == expected);
        EXPECT_EQ(w.host.box_texts(), std::vector<std::string>{});
        EXPECT_EQ(w.host.panel(2), c.panel);
        ASSERT_EQ(w.host.dialogs.size(), 1u) << "one dialog for the whole command";
        EXPECT_EQ(w.host.dialogs[0].title, "Binärdaten in den Speicher laden.");
        // The dialog proposes the same name and filter for each format; only the name the user
        // picks decides how the file is read.
        EXPECT_EQ(w.host.dialogs[0].file_name, "NONAME.BIN");
        EXPECT_EQ(w.host.dialogs[0].filter, "Binärdateien (*.BIN)|*.BIN|Alle Dateien (*.*)|*.*");
    }
}

// Loading is all or nothing: whatever the reason for the refusal, the image must equal the copy
// taken before, and one error box must say why.
TEST(ImageFileCommands, RefusedRecordFilesLeaveTheImageAlone)
{
    struct RefusedCase {
        const char* what;
        const char* name;
        const char* content;  // nullptr: no such file
        std::int32_t offset;
        const char* box;  // the whole text, or how it ends after the file's path
        bool whole;
    };
    // In the second case the record's address 0x10 plus the offset 0xFFFF0 gives 0x100000, one
    // past the last address; the box names the address as it stands in the file. The third differs
    // from a valid record only in its checksum, 43 where 42 would be right.
    const std::vector<RefusedCase> cases{
        {"missing", "fehlt.hex", nullptr, 0, "Die Datei ist nicht vorhanden !!!\rfehlt.hex",
         true},
        {"outside the image at the offset", "high.hex", ":040010001122334442\n:00000001FF\n",
         0xFFFF0, "high.hex: Zeile 1: Adresse 000010 liegt außerhalb des Speichers.", false},
        {"bad checksum", "kaputt.hex", ":040010001122334443\n:00000001FF\n", 0,
         "kaputt.hex: Zeile 1: Prüfsumme falsch.", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FileWorld w;
        w.image.set_offset(c.offset);
        if (c.content)
            w.write(c.name, c.content);
        const std::vector<std::uint8_t> old = w.bytes();
        w.choose(c.name);
        w.commands.load_command();
        EXPECT_TRUE(w.bytes() == old);
        ASSERT_EQ(w.host.boxes.size(), 1u);
        EXPECT_EQ(w.host.boxes[0].kind, core::BoxKind::Error);
        // Messages that name the whole path depend on the temporary folder, so only their end is
        // compared, from the last slash on.
        if (c.whole)
            EXPECT_EQ(w.host.boxes[0].text, c.box);
        else
            EXPECT_TRUE(w.host.boxes[0].text.ends_with("/" + std::string(c.box)))
                << w.host.boxes[0].text;
    }
}

// Saves the same chip as binary, Intel HEX and S-record and checks that each file gives the same
// bytes back.
TEST(ImageFileCommands, SaveWritesTheChipAtTheOffsetInTheFormatTheNameSays)
{
    FileWorld w;
    w.image.set_offset(0x100);
    // The 2716 holds 2048 bytes, so at the offset 0x100 the chip covers 0x100 up to, but not
    // including, 0x900.
    const std::vector<std::uint8_t> chip(w.bytes().begin() + 0x100, w.bytes().begin() + 0x900);

    w.choose("chip.bin");
    w.commands.save_command(files::SaveMode::Save);
    const std::string binary = w.read("chip.bin");
    EXPECT_EQ(binary.size(), 2048u);
    EXPECT_TRUE(std::equal(chip.begin(), chip.end(), binary.begin(),
                           [](std::uint8_t a, char b) { return a == static_cast<std::uint8_t>(b); }));

    w.choose("chip.hex");
    w.commands.save_command(files::SaveMode::SaveAs);
    const std::string hex = w.read("chip.hex");
    EXPECT_EQ(hex.substr(0, 9), ":10000000") << "16 bytes at file address 0 first";
    EXPECT_NE(hex.find(":00000001FF"), std::string::npos);
    // Read back through ImageFile, the data must start at address 0 and not at 0x100: the offset
    // belongs to the image and is not written to the file.
    const files::ImageFile read_back = files::ImageFile::read(w.path("chip.hex"));
    EXPECT_EQ(read_back.format(), files::ImageFormat::IntelHex);
    ASSERT_EQ(read_back.data().segments().size(), 1u);
    EXPECT_EQ(read_back.data().segments()[0].address, 0u);
    EXPECT_EQ(read_back.data().segments()[0].bytes, chip);

    w.choose("chip.s19");
    w.commands.save_command(files::SaveMode::Save);
    EXPECT_EQ(w.read("chip.s19").substr(0, 2), "S0");
    const files::ImageFile srec = files::ImageFile::read(w.path("chip.s19"));
    EXPECT_EQ(srec.format(), files::ImageFormat::SRecord);
    ASSERT_EQ(srec.data().segments().size(), 1u);
    EXPECT_EQ(srec.data().segments()[0].bytes, chip);

    EXPECT_TRUE(w.host.boxes.empty());
    // Takes only the lines of panel 2, in the order they were shown, since other panels may have
    // been written to in between.
    std::vector<std::string> said;
    for (const auto& [panel, text] : w.host.panel_history)
        if (panel == 2)
            said.push_back(text);
    EXPECT_EQ(said, (std::vector<std::string>{"DATEI chip.bin GESPEICHERT: 2048 BYTES, BINÄR.",
                                              "DATEI chip.hex GESPEICHERT: 2048 BYTES, INTEL-HEX.",
                                              "DATEI chip.s19 GESPEICHERT: 2048 BYTES, S-RECORD."}));
    // Save and SaveAs each show a dialog and differ in its title.
    ASSERT_EQ(w.host.dialogs.size(), 3u);
    EXPECT_EQ(w.host.dialogs[0].title, "Binärdaten speichern");
    EXPECT_EQ(w.host.dialogs[1].title, "Binärdaten speichern als");
}

// The status line is said in the program's language, the file's name as it is.
TEST(ImageFileCommands, TheStatusLineIsInTheChosenLanguage)
{
    core::Catalogue english;
    ASSERT_TRUE(english.add_file(BRENNIX_BINARY_DIR "/share/locale/en/LC_MESSAGES/brennix-cli.mo"));
    // The catalogue is set for the whole program, not for this world, so it has to be in place
    // before the command composes its text.
    core::use_catalogue(&english);
    FileWorld w;
    w.write("Bild.bin", std::string(11, '\x5A'));
    w.choose("Bild.bin");
    w.commands.load_command();
    w.choose("chip.hex");
    w.commands.save_command(files::SaveMode::SaveAs);
    // Reset before english goes out of scope; otherwise the program would keep a pointer to a
    // destroyed object, and later tests would get English texts.
    core::use_catalogue(nullptr);
    std::vector<std::string> said;
    for (const auto& [panel, text] : w.host.panel_history)
        if (panel == 2)
            said.push_back(text);
    EXPECT_EQ(said, (std::vector<std::string>{"FILE Bild.bin LOADED: 11 BYTES, BINARY.",
                                              "FILE chip.hex SAVED: 2048 BYTES, INTEL-HEX."}));
}

// Neither half of the image's end nor its start: what does not fit at the
// offset is refused with both ranges, and the image and the folder stay as they were.
TEST(ImageFileCommands, WhatDoesNotFitAtTheOffsetIsRefusedWithItsRanges)
{
    FileWorld w;
    // From 0xFFFFE only two bytes are left, so a file of three would end at 0x100000, one address
    // too far.
    w.image.set_offset(0xFFFFE);
    w.write("tail.BIN", "\x01\x02\x03");
    const std::vector<std::uint8_t> old = w.bytes();
    w.choose("tail.BIN");
    w.commands.load_command();
    EXPECT_TRUE(w.bytes() == old) << "address 0 is not written instead";
    EXPECT_EQ(w.host.box_texts(),
              std::vector<std::string>{"Offset + Dateigröße außerhalb von der\rmaximalen "
                                       "Speichergröße.\rDatei: 0FFFFE bis 100000\rSpeicher: "
                                       "000000 bis 0FFFFF."});
    // The refused load must not announce success on the status line either.
    EXPECT_EQ(w.host.panel(2), "");

    // A 2716 at 0xFFFFE: refused before any name is asked for, in every format.
    for (const auto mode : {files::SaveMode::Save, files::SaveMode::SaveAs}) {
        w.host.boxes.clear();
        w.commands.save_command(mode);
        // 2048 bytes from 0xFFFFE end at 0xFFFFE + 0x7FF = 0x1007FD, the upper limit named in the
        // box.
        EXPECT_EQ(w.host.box_texts(),
                  std::vector<std::string>{"Offset + Epromgröße außerhalb von der\rmaximalen "
                                           "Speichergröße.\rEprom: 0FFFFE bis 1007FD\rSpeicher: "
                                           "000000 bis 0FFFFF."});
    }
    EXPECT_EQ(w.host.dialogs.size(), 1u) << "only the load's";
    // The folder still holds just the file the test wrote, so a refused save has not created an
    // empty one.
    EXPECT_EQ(QDir(w.folder.path()).entryList(QDir::Files), QStringList{QStringLiteral("tail.BIN")});
}

// The same file is saved to twice: after No it keeps its old content, after Yes it is replaced by
// a complete HEX file.
TEST(ImageFileCommands, SavingOverARecordFileAsksFirst)
{
    FileWorld w;
    w.write("alt.hex", "alt");
    w.choose("alt.hex");
    // Queued before the command, which asks its question while it runs.
    w.host.box_answers.push_back(core::Answer::No);
    w.commands.save_command(files::SaveMode::Save);
    EXPECT_EQ(w.read("alt.hex"), "alt");
    ASSERT_EQ(w.host.boxes.size(), 1u);
    EXPECT_EQ(w.host.boxes[0].kind, core::BoxKind::Error);
    EXPECT_EQ(w.host.boxes[0].text,
              "Datei schon vorhanden !\rSoll diese Datei überschrieben werden ?\ralt.hex");
    EXPECT_EQ(w.host.boxes[0].buttons, core::Buttons::YesNo);

    w.choose("alt.hex");
    w.host.box_answers.push_back(core::Answer::Yes);
    w.commands.save_command(files::SaveMode::Save);
    EXPECT_EQ(w.read("alt.hex").substr(0, 9), ":10000000");
}

TEST(ImageFileCommands, WithoutATypeNothingIsSavedAndNoDialogShown)
{
    FileWorld w;
    int refusals = 0;
    // Counts how often the check is asked. It has to come once per save and before the dialog, so
    // that nobody picks a name for a save that cannot happen.
    files::ImageFileCommands commands{w.state, w.host, w.operation, w.image, w.directory, [&] {
                                   ++refusals;
                                   return false;
                               }};
    commands.save_command(files::SaveMode::Save);
    commands.save_command(files::SaveMode::SaveAs);
    EXPECT_EQ(refusals, 2);
    EXPECT_TRUE(w.host.dialogs.empty());
}

// While an operation runs, load, save and delete return before they show a dialog; no file name is
// queued because none may be asked for.
TEST(ImageFileCommands, NothingHappensWhileAChipOperationRuns)
{
    FileWorld w;
    w.write("monitor.hex", ":040010001122334442\n:00000001FF\n");
    // The state is set by hand; no chip is really being worked on.
    w.operation.tag = core::OperationState::running;
    const std::vector<std::uint8_t> old = w.bytes();
    w.commands.load_command();
    w.commands.save_command(files::SaveMode::Save);
    w.commands.delete_command();
    EXPECT_TRUE(w.host.dialogs.empty());
    EXPECT_TRUE(w.bytes() == old);
}

// A record file stands in for any kind: deleting goes by the chosen name and not by the binary
// format the dialog's title speaks of.
TEST(ImageFileCommands, DeleteRemovesTheChosenFileOfAnyKind)
{
    FileWorld w;
    w.write("weg.hex", ":00000001FF\n");
    w.choose("weg.hex");
    w.commands.delete_command();
    EXPECT_FALSE(QFile::exists(w.folder.filePath("weg.hex")));
    ASSERT_EQ(w.host.dialogs.size(), 1u);
    EXPECT_EQ(w.host.dialogs[0].title, "Binärdaten löschen");
}

}  // namespace
}  // namespace brennix::ui
