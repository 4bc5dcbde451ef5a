/*
 * Tests how a language is chosen from environment variables, how numbered places in a text are
 * filled, how MO catalogues are read and how tr uses the chosen one. The catalogues are built in
 * memory by mo_file, so the tests need no installed translation. German texts serve as the keys,
 * and a text without a translation comes back unchanged. The last part runs the separate program
 * brennix-catalogue-check on two generated files and compares its exit code and report. The
 * catalogue chosen for tr is shared by the whole process, so a test that sets one has to take it
 * back.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <string>

#include "core/Catalogue.h"
#include "core/Translate.h"
#include "support/MoFile.h"
#include "support/TempDir.h"

namespace {

using brennix::core::Catalogue;
using brennix::core::Language;
using brennix::testkit::mo_file;

struct EnvironmentCase {
    const char* name;
    // A variable that is missing here is unset; one with an empty value is set to nothing. The
    // table expects the same result for both.
    std::map<std::string, std::string> variables;
    Language expected;
};

class LanguageFromEnvironment : public testing::TestWithParam<EnvironmentCase> {};

// The variables are handed over through a lookup function, so the real environment of the test
// process is neither read nor changed.
TEST_P(LanguageFromEnvironment, TheFirstVariableSetDecides)
{
    const auto& variables = GetParam().variables;
    const Language chosen = brennix::core::language_from_environment([&](const char* name) -> const char* {
        const auto it = variables.find(name);
        // Mimics getenv: null for a variable that is not set. Otherwise the pointer leads into the
        // parameter's own map, reached by reference, and so stays valid for the whole call.
        return it == variables.end() ? nullptr : it->second.c_str();
    });
    EXPECT_EQ(chosen, GetParam().expected);
}

// The first variable that is set and not empty decides, even if its language is unknown: LC_ALL=C
// gives German although LANG asks for English. LANGUAGE may be a list, from which the first known
// entry is taken: fr:en:de gives English. A list without a known entry, fr:it, ends in German and
// does not fall through to LANG. The code en must stand alone or be followed by a separator as in
// en_US or en_GB@euro; eng_XX does not count.
INSTANTIATE_TEST_SUITE_P(
    Order, LanguageFromEnvironment,
    testing::Values(
        EnvironmentCase{"NothingSet", {}, Language::German},
        EnvironmentCase{"LangEnglish", {{"LANG", "en_US.UTF-8"}}, Language::English},
        EnvironmentCase{"LangGerman", {{"LANG", "de_DE.UTF-8"}}, Language::German},
        EnvironmentCase{"LangC", {{"LANG", "C"}}, Language::German},
        EnvironmentCase{"LangPosix", {{"LANG", "POSIX"}}, Language::German},
        EnvironmentCase{"LangFrench", {{"LANG", "fr_FR.UTF-8"}}, Language::German},
        EnvironmentCase{"LangBareEn", {{"LANG", "en"}}, Language::English},
        EnvironmentCase{"LangEnWithModifier", {{"LANG", "en_GB@euro"}}, Language::English},
        EnvironmentCase{"LangEnglishLookalike", {{"LANG", "eng_XX"}}, Language::German},
        EnvironmentCase{"MessagesBeforeLang", {{"LC_MESSAGES", "en_US.UTF-8"}, {"LANG", "de_DE.UTF-8"}}, Language::English},
        EnvironmentCase{"AllBeforeMessages", {{"LC_ALL", "de_DE.UTF-8"}, {"LC_MESSAGES", "en_US.UTF-8"}}, Language::German},
        EnvironmentCase{"AllCBeforeLang", {{"LC_ALL", "C"}, {"LANG", "en_US.UTF-8"}}, Language::German},
        EnvironmentCase{"LanguageBeforeAll", {{"LANGUAGE", "en"}, {"LC_ALL", "de_DE.UTF-8"}}, Language::English},
        EnvironmentCase{"LanguageOverC", {{"LANGUAGE", "en_US"}, {"LC_ALL", "C"}}, Language::English},
        EnvironmentCase{"LanguageListFirstKnownWins", {{"LANGUAGE", "fr:en:de"}, {"LANG", "de_DE.UTF-8"}}, Language::English},
        EnvironmentCase{"LanguageListGermanFirst", {{"LANGUAGE", "de:en"}, {"LANG", "en_US.UTF-8"}}, Language::German},
        EnvironmentCase{"LanguageListNoneKnown", {{"LANGUAGE", "fr:it"}, {"LANG", "en_US.UTF-8"}}, Language::German},
        EnvironmentCase{"EmptyLanguageIsUnset", {{"LANGUAGE", ""}, {"LC_ALL", ""}, {"LANG", "en_US.UTF-8"}}, Language::English},
        EnvironmentCase{"EmptyMessagesIsUnset", {{"LC_MESSAGES", ""}, {"LANG", "de_DE.UTF-8"}}, Language::German}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FillIn, ArgumentsGoWhereTheTextPutsThem)
{
    // Places count from 1 and may come in any order or more than once, as a translation may need
    // another word order. Here {2} becomes b and both {1} become a.
    EXPECT_EQ(brennix::core::fill_in("{2} vor {1}, {1} noch einmal", {"a", "b"}), "b vor a, a noch einmal");
    // A place without its argument and braces that are no place stay as written.
    EXPECT_EQ(brennix::core::fill_in("{1} {3} {x} {", {"a"}), "a {3} {x} {");
}

TEST(CatalogueFile, FindsEachTranslationAndLeavesOtherTextsGerman)
{
    Catalogue catalogue;
    // The entry with the empty key is the header that MO files carry; here it names the character
    // set.
    ASSERT_TRUE(catalogue.add_bytes(mo_file({{"", "Content-Type: text/plain; charset=UTF-8\n"},
                                             {"Leertest", "blank test"},
                                             {"Abgebrochen.", "Aborted."},
                                             {"Größe", ""}})));
    EXPECT_EQ(catalogue.find("Leertest"), "blank test");
    EXPECT_EQ(catalogue.find("Abgebrochen."), "Aborted.");
    // The header and an untranslated entry are no translations.
    EXPECT_EQ(catalogue.find("Größe"), "Größe");
    // A key that is not in the catalogue is answered with itself, so callers get a readable German
    // text and need no error check.
    EXPECT_EQ(catalogue.find("Unbekannt"), "Unbekannt");
    // Of the four entries only Leertest and Abgebrochen. count.
    EXPECT_EQ(catalogue.size(), 2u);
}

// Adding is cumulative: the second file must not displace what the first one brought.
TEST(CatalogueFile, ASecondFileAddsItsEntries)
{
    Catalogue catalogue;
    ASSERT_TRUE(catalogue.add_bytes(mo_file({{"Leertest", "blank test"}})));
    ASSERT_TRUE(catalogue.add_bytes(mo_file({{"Datei", "File"}})));
    EXPECT_EQ(catalogue.find("Leertest"), "blank test");
    EXPECT_EQ(catalogue.find("Datei"), "File");
}

TEST(CatalogueFile, ABrokenFileAddsNothing)
{
    // The broken variants below start from this valid file and differ from it in one place, so
    // each refusal has a single cause.
    const std::string good = mo_file({{"Leertest", "blank test"}});
    std::string wrong_magic = good;
    // The first four bytes are the magic number by which an MO file is recognised.
    wrong_magic[0] = 0;
    std::string text_past_end = good;
    // The header takes 28 bytes. The key table follows it here, with a length and then an offset
    // for each key, so 28 + 4 is the offset of the first key.
    text_past_end[28 + 4] = static_cast<char>(0xf0);  // the key's offset
    std::string huge_count = good;
    // The number of entries starts at byte 8 and its highest byte, in little-endian order, is at 8
    // + 3. One entry thus becomes 0x7F000001, and a reader that multiplied this by the size of a
    // table entry in 32 bits would overflow.
    huge_count[8 + 3] = 0x7f;
    // Twenty bytes are less than the header. Cutting 12 from the end removes more than the 11
    // bytes of "blank test" with its closing zero.
    for (const std::string& bytes : {std::string(), good.substr(0, 20), good.substr(0, good.size() - 12), wrong_magic,
                                     text_past_end, huge_count}) {
        Catalogue catalogue;
        EXPECT_FALSE(catalogue.add_bytes(bytes)) << bytes.size();
        // Getting the key back shows that nothing was kept from the part of the file that could
        // still be read.
        EXPECT_EQ(catalogue.find("Leertest"), "Leertest");
    }
    Catalogue catalogue;
    EXPECT_FALSE(catalogue.add_file("/nonexistent/brennix.mo"));
}

TEST(ChosenCatalogue, TextsAreTranslatedOnlyWhileOneIsChosen)
{
    Catalogue catalogue;
    // The key is the text with its place still open. The lookup has to come before the filling,
    // since a text already holding 27C99 would not be found.
    ASSERT_TRUE(catalogue.add_bytes(mo_file({{"Typ \"{1}\" unbekannt.", "Type \"{1}\" unknown."}})));
    EXPECT_EQ(brennix::core::tr("Typ \"{1}\" unbekannt.", {"27C99"}), "Typ \"27C99\" unbekannt.");
    // Hands over the address of a local object. It has to be taken back before the test ends, or
    // later calls of tr would use a destroyed catalogue.
    brennix::core::use_catalogue(&catalogue);
    EXPECT_EQ(brennix::core::tr("Typ \"{1}\" unbekannt.", {"27C99"}), "Type \"27C99\" unknown.");
    EXPECT_EQ(brennix::core::tr("Leertest"), "Leertest");
    // This line is reached even when a check above fails, because EXPECT goes on where ASSERT
    // would leave the test.
    brennix::core::use_catalogue(nullptr);
    EXPECT_EQ(brennix::core::tr("Typ \"{1}\" unbekannt.", {"27C99"}), "Typ \"27C99\" unbekannt.");
}

// The build's check of the catalogues, run on catalogues of our own.
struct CheckRun {
    // Remains -1 if the check could not be started or was ended by a signal.
    int exit = -1;
    std::string output;
};

// Writes two catalogues and runs the check on them: keys.mo maps each German text to itself and so
// says what has to be translated, en.mo holds the given translations. The result is the check's
// exit code and its report, with the changing folder name replaced by DIR.
CheckRun run_check(const std::vector<std::pair<std::string, std::string>>& translations)
{
    brennix::testkit::TempDir dir;
    std::vector<std::pair<std::string, std::string>> keys;
    for (const auto& [german, english] : translations)
        keys.emplace_back(german, german);
    // Adds a key that the caller need not have translated. A list without Leertest, as in the last
    // test, then yields the report of a missing translation.
    keys.emplace_back("Leertest", "Leertest");
    // The stream is a temporary and closes at the end of the statement, so the bytes are in the
    // file before the check reads it.
    std::ofstream(dir / "keys.mo", std::ios::binary) << mo_file(keys);
    std::ofstream(dir / "en.mo", std::ios::binary) << mo_file(translations);
    // popen passes on standard output only; 2>&1 brings the error messages into the same text.
    const std::string command = BRENNIX_BINARY_DIR "/po/brennix-catalogue-check " + (dir / "keys.mo").string() + " " +
                                (dir / "en.mo").string() + " 2>&1";
    CheckRun run;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return run;
    char buffer[512];
    // A line longer than 511 characters arrives in several pieces, which the appending joins
    // again.
    while (std::fgets(buffer, sizeof buffer, pipe))
        run.output += buffer;
    // pclose waits for the command and returns a wait status, not the exit code itself, which is
    // why it is taken apart below.
    const int status = pclose(pipe);
    run.exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // The folder's name is no part of what the check says.
    for (std::size_t at; (at = run.output.find(dir.path().string())) != std::string::npos;)
        run.output.replace(at, dir.path().string().size(), "DIR");
    return run;
}

// The translations may move a placeholder, as {1} and {2} change places here, as long as the same
// ones occur. An && stands for a visible ampersand and passes when both sides have it. A clean run
// prints nothing.
TEST(CatalogueCheck, PassesACompleteCatalogueWithItsPlaceholders)
{
    const CheckRun run = run_check({{"Leertest", "blank test"},
                                    {"{1} Bytes in {2} gespeichert.\n", "{2} holds {1} bytes.\n"},
                                    {"&Datei", "&File"},
                                    {"Zeile 1\rZeile 2 %s", "line 1\rline 2 %s"},
                                    {"Laden && Speichern", "Load && save"}});
    EXPECT_EQ(run.exit, 0) << run.output;
    EXPECT_EQ(run.output, "");
}

TEST(CatalogueCheck, FailsOnAMissingTranslationOrAPlaceholderThatDiffers)
{
    const CheckRun run = run_check({{"{1} Bytes in {2} gespeichert.", "{1} bytes saved."},
                                    {"&Datei", "File"},
                                    {"Zeile 1\rZeile 2", "line 1 line 2"},
                                    {"%d Bytes", "%s bytes"}});
    EXPECT_EQ(run.exit, 1);
    // The differing entries come in the byte order of their German texts (% before &, Z and {),
    // whatever order the list had; missing translations follow after them. The carriage return is
    // written as \r where it is named as a placeholder but appears raw inside the quoted text.
    EXPECT_EQ(run.output,
              "DIR/en.mo: Platzhalter %s statt %d: \"%d Bytes\"\n"
              "DIR/en.mo: Platzhalter (keine) statt &: \"&Datei\"\n"
              "DIR/en.mo: Platzhalter (keine) statt \\r: \"Zeile 1\rZeile 2\"\n"
              "DIR/en.mo: Platzhalter {1} statt {1} {2}: \"{1} Bytes in {2} gespeichert.\"\n"
              "DIR/en.mo: ohne Übersetzung: \"Leertest\"\n");
}

}  // namespace
