/*
 * Checks the helpers that read the command line and the ones that build the usage, start time and
 * log texts. The argument helpers run over tables of argument lists with the expected answer, and
 * a failing row prints its list while the rows after it still run. Fixed texts are compared by
 * content; the start time changes with each run, so only its shape is checked.
 */
#include "StartUp.h"

#include "framework/app/Application.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

namespace {

using Args = std::vector<std::string>;

TEST(StartUp, UserDirComesFromTheFirstArgumentWithThePrefix)
{
    struct Case
    {
        Args args;
        std::string expected;
    };
    // The prefix includes the equals sign, so a bare switch followed by a separate path gives the
    // empty text. What follows that first equals sign is kept whole, further equals signs and
    // blanks included.
    const Case cases[] = {
        {{"prog"}, ""},
        {{"prog", "--user-dir=/tmp/a"}, "/tmp/a"},
        {{"prog", "--user-dir=/tmp/a", "--user-dir=/tmp/b"}, "/tmp/a"},
        // An empty first match still hides a later one.
        {{"prog", "--user-dir=", "--user-dir=/tmp/b"}, ""},
        {{"prog", "--user-dir", "/tmp/a"}, ""},
        {{"prog", "x--user-dir=/tmp/a"}, ""},
        {{"--user-dir=/from/path"}, "/from/path"}, // the program path is scanned too
        {{"prog", "--user-dir=a=b c"}, "a=b c"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(getUserDirArgument(c.args), c.expected) << testing::PrintToString(c.args);
}

TEST(StartUp, HelpSwitchesAreExactAndCaseSensitive)
{
    struct Case
    {
        Args args;
        bool expected;
    };
    const Case cases[] = {
        {{"prog"}, false},
        {{"prog", "--help"}, true},
        {{"prog", "-h"}, true},
        {{"prog", "/?"}, true},
        {{"prog", "--user-dir=x", "-mobile", "-h"}, true},
        {{"--help"}, true},
        {{"prog", "-H"}, false},
        {{"prog", "--HELP"}, false},
        {{"prog", "/h"}, false},
        {{"prog", "--help=1"}, false},
        {{"prog", "-help"}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hasHelpArgument(c.args), c.expected) << testing::PrintToString(c.args);
}

TEST(StartUp, UsageTextNamesTheProgramAndEveryOption)
{
    const std::string text = usageText("/opt/game/client");
    EXPECT_EQ(text.substr(0, text.find('\n')), "Usage: /opt/game/client [options]");
    // Each fragment begins with a newline, so it matches only at the start of a line and fixes the
    // indentation too.
    const char* lines[] = {
        "\n\nGeneral options:\n",
        "\n  --help, -h, /?              Show this help message and exit\n",
        "\n  --user-dir=<path>           Use <path> for configs/profiles instead of the default user dir\n",
        "\n\nDAT debugging:\n",
        "\n    --dump-dat-compact          Emit compact (single-line) JSON\n",
    };
    for (const char* line : lines)
        EXPECT_NE(text.find(line), std::string::npos) << line;
    // The fragments above and the usage line account for eight lines, two blank ones included;
    // this count pins the other three.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 11);
    EXPECT_EQ(text.back(), '\n');
}

TEST(StartUp, StartTimeHasMonthDayYearAndTime)
{
    // "Dec 04 2026 08:57:47": letters, digits and separators at fixed places.
    const std::string text = getStartTimeText();
    const std::string shape = "Aaa 00 0000 00:00:00";
    // Fatal on purpose: the loop below indexes the text by the length of the shape.
    ASSERT_EQ(text.size(), shape.size()) << text;
    for (size_t i = 0; i < shape.size(); ++i) {
        // The character class functions are undefined for negative values, which a plain char may
        // hold.
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // A, a and 0 stand for a class of characters; any other character stands for itself, as
        // the colon at index 14 does.
        const bool fits = shape[i] == 'A' ? std::isupper(c) : shape[i] == 'a' ? std::islower(c)
                        : shape[i] == '0' ? std::isdigit(c) : text[i] == shape[i];
        EXPECT_TRUE(fits) << text << " at " << i;
    }
}

TEST(StartUp, LoggedStartupOptionsNeverShowTheEncryptionPassword)
{
    struct Case
    {
        Args args;
        std::string expected;
    };
    // The program path is left out and each remaining argument gets a blank before it. The
    // password is masked both as the next argument and after an equals sign, while --encrypted is
    // another option and keeps its value.
    const Case cases[] = {
        {{"prog"}, ""},
        {{"prog", "-mobile"}, " -mobile"},
        {{"prog", "--encrypt", "hunter2", "-mobile"}, " --encrypt *** -mobile"},
        {{"prog", "--encrypt=hunter2"}, " --encrypt=***"},
        {{"prog", "--encrypt"}, " --encrypt"},
        {{"prog", "--encrypted", "x"}, " --encrypted x"},
        {{"prog", "--dump-dat-compact", "a b"}, " --dump-dat-compact a b"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Application::startupOptionsForLog(c.args), c.expected) << testing::PrintToString(c.args);
}

}
