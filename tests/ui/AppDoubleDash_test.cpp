/*
 * Passes argument lists through parse_arguments as main() would, to pin down what a bare "--" does
 * to the words after it.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "app/AppOptions.h"
#include "support/CommandLine.h"

namespace brennix::app::test {
namespace {

AppOptions parse_words(std::vector<std::string> words)
{
    // The program name takes the place of argv[0], so the tests list just the arguments.
    words.insert(words.begin(), "brennix");
    testkit::CommandLine line(std::move(words));
    return parse_arguments(line.argc(), line.argv());
}

// After "--" the word is the image file, however it starts; still only one.
TEST(AppOptionsDoubleDash, EndsTheOptionsBeforeTheImageFile)
{
    const AppOptions dashed = parse_words({"--type", "2764", "--", "--help.hex"});
    EXPECT_EQ(dashed.image_file, "--help.hex");
    EXPECT_FALSE(dashed.help);
    EXPECT_EQ(parse_words({"--", "-x.bin"}).image_file, "-x.bin");
    try {
        // The limit counts across the "--": a.hex before it is the first file, b.hex after it the
        // second.
        parse_words({"a.hex", "--", "b.hex"});
        ADD_FAILURE() << "a second image file was taken";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "Nur eine Bilddatei kann angegeben werden (\"b.hex\" ist die zweite).");
    }
}

}  // namespace
}  // namespace brennix::app::test
