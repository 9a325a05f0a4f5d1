/*
 * Checks how GameConfig fills itself from data/setup.zrml and turns its font settings into loaded
 * fonts. A test writes the document into a temporary directory, loadConfig reads it through
 * g_resources and puts the font names of config.ini over it, and loadFonts then resolves those
 * names through g_fonts. That order is needed: config.ini has to be loaded before loadConfig, and
 * loadConfig has to run before loadFonts. The resource, configuration and font managers are
 * globals that outlive a test, so the fixtures start and reset them around each one.
 */
#include "client/core/GameConfig.h"
#include "framework/graphics/BitmapFont.h"
#include "framework/graphics/FontManager.h"
#include "framework/markup/ConfigManager.h"
#include "framework/resources/ResourceManager.h"
#include "support/LogCapture.h"
#include "support/TemporaryDirectory.h"
#include "support/TrueTypeWriter.h"
#include "support/ZrmlOutline.h"

#include <filesystem>
#include <map>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

// A work directory holding the setup document and config.ini as a test writes them.
class SetupDocument : public testing::Test
{
protected:
    void SetUp() override
    {
        // The directory becomes a search path, so its files are found under names such as
        // "/data/setup.zrml". If this fatal check fails, googletest does not run the test body.
        g_resources.init("test_game_config");
        ASSERT_TRUE(g_resources.addSearchPath(dir.slashed()));
    }
    void TearDown() override
    {
        // The font names of config.ini live on in the configuration manager.
        dir.write("config.ini", "[font]\nwidget=\nstatic-text=\nanimated-text=\ncreature-text=\nitem-count=\n");
        // The file is found through the search path, so it has to be read before the resources are
        // terminated. Empty names count as not given, which leaves later tests with the names of
        // their own documents.
        g_configs.loadSetupConfig("/config.ini");
        g_resources.terminate();
    }

    // Writing again replaces the earlier document, which the tests that load several in turn rely
    // on.
    void writeSetup(const std::string& text) { dir.write("data/setup.zrml", text); }

    // Returns the error lines of the whole test so far, not just those of the last load. A test
    // that loads more than once has to tell the new ones apart itself.
    std::vector<std::string> errors() const
    {
        std::vector<std::string> lines;
        for (const auto& line : log.lines())
            if (line.level == Fw::LogError)
                lines.push_back(line.text);
        return lines;
    }

    // Members are built before SetUp, so constructing a GameConfig must not need the resources.
    // They are destroyed in reverse order, the configuration first and the directory last.
    TemporaryDirectory dir{"zrc-setup"};
    LogCapture log;
    GameConfig config;
};

TEST_F(SetupDocument, WithoutADocumentEveryValueKeepsItsDefault)
{
    // A missing document is logged once and does not throw, and the object stays usable with the
    // values it was built with.
    config.loadConfig();
    ASSERT_EQ(errors().size(), 1u);
    EXPECT_THAT(
        errors()[0],
        testing::StartsWith("Failed to read config zrml '/data/setup': unable to open file '/data/setup.zrml'"));

    EXPECT_EQ(config.getSpriteSize(), 32);
    EXPECT_EQ(config.getLastSupportedVersion(), 740);
    EXPECT_FALSE(config.isDrawingTyping());
    EXPECT_EQ(config.getTypingIcon(), "/images/game/console/typing");
    EXPECT_EQ(config.getMapViewport(), Size(8, 6));
    EXPECT_EQ(config.getMapMaxZ(), 15);
    EXPECT_EQ(config.getMapSeaFloor(), 7);
    EXPECT_EQ(config.getMapUndergroundFloor(), 8);
    EXPECT_EQ(config.getMapAwareUndergroundFloorRange(), 2);
    EXPECT_FALSE(config.isExtendedViewUI());
    EXPECT_EQ(config.getTileMaxElevation(), 24);
    EXPECT_EQ(config.getTileMaxThings(), 10);
    EXPECT_EQ(config.getTileTransparentFloorViewRange(), 2);
    EXPECT_FALSE(config.isDrawingInformationByWidget());
    EXPECT_TRUE(config.isForcingNewWalkingFormula());
    EXPECT_FALSE(config.isAdjustCreatureInformationBasedCropSize());
    EXPECT_TRUE(config.isUseCropSizeForUIDraw());
    EXPECT_EQ(config.getShieldBlinkTicks(), 500);
    EXPECT_EQ(config.getVolatileSquareDuration(), 1000);
    EXPECT_EQ(config.getCreatureDiagonalWalkSpeed(), 3.0);
    EXPECT_EQ(config.getPlayerDiagonalWalkSpeed(), 3.0);
    EXPECT_EQ(config.getInvisibleTicksPerFrame(), 500);
    EXPECT_EQ(config.getItemTicksPerFrame(), 500);
    EXPECT_EQ(config.getEffectTicksPerFrame(), 75);
    EXPECT_EQ(config.getMissileTicksPerFrame(), 75);
    EXPECT_EQ(config.getAnimatedTextDuration(), 1000);
    EXPECT_EQ(config.getStaticDurationPerCharacter(), 60);
    EXPECT_EQ(config.getMinStaticTextDuration(), 3000);
    // The settings are the font names as configured and can be read without any font loaded. The
    // slots are separate and stay empty until loadFonts.
    EXPECT_EQ(config.getCreatureTextFontSetting(), "sans-11px-rounded");
    EXPECT_EQ(config.getAnimatedTextFontSetting(), "sans-11px-rounded");
    EXPECT_EQ(config.getStaticTextFontSetting(), "sans-11px-rounded");
    EXPECT_EQ(config.getWidgetFontSetting(), "sans-11px-antialised");
    EXPECT_EQ(config.getItemCountFontSetting(), "sans-8px-rounded");
    // No font is loaded: the slots answer no names.
    EXPECT_EQ(config.getWidgetTextFontName(), "");
}

