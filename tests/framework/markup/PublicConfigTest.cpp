/*
 * Checks how ConfigManager reads atlas sizes and font names from an INI file into its
 * PublicConfig. Each test writes config.ini, or leaves it out, and has it read either by init() or
 * directly by loadSetupConfig(). It then compares the resulting fields, and mostly the logged
 * lines too. Faulty input doesn't stop the reading: a number out of range is clamped with a
 * warning, while a value with no number, or a line that is too long, leaves the default in place.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>

#include "ConfigTestSupport.h"
#include "ZRMLTestSupport.h"

using namespace zrmltest;
using testing::HasSubstr;

namespace {

class PublicConfigFile : public ConfigManagerFiles
{
protected:
    // Counts over the whole life of the test's log, so a test that loads several files has to
    // subtract the count it had before.
    int warnings() const { return log.count("out of range"); }
};

TEST_F(PublicConfigFile, MissingFileKeepsTheDefaults)
{
    configs.init();
    const ConfigManager::PublicConfig& config = configs.getPublicConfig();
    EXPECT_EQ(config.maxAtlasSize, 8192);
    EXPECT_EQ(config.mapAtlasSize, 0);
    EXPECT_EQ(config.foregroundAtlasSize, 2048);
    EXPECT_EQ(config.widgetFontName, "");
    EXPECT_EQ(config.staticTextFontName, "");
    EXPECT_EQ(config.animatedTextFontName, "");
    EXPECT_EQ(config.creatureTextFontName, "");
    EXPECT_EQ(config.itemCountFontName, "");
    ASSERT_EQ(log.texts().size(), 1u);
    EXPECT_THAT(log.texts()[0], HasSubstr("Failed to parse public config 'config.ini': unable to open file"));
    // A missing public config doesn't stop init() from creating the settings.
    EXPECT_NE(configs.getSettings(), nullptr);
}

TEST_F(PublicConfigFile, AtlasSizesAreReadRaisedAndClamped)
{
    struct Case
    {
        const char* name;
        const char* text;
        // The largest atlas is unsigned and reaches 65535, while the two sizes below are signed
        // and run from -32768 to 32767. The same number can therefore fit one key and be clamped
        // for another.
        uint16_t maxAtlasSize;
        int16_t mapAtlasSize;
        int16_t foregroundAtlasSize;
        int warnings;
    };
    // Two limits apply to the largest atlas. A value under 2048 is raised to 2048 without a
    // warning, so 1024 and even -70000 give 2048 and a count of 0. A value above 65535 is clamped
    // with one warning: 70000 gives 65535, where plain wrapping to 16 bits would give 4464. For
    // the signed sizes, 40000 becomes 32767 and -40000 becomes -32768, which makes two warnings in
    // one file.
    const Case cases[] = {
        {"plain values", "[graphics]\nmaxAtlasSize=4096\nmapAtlasSize=1024\nforegroundAtlasSize=512\n", 4096, 1024, 512, 0},
        {"a small largest atlas is raised", "[graphics]\nmaxAtlasSize=1024\n", 2048, 0, 2048, 0},
        {"a negative largest atlas is raised", "[graphics]\nmaxAtlasSize=-70000\n", 2048, 0, 2048, 0},
        {"the field's own top", "[graphics]\nmaxAtlasSize=65535\nmapAtlasSize=32767\nforegroundAtlasSize=-32768\n",
         65535, 32767, -32768, 0},
        {"beyond 16 bits is clamped, not wrapped", "[graphics]\nmaxAtlasSize=70000\n", 65535, 0, 2048, 1},
        {"beyond 32 bits is clamped", "[graphics]\nmaxAtlasSize=99999999999\n", 65535, 0, 2048, 1},
        {"signed sizes clamp at both ends", "[graphics]\nmapAtlasSize=40000\nforegroundAtlasSize=-40000\n", 8192, 32767,
         -32768, 2},
        {"below zero means no atlas", "[graphics]\nmapAtlasSize=-1\n", 8192, -1, 2048, 0},
        {"hexadecimal", "[graphics]\nmaxAtlasSize=0x1000\n", 4096, 0, 2048, 0},
        {"a leading number counts", "[graphics]\nmapAtlasSize=512px\n", 8192, 512, 2048, 0},
        {"no number keeps the default", "[graphics]\nmaxAtlasSize=big\nmapAtlasSize=\n", 8192, 0, 2048, 0},
        {"names ignore case", "[GRAPHICS]\nMAXATLASSIZE=4096\n", 4096, 0, 2048, 0},
        {"another section is not read", "[font]\nmaxAtlasSize=4096\n", 8192, 0, 2048, 0},
        {"a faulty line does not stop the reading", "[graphics]\nno pair here\nmapAtlasSize=256\n", 8192, 256, 2048, 0},
        // Repeated keys join on separate lines, and a number is read from the first.
        {"a repeated key gives its first number", "[graphics]\nmapAtlasSize=256\n[graphics]\nmapAtlasSize=512\n", 8192,
         256, 2048, 0},
        {"comments and blanks", "; sizes\n[graphics]\n  mapAtlasSize = 128 ; small\n", 8192, 128, 2048, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dir.write("config.ini", c.text);
        // A new manager for each case starts from the defaults, so no value carries over from the
        // case before.
        ConfigManager manager;
        const int before = warnings();
        manager.loadSetupConfig("config.ini");
        EXPECT_EQ(manager.getPublicConfig().maxAtlasSize, c.maxAtlasSize);
        EXPECT_EQ(manager.getPublicConfig().mapAtlasSize, c.mapAtlasSize);
        EXPECT_EQ(manager.getPublicConfig().foregroundAtlasSize, c.foregroundAtlasSize);
        EXPECT_EQ(warnings() - before, c.warnings);
    }
}

TEST_F(PublicConfigFile, ClampWarningNamesTheKeyAndBothValues)
{
    dir.write("config.ini", "[graphics]\nmaxAtlasSize=70000\n");
    configs.loadSetupConfig("config.ini");
    ASSERT_EQ(log.texts().size(), 1u);
    // The warning gives the number as written in the file next to the one put in its place, so a
    // user can find the entry to correct.
    EXPECT_THAT(log.texts()[0],
                HasSubstr("Value 70000 of '[graphics] maxAtlasSize' in 'config.ini' is out of range; 65535 is used"));
}

TEST_F(PublicConfigFile, FontNamesAreTakenAsWritten)
{
    // Spaces around the equals sign are dropped, as for widget, but a space inside a name is kept,
    // as in "d e".
    dir.write("config.ini", "[font]\nwidget = verdana-11px\nstatic-text=a\nanimated-text=b\ncreature-text=c\n"
                            "item-count=d e\n[graphics]\nmaxAtlasSize=4096\n");
    configs.init();
    const ConfigManager::PublicConfig& config = configs.getPublicConfig();
    EXPECT_EQ(config.widgetFontName, "verdana-11px");
    EXPECT_EQ(config.staticTextFontName, "a");
    EXPECT_EQ(config.animatedTextFontName, "b");
    EXPECT_EQ(config.creatureTextFontName, "c");
    EXPECT_EQ(config.itemCountFontName, "d e");
    EXPECT_EQ(config.maxAtlasSize, 4096);
    EXPECT_TRUE(log.texts().empty());
}

// The reader's line buffer holds 198 characters: a longer line used to be cut
// there and its tail read as a line of its own.
TEST_F(PublicConfigFile, LongCommentsAreDroppedAndLongSettingsRefusedByLine)
{
    dir.write("config.ini", "[graphics]\n"
                            ";" + std::string(198, '-') + "mapAtlasSize=77\n"
                            "  #" + std::string(300, '-') + "\n"
                            "[font]\r\n"
                            "widget=" + std::string(250, 'w') + "\n"
                            "static-text=" + std::string(198 - 12, 's') + "\n");
    configs.loadSetupConfig("config.ini");
    const ConfigManager::PublicConfig& config = configs.getPublicConfig();
    EXPECT_EQ(config.mapAtlasSize, 0);
    EXPECT_EQ(config.widgetFontName, "");
    EXPECT_EQ(config.staticTextFontName, std::string(198 - 12, 's'));
    // Only the refused setting is reported; the two long comments are dropped silently.
    ASSERT_EQ(log.texts().size(), 1u);
    EXPECT_THAT(log.texts()[0], HasSubstr("Line 5 of 'config.ini' is longer than 198 characters and is ignored"));
}

TEST_F(PublicConfigFile, BinaryAndOversizedTextIsReadWithoutHarm)
{
    std::string text = "[graphics]\nmapAtlasSize=64\n";
    // The zero bytes are added by count, because a string literal appended here would end at its
    // first zero.
    text += std::string(3, '\0');
    text += "[graphics]\nmapAtlasSize=99\n";
    // This section name has no closing bracket, and both it and the key after it are far longer
    // than the 198 characters a line may have.
    text += "[" + std::string(100000, 'x') + "\n";
    text += std::string(100000, 'k') + "=1\n";
    dir.write("config.ini", text);
    configs.loadSetupConfig("config.ini");
    // Reading stops at the first zero byte, as in a C string.
    EXPECT_EQ(configs.getPublicConfig().mapAtlasSize, 64);
}

}
