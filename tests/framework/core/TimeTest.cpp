/*
 * Checks the clock, sleep and date-time helpers of stdext, then its type-name demangling. Clock
 * readings are compared with readings taken before and after, and sleeps have just a lower bound,
 * because a busy machine can stretch a wait. The types in demangle_fixture exist for their names,
 * and that namespace has a name so that the expected texts can spell it out.
 */
#include <chrono>
#include <ctime>
#include <string>

#include <gtest/gtest.h>

#include "framework/core/stdext/Demangle.h"
#include "framework/core/stdext/Exception.h"
#include "framework/core/stdext/Time.h"

namespace {

TEST(TimeTest, WallClockSeconds)
{
    const int64_t before = static_cast<int64_t>(std::time(nullptr));
    const int64_t now = stdext::time();
    // The second may change during the test, so the reading is held between two others and not
    // compared for equality.
    const int64_t after = static_cast<int64_t>(std::time(nullptr));
    EXPECT_GE(now, before);
    EXPECT_LE(now, after);
}

TEST(TimeTest, SteadyClockCountsFromOneOriginAndAdvances)
{
    const int64_t millis = stdext::steadyMillis();
    const int64_t micros = stdext::steadyMicros();
    const int64_t millisAfter = stdext::steadyMillis();
    EXPECT_GE(millis, 0);
    // Both count from the same origin: read between two millisecond reads,
    // the microseconds fall between them, however long each read took.
    EXPECT_GE(micros / 1000, millis);
    EXPECT_LE(micros / 1000, millisAfter);

    stdext::sleepMillis(20);
    // Cutting both readings to whole milliseconds loses nothing here: a sleep from 7.9 ms to 27.9
    // ms still gives 27 - 7 = 20.
    EXPECT_GE(stdext::steadyMillis() - millis, 20);
    const int64_t beforeMicros = stdext::steadyMicros();
    stdext::sleepMicros(3000);
    EXPECT_GE(stdext::steadyMicros() - beforeMicros, 3000);
}

TEST(TimeTest, FormatDateTime)
{
    const std::string year = stdext::formatDateTime("%Y");
    // ASSERT guards the next line, since std::stoi throws on text without a number.
    ASSERT_EQ(year.size(), 4u);
    EXPECT_GE(std::stoi(year), 2024);
    EXPECT_EQ(stdext::formatDateTime("x%%y"), "x%y");
    EXPECT_EQ(stdext::formatDateTime(std::string(127, 'a')), std::string(127, 'a'));

    // An empty format is refused with the same message as one whose result is too long; 127
    // characters still came back whole above.
    for (const std::string& format : {std::string(), std::string(128, 'a')}) {
        try {
            stdext::formatDateTime(format);
            ADD_FAILURE() << "no exception for a format of " << format.size() << " bytes";
        } catch (const stdext::string_error& e) {
            EXPECT_STREQ(e.what(), "Failed to format date-time string");
        }
    }
}

}

namespace demangle_fixture {
class Widget
{};
struct Record
{};
enum class Kind { A };
template<typename T>
class Box
{};
}

namespace {

TEST(DemangleTest, NamedTypesReadAsClassAndQualifiedName)
{
    EXPECT_EQ(stdext::demangleType<demangle_fixture::Widget>(), "class demangle_fixture::Widget");
    // A struct reads as "class" too, so callers can rely on one prefix length for both; built-in
    // types and pointers get no prefix.
    EXPECT_EQ(stdext::demangleType<demangle_fixture::Record>(), "class demangle_fixture::Record");
    EXPECT_EQ(stdext::demangleType<demangle_fixture::Box<int>>(), "class demangle_fixture::Box<int>");
    EXPECT_EQ(stdext::demangleType<std::exception>(), "class std::exception");
    EXPECT_EQ(stdext::demangleType<int>(), "int");
    EXPECT_EQ(stdext::demangleType<double*>(), "double*");
    // The class name is what is left after the six-character prefix.
    EXPECT_STREQ(stdext::demangleName(typeid(demangle_fixture::Widget).name()) + 6, "demangle_fixture::Widget");
}

TEST(DemangleTest, UndecoratedNamesComeBackUnchanged)
{
    EXPECT_STREQ(stdext::demangleName("not a mangled name"), "not a mangled name");
    EXPECT_STREQ(stdext::demangleName(""), "");
    // This one is a mangled function name in the Itanium C++ ABI, so it is decoded, unlike the two
    // above.
    EXPECT_STREQ(stdext::demangleName("_Z3foov"), "foo()");
}

TEST(DemangleTest, LongNamesAreCutToTheBuffer)
{
    const std::string longName(3000, 'x');
    const std::string result = stdext::demangleName(longName.c_str());
    // Of the 3000 characters the first 1023 remain, which with the terminating null make 1024
    // bytes.
    EXPECT_EQ(result, std::string(1023, 'x'));
}

}