TEST_F(SetupDocument, EveryKeySetsItsValueInItsSection)
{
    // Apart from max-z, the values written for known keys differ from the defaults, so a key that
    // is not read shows up below. The same key stands in several sections on purpose:
    // diagonal-walk-speed is 2.5 for creatures and 1.5 for the player, and the sprite-size 16
    // under "other" must not replace the 64 under "game".
    writeSetup(ZrmlOutline()
                   .open("game")
                   .entry("sprite-size", "64")
                   .entry("draw-typing", "true")
                   .entry("typing-icon", "\"/images/typing\"")
                   .open("map")
                   .entry("viewport", "9 7")
                   .entry("max-z", "271")
                   .entry("sea-floor", "8")
                   .entry("underground-floor", "9")
                   .entry("aware-underground-floor-range", "3")
                   .entry("extended-view-ui", "true")
                   .close()
                   .open("tile")
                   .entry("max-elevation", "30")
                   .entry("max-things", "11")
                   .entry("transparent-floor-view-range", "4")
                   .close()
                   .open("creature")
                   .entry("draw-information-by-widget-beta", "true")
                   .entry("force-new-walking-formula", "false")
                   .entry("adjust-creature-information-based-crop-size", "true")
                   .entry("use-crop-size-for-ui-draw", "false")
                   .entry("shield-blink-ticks", "70000")
                   .entry("volatile-square-duration", "900")
                   .entry("diagonal-walk-speed", "2.5")
                   .entry("unknown", "ignored")
                   .close()
                   .open("player")
                   .entry("diagonal-walk-speed", "1.5")
                   .close()
                   .open("render")
                   .entry("invisible-ticks-per-frame", "400")
                   .entry("item-ticks-per-frame", "300")
                   .entry("effect-ticks-per-frame", "50")
                   .entry("missile-ticks-per-frame", "60")
                   .entry("animated-text-duration", "800")
                   .entry("static-duration-per-character", "70")
                   .entry("min-static-text-duration", "2000")
                   // A key given twice: the later one counts.
                   .entry("item-ticks-per-frame", "350")
                   .close()
                   .close()
                   .open("font")
                   .entry("widget", "verdana-11px")
                   .entry("item-count", "\"tiny|8\"")
                   .close()
                   .open("other")
                   .entry("sprite-size", "16")
                   .str());
    config.loadConfig();
    // Neither the unknown key under "creature" nor the unknown section "other" is an error.
    EXPECT_TRUE(errors().empty()) << testing::PrintToString(errors());

    EXPECT_EQ(config.getSpriteSize(), 64);
    EXPECT_TRUE(config.isDrawingTyping());
    EXPECT_EQ(config.getTypingIcon(), "/images/typing");
    EXPECT_EQ(config.getMapViewport(), Size(9, 7));
    // Integers keep the low bits their member holds.
    EXPECT_EQ(config.getMapMaxZ(), 15);
    EXPECT_EQ(config.getMapSeaFloor(), 8);
    EXPECT_EQ(config.getMapUndergroundFloor(), 9);
    EXPECT_EQ(config.getMapAwareUndergroundFloorRange(), 3);
    EXPECT_TRUE(config.isExtendedViewUI());
    EXPECT_EQ(config.getTileMaxElevation(), 30);
    EXPECT_EQ(config.getTileMaxThings(), 11);
    EXPECT_EQ(config.getTileTransparentFloorViewRange(), 4);
    EXPECT_TRUE(config.isDrawingInformationByWidget());
    EXPECT_FALSE(config.isForcingNewWalkingFormula());
    EXPECT_TRUE(config.isAdjustCreatureInformationBasedCropSize());
    EXPECT_FALSE(config.isUseCropSizeForUIDraw());
    // The member holds 16 bits, so 70000 is kept as 4464. In the same way max-z, given as 271,
    // keeps its low 8 bits, 271 - 256 = 15.
    EXPECT_EQ(config.getShieldBlinkTicks(), 70000 - 65536);
    EXPECT_EQ(config.getVolatileSquareDuration(), 900);
    EXPECT_EQ(config.getCreatureDiagonalWalkSpeed(), 2.5);
    EXPECT_EQ(config.getPlayerDiagonalWalkSpeed(), 1.5);
    EXPECT_EQ(config.getInvisibleTicksPerFrame(), 400);
    EXPECT_EQ(config.getItemTicksPerFrame(), 350);
    EXPECT_EQ(config.getEffectTicksPerFrame(), 50);
    EXPECT_EQ(config.getMissileTicksPerFrame(), 60);
    EXPECT_EQ(config.getAnimatedTextDuration(), 800);
    EXPECT_EQ(config.getStaticDurationPerCharacter(), 70);
    EXPECT_EQ(config.getMinStaticTextDuration(), 2000);
    EXPECT_EQ(config.getWidgetFontSetting(), "verdana-11px");
    // The quotes of the document are gone, but the part after the bar stays, because a size is not
    // taken out of the name until the fonts are loaded.
    EXPECT_EQ(config.getItemCountFontSetting(), "tiny|8");
    // The font section is present but lacks this key, so the default stays for this one name.
    EXPECT_EQ(config.getStaticTextFontSetting(), "sans-11px-rounded");
}

