#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string read_bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every program has a German and an English page, as the build makes them:
// the version of the build in the title line, the section on port
// permissions and SEE ALSO naming the other two programs.
TEST(ManualPages, EveryProgramHasAGermanAndAnEnglishPageWithTheBuildsVersion)
{
    struct Page {
        std::string lang, name, title, permissions, see_also;
        std::vector<std::string> others;
    };
    const std::vector<Page> pages = {
        {"de", "brennix", ".TH BRENNIX 1 \"2026\" \"Brennix 1.0.76\" \"Brennix\"",
         ".SH ZUGRIFF AUF DEN DRUCKERPORT", ".SH SIEHE AUCH", {"brennix\\-cli", "brennix\\-portsim"}},
        {"de", "brennix-cli", ".TH BRENNIX-CLI 1 \"2026\" \"Brennix 1.0.76\" \"Brennix\"",
         ".SH ZUGRIFF AUF DEN DRUCKERPORT", ".SH SIEHE AUCH", {"brennix", "brennix\\-portsim"}},
        {"de", "brennix-portsim", ".TH BRENNIX-PORTSIM 1 \"2026\" \"Brennix 1.0.76\" \"Brennix\"",
         ".SH ZUGRIFF AUF DEN DRUCKERPORT", ".SH SIEHE AUCH", {"brennix", "brennix\\-cli"}},
        {"en", "brennix", ".TH BRENNIX 1 \"2026\" \"Brennix 1.0.76\" \"Brennix\"",
         ".SH PORT PERMISSIONS", ".SH SEE ALSO", {"brennix\\-cli", "brennix\\-portsim"}},
        {"en", "brennix-cli", ".TH BRENNIX-CLI 1 \"2026\" \"Brennix 1.0.76\" \"Brennix\"",
         ".SH PORT PERMISSIONS", ".SH SEE ALSO", {"brennix", "brennix\\-portsim"}},
        {"en", "brennix-portsim", ".TH BRENNIX-PORTSIM 1 \"2026\" \"Brennix 1.0.76\" \"Brennix\"",
         ".SH PORT PERMISSIONS", ".SH SEE ALSO", {"brennix", "brennix\\-cli"}},
    };
    for (const Page& p : pages) {
        const std::string path = BRENNIX_BINARY_DIR "/man/" + p.lang + "/" + p.name + ".1";
        SCOPED_TRACE(path);
        const std::string text = read_bytes(path);
        ASSERT_FALSE(text.empty());
        EXPECT_EQ(text.substr(0, text.find('\n')), p.title);
        EXPECT_EQ(text.find('@'), std::string::npos) << "a placeholder is left";
        EXPECT_NE(text.find("\n" + p.permissions + "\n"), std::string::npos);
        const auto see_also = text.find("\n" + p.see_also + "\n");
        ASSERT_NE(see_also, std::string::npos);
        const std::string tail = text.substr(see_also);
        for (const std::string& other : p.others)
            EXPECT_NE(tail.find("\n.BR " + other + " (1),\n"), std::string::npos) << other;
        EXPECT_NE(tail.find("/usr/share/doc/brennix\\-cli/port\\-server.md"), std::string::npos);

        // Compressed as Debian does: no file name and no time in the gzip header.
        const std::string gz = read_bytes(path + ".gz");
        ASSERT_GE(gz.size(), 10u);
        EXPECT_EQ(gz.substr(0, 3), std::string("\x1f\x8b\x08", 3));
        EXPECT_EQ(static_cast<unsigned char>(gz[3]) & 0x08, 0) << "a file name is stored";
        EXPECT_EQ(gz.substr(4, 4), std::string(4, '\0')) << "a time is stored";
        EXPECT_EQ(static_cast<unsigned char>(gz[8]), 2) << "not compressed with -9";
    }
}

}  // namespace
