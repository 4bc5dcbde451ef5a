#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "files/ImageFormat.h"

namespace brennix::test {
namespace {

std::string read_text(const std::string& path)
{
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A file manager opens with Brennix exactly the files the desktop entry names
// by type and the shared-MIME package gives those types by extension: each
// such file must be one the program reads as that format by its name alone.
TEST(DesktopFiles, TheFileTypesOfferedAreTheFormatsTheProgramReadsByTheirExtension)
{
    const std::string entry = read_text(BRENNIX_SOURCE_DIR "/packaging/brennix.desktop");
    EXPECT_NE(entry.find("\nMimeType=text/x-ihex;text/x-srecord;\n"), std::string::npos);
    EXPECT_EQ(entry.find("application/octet-stream"), std::string::npos);

    const std::string mime = read_text(BRENNIX_SOURCE_DIR "/packaging/brennix-mime.xml");
    std::map<std::string, std::vector<std::string>> globs;
    const std::regex type_block(R"re(<mime-type type="([^"]+)">([\s\S]*?)</mime-type>)re");
    const std::regex glob(R"re(<glob pattern="\*\.([^"]+)"/>)re");
    for (std::sregex_iterator t(mime.begin(), mime.end(), type_block), end; t != end; ++t) {
        const std::string body = (*t)[2];
        for (std::sregex_iterator g(body.begin(), body.end(), glob); g != end; ++g)
            globs[(*t)[1]].push_back((*g)[1]);
    }
    const std::map<std::string, std::vector<std::string>> expected = {
        {"text/x-ihex", {"hex", "ihx", "ihex"}},
        {"text/x-srecord", {"s19", "s28", "s37", "srec", "mot"}},
    };
    EXPECT_EQ(globs, expected);

    const std::map<std::string, files::ImageFormat> format_of_type = {
        {"text/x-ihex", files::ImageFormat::IntelHex},
        {"text/x-srecord", files::ImageFormat::SRecord},
    };
    for (const auto& [type, extensions] : globs)
        for (const std::string& ext : extensions)
            EXPECT_EQ(files::format_from_extension("firmware." + ext), format_of_type.at(type))
                << ext;
}

// The desktop entry's action starts the desktop program on the simulated board.
TEST(DesktopFiles, TheSimulatorActionStartsTheProgramOnTheSimulatedBoard)
{
    const std::string entry = read_text(BRENNIX_SOURCE_DIR "/packaging/brennix.desktop");
    EXPECT_NE(entry.find("\nActions=simulator;\n"), std::string::npos);
    const auto action = entry.find("\n[Desktop Action simulator]\n");
    ASSERT_NE(action, std::string::npos);
    const std::string body = entry.substr(action);
    EXPECT_NE(body.find("\nName=Simulierter Brenner\n"), std::string::npos);
    EXPECT_NE(body.find("\nExec=brennix --port sim\n"), std::string::npos);
}

}  // namespace
}  // namespace brennix::test