TEST_F(SetupDocument, AValueThatDoesNotConvertEndsTheRead)
{
    // The value that cannot be converted stands in the middle, with good entries before it and
    // after it, in its own section and in later ones.
    writeSetup(ZrmlOutline()
                   .open("game")
                   .open("tile")
                   .entry("max-elevation", "30")
                   .entry("max-things", "many")
                   .entry("transparent-floor-view-range", "4")
                   .close()
                   .open("render")
                   .entry("item-ticks-per-frame", "300")
                   .close()
                   .close()
                   .open("font")
                   .entry("widget", "verdana-11px")
                   .str());
    config.loadConfig();
    ASSERT_EQ(errors().size(), 1u);
    EXPECT_THAT(errors()[0], testing::StartsWith("Failed to read config zrml '/data/setup': "));
    EXPECT_THAT(errors()[0], testing::HasSubstr("failed to cast node value 'many'"));
    // The read follows the document and is not rolled back. The elevation before the bad value is
    // kept, while max-things itself and what comes after it, including the font section, stay at
    // their defaults.
    EXPECT_EQ(config.getTileMaxElevation(), 30);
    EXPECT_EQ(config.getTileMaxThings(), 10);
    EXPECT_EQ(config.getTileTransparentFloorViewRange(), 2);
    EXPECT_EQ(config.getItemTicksPerFrame(), 500);
    EXPECT_EQ(config.getWidgetFontSetting(), "sans-11px-antialised");
}

TEST_F(SetupDocument, ValuesTheClientCannotUseGoBackToTheirDefaults)
{
    // Each case gives the entries for the two sections, the three values expected after the load
    // and a part of each expected error, in the order logged. Floor numbers grow downwards, so
    // sea-floor 10 is "below" max-z 9 and goes back to 7, while a floor equal to max-z is
    // accepted. Unlike a failed conversion, one refused floor does not keep the other from being
    // reported.
    const struct
    {
        std::string name;
        std::vector<std::pair<std::string, std::string>> game, map;
        uint8_t spriteSize, seaFloor, undergroundFloor;
        std::vector<std::string> errors;
    } cases[] = {
        {"sprite size 0", {{"sprite-size", "0"}}, {}, 32, 7, 8, {"sprite-size 0 is no size"}},
        {"sprite size 256 keeps its low byte 0", {{"sprite-size", "256"}}, {}, 32, 7, 8, {"sprite-size 0 is no size"}},
        {"floors below max z", {}, {{"max-z", "9"}, {"sea-floor", "10"}, {"underground-floor", "11"}}, 32, 7, 8,
         {"sea-floor 10 is below max-z 9", "underground-floor 11 is below max-z 9"}},
        {"floors at max z", {{"sprite-size", "64"}}, {{"max-z", "9"}, {"sea-floor", "9"}, {"underground-floor", "9"}},
         64, 9, 9, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ZrmlOutline outline;
        outline.open("game");
        for (const auto& [key, value] : c.game)
            outline.entry(key, value);
        outline.open("map");
        for (const auto& [key, value] : c.map)
            outline.entry(key, value);
        writeSetup(outline.close().close().str());
        // A new object for each case, so that values accepted in an earlier one cannot be taken
        // for the result of this one.
        GameConfig fresh;
        // The log keeps growing over the cases. Remembering its size lets the lines of this load
        // be cut out: the third case starts at 2, after one error from each of the first two, and
        // takes the lines from there on.
        const size_t before = errors().size();
        fresh.loadConfig();
        EXPECT_EQ(fresh.getSpriteSize(), c.spriteSize);
        EXPECT_EQ(fresh.getMapSeaFloor(), c.seaFloor);
        EXPECT_EQ(fresh.getMapUndergroundFloor(), c.undergroundFloor);
        const std::vector<std::string> all = errors();
        std::vector<std::string> lines(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
        // A fatal check, because the loop below uses the same index for both lists.
        ASSERT_EQ(lines.size(), c.errors.size());
        for (size_t i = 0; i < lines.size(); ++i) {
            EXPECT_THAT(lines[i], testing::StartsWith("Failed to read config zrml '/data/setup': "));
            EXPECT_THAT(lines[i], testing::HasSubstr(c.errors[i]));
        }
    }
}

TEST_F(SetupDocument, FontNamesOfConfigIniReplaceTheDocumentsUnlessEmpty)
{
    // The four names cover the possible mixes. The widget font is in both files and config.ini
    // wins, the empty static-text leaves the document its say, creature-text is in config.ini
    // alone and replaces the default, and animated-text is in neither.
    writeSetup(ZrmlOutline().open("font").entry("widget", "verdana-11px").entry("static-text", "serif-12px").str());
    dir.write("config.ini", "[font]\nwidget=terminus-14px\nstatic-text=\ncreature-text=mono-10px\n");
    // Has to come before loadConfig, which picks up the names held by the configuration manager at
    // that moment.
    g_configs.loadSetupConfig("/config.ini");
    config.loadConfig();
    EXPECT_EQ(config.getWidgetFontSetting(), "terminus-14px");
    EXPECT_EQ(config.getStaticTextFontSetting(), "serif-12px");
    EXPECT_EQ(config.getCreatureTextFontSetting(), "mono-10px");
    EXPECT_EQ(config.getAnimatedTextFontSetting(), "sans-11px-rounded");

    // Even when the document cannot be read.
    GameConfig unread;
    // The text x is no number, so the read fails at its first entry. The names of config.ini must
    // therefore be applied whether or not the document could be read.
    writeSetup("game:\n  sprite-size: x\n");
    unread.loadConfig();
    EXPECT_EQ(unread.getWidgetFontSetting(), "terminus-14px");
    EXPECT_EQ(unread.getCreatureTextFontSetting(), "mono-10px");
}

TEST_F(SetupDocument, TheBundledDocumentHoldsTheDefaults)
{
    // The macro has to be a string literal, since it is joined with the relative part at compile
    // time. The path is then resolved to one without the "..".
    const std::string bundled = std::filesystem::weakly_canonical(ZRC_TEST_DATA_DIR "/../../game_data").string();
    ASSERT_TRUE(g_resources.addSearchPath(bundled));
    config.loadConfig();
    EXPECT_TRUE(errors().empty()) << testing::PrintToString(errors());
    // Compared with a freshly built object instead of written numbers, so a default changed in the
    // code but not in the document, or the other way round, fails here for the four values
    // checked.
    const GameConfig defaults;
    EXPECT_EQ(config.getMapUndergroundFloor(), defaults.getMapUndergroundFloor());
    EXPECT_EQ(config.getMapViewport(), defaults.getMapViewport());
    EXPECT_EQ(config.getWidgetFontSetting(), defaults.getWidgetFontSetting());
    EXPECT_EQ(config.getMinStaticTextDuration(), defaults.getMinStaticTextDuration());
}

// The fonts of the setup document, loaded through the font manager from a
// small TrueType face written into the work directory ("/fonts/box.ttf").
class GameFonts : public SetupDocument
{
protected:
    void SetUp() override
    {
        SetupDocument::SetUp();
        g_fonts.init();
        // The face has a single glyph, which is enough because the tests compare the names of
        // fonts and never what they draw.
        dir.write("fonts/box.ttf", true_type::file(1024, {{'A', {0, 0, 256, 512, 320}}}));
    }
    void TearDown() override
    {
        // Undone in the reverse order of SetUp: the configuration lets go of its fonts, then the
        // font manager ends, and the resources go last.
        config.terminate();
        g_fonts.terminate();
        SetupDocument::TearDown();
    }

    // The map writes the keys in alphabetical order, whatever order the caller lists them in. Keys
    // left out keep their default names.
    void writeFonts(const std::map<std::string, std::string>& names)
    {
        ZrmlOutline outline;
        outline.open("font");
        for (const auto& [key, name] : names)
            outline.entry(key, name);
        writeSetup(outline.str());
    }
    // A null font becomes a text of its own, so an empty slot shows as a failed comparison instead
    // of a crash.
    static std::string nameOf(const BitmapFontPtr& font) { return font ? font->getName() : "(none)"; }
    // The names come in the order the manager holds them, so comparing two such lists also notices
    // a font added or moved.
    std::vector<std::string> registered() const
    {
        std::vector<std::string> names;
        for (const BitmapFontPtr& font : g_fonts.getFonts())
            names.push_back(font->getName());
        return names;
    }
};

TEST_F(GameFonts, ADescriptorLoadsItsTrueTypeFontAndTakesItsName)
{
    struct Case
    {
        std::string descriptor;
        // The font the slot ends with (box_30, loaded first, is the default
        // font) and the name the setting reads as then.
        std::string font;
        std::string setting;
    };
    // A descriptor is path, size, stroke width and colour, parted by bars. The name of the loaded
    // font is built from these: box.ttf at 12 gives box_12, and a stroke of 2 in red adds
    // _s2_ff0000ff, the colour with its alpha in hexadecimal.
    const std::vector<Case> cases{
        {"/fonts/box.ttf|12", "box_12", "box_12"},
        {"/fonts/box.ttf| 12px", "box_12", "box_12"},
        // A stroke is black unless a colour is given; a stroke width below 0 is none.
        {"/fonts/box.ttf|12|2", "box_12_s2_000000ff", "box_12_s2_000000ff"},
        {"/fonts/box.ttf|12|2|red", "box_12_s2_ff0000ff", "box_12_s2_ff0000ff"},
        {"/fonts/box.ttf|12|2|no colour", "box_12_s2_000000ff", "box_12_s2_000000ff"},
        {"/fonts/box.ttf|12|-3|red", "box_12", "box_12"},
        {"/fonts/box.ttf|12|wide", "box_12", "box_12"},
        // No size, none above 0 or none an int holds: nothing is loaded.
        {"/fonts/box.ttf|0", "box_30", "/fonts/box.ttf|0"},
        {"/fonts/box.ttf|-4", "box_30", "/fonts/box.ttf|-4"},
        {"/fonts/box.ttf|large", "box_30", "/fonts/box.ttf|large"},
        {"/fonts/box.ttf|", "box_30", "/fonts/box.ttf|"},
        {"/fonts/box.ttf||12", "box_30", "/fonts/box.ttf||12"},
        {"/fonts/box.ttf|99999999999", "box_30", "/fonts/box.ttf|99999999999"},
        {"/fonts/none.ttf|12", "box_30", "/fonts/none.ttf|12"},
        // A plain name is looked up as it is.
        {"box_30", "box_30", "box_30"},
        {"nowhere", "box_30", "nowhere"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.descriptor);
        // Emptied for each case, so that box_30 is again the first font loaded and with that the
        // default, and so that the count at the end of the loop starts from one.
        g_fonts.clearFonts();
        ASSERT_EQ(g_fonts.loadTTFFont("/fonts/box.ttf", 30, 0, Color::black), "box_30");
        // The widget slot names the font already loaded. It adds nothing to the count and keeps
        // box_30 as the default that a failed descriptor falls back on.
        writeFonts({{"creature-text", c.descriptor}, {"widget", "box_30"}});
        GameConfig fonts;
        fonts.loadConfig();
        fonts.loadFonts();
        EXPECT_EQ(nameOf(fonts.getCreatureNameFont()), c.font);
        EXPECT_EQ(fonts.getCreatureNameFontName(), c.font);
        // On success the descriptor is replaced by the name of the font. On failure it stays as
        // written, although the slot already holds the default font.
        EXPECT_EQ(fonts.getCreatureTextFontSetting(), c.setting);
        // Loaded once; a failed descriptor loads nothing.
        EXPECT_EQ(registered().size(), c.font == "box_30" ? 1u : 2u);
    }
}

TEST_F(GameFonts, FiveSlotsFromTheirNamesTheWidgetFontBecomingTheDefault)
{
    // Mixes the kinds of names: two descriptors that load a font, one name that is unknown, and
    // two that fit the fonts loaded by hand below.
    writeFonts({{"creature-text", "/fonts/box.ttf|12"},
                {"animated-text", "nowhere"},
                {"static-text", "box_10"},
                {"widget", "/fonts/box.ttf|14"},
                {"item-count", "box_8"}});
    config.loadConfig();
    // The order counts: size 10 is loaded first and so becomes the default font that the unknown
    // name falls back on.
    for (const int size : {10, 8})
        ASSERT_FALSE(g_fonts.loadTTFFont("/fonts/box.ttf", size, 0, Color::black).empty());
    const BitmapFontPtr firstLoaded = g_fonts.getDefaultFont();
    ASSERT_EQ(nameOf(firstLoaded), "box_10");

    // Nothing is held before the fonts are loaded.
    for (const BitmapFontPtr& font : {config.getCreatureNameFont(), config.getAnimatedTextFont(),
                                      config.getStaticTextFont(), config.getItemCountFont()})
        EXPECT_EQ(font, nullptr);
    EXPECT_EQ(config.getWidgetTextFontName(), "");

    // The animated text slot has to be resolved before the widget font becomes the default.
    // Otherwise the unknown name would end with box_14 here instead of box_10.
    config.loadFonts();
    EXPECT_EQ(nameOf(config.getCreatureNameFont()), "box_12");
    EXPECT_EQ(config.getAnimatedTextFont(), firstLoaded) << "an unknown name: the default font of then";
    EXPECT_EQ(log.count(Fw::LogError, "Font 'nowhere' not found"), 1);
    EXPECT_EQ(nameOf(config.getStaticTextFont()), "box_10");
    EXPECT_EQ(nameOf(config.getItemCountFont()), "box_8");
    EXPECT_EQ(config.getCreatureNameFontName(), "box_12");
    EXPECT_EQ(config.getAnimatedTextFontName(), "box_10");
    EXPECT_EQ(config.getStaticTextFontName(), "box_10");
    EXPECT_EQ(config.getWidgetTextFontName(), "box_14");
    EXPECT_EQ(nameOf(g_fonts.getDefaultFont()), "box_14") << "the widget font is the default now";
    // The setting now holds a plain name, so another load finds the font by name and does not open
    // the file again.
    EXPECT_EQ(config.getWidgetFontSetting(), "box_14");

    // Loaded again, the descriptors are names: nothing is loaded twice.
    const std::vector<std::string> before = registered();
    // The unknown name was never replaced, so it is looked up again and falls back on the default
    // of this moment, which is the widget font box_14.
    config.loadFonts();
    EXPECT_EQ(registered(), before);
    EXPECT_EQ(nameOf(config.getCreatureNameFont()), "box_12");
    EXPECT_EQ(config.getAnimatedTextFontName(), "box_14") << "the default font has changed since";

    // Empties the slots, after which the font names read as "" again. TearDown calls it once more,
    // so it has to work on a configuration that holds no fonts.
    config.terminate();
    for (const BitmapFontPtr& font : {config.getCreatureNameFont(), config.getAnimatedTextFont(),
                                      config.getStaticTextFont(), config.getItemCountFont()})
        EXPECT_EQ(font, nullptr);
    EXPECT_EQ(config.getCreatureNameFontName(), "");
    EXPECT_EQ(config.getWidgetTextFontName(), "");
}

}
