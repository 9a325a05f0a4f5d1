/*
 * Checks the registry of thing types, g_things, from the files it reads to the answers it gives.
 * The tests write small .dat, ZRML, catalog and static data files into the fixture's temporary
 * directory, load them through g_things and read the result back by id, category, attribute or
 * name. g_things is shared state, so what one call loaded or cached stays for the next call until
 * it is replaced, cleared or terminated. Logged errors are collected with takeErrors, which also
 * empties the log, so each count covers just the calls since the last one.
 */
#include "AssetTestSupport.h"

#include <gmock/gmock.h>

#include <nlohmann/json.hpp>

#include "support/CatalogWriter.h"
#include "support/WireMessage.h"
#include "support/ZrmlOutline.h"

using testing::HasSubstr;

namespace {

// Fixture for registry tests at game version 860. It starts without any loaded types, so a test
// that needs items calls loadItems itself, and a test that looks at the state after init leaves
// that call out.
class ThingTypeRegistry : public AssetFiles
{
protected:
    void SetUp() override
    {
        AssetFiles::SetUp();
        setGame(860);
    }

    // Items 100 to 102: a full ground, a plain item, a marketable one.
    void loadItems()
    {
        // The header gives signature 1, last item id 102 and one creature. Item ids start at 100,
        // so the four plainType calls close items 100, 101 and 102 and then creature 1, in that
        // order. Adding a record without raising the matching count would shift the records after
        // it.
        DatWriter dat;
        dat.header(1, 102, 1, 0, 0)
            .attr(ThingAttrGround, 120)
            .attr(ThingAttrFullGround)
            .plainType(1)
            .attr(ThingAttrStackable)
            .plainType(2)
            .market(ThingAttrMarket, 1, 0, 0, "short sword", 0, 0)
            .attr(ThingAttrStackable)
            .plainType(3)
            .plainType(4);
        // A failed ASSERT leaves this helper but not the test that called it, so the test goes on
        // with whatever types are there and its own checks fail as well.
        ASSERT_TRUE(loadDat(dat.str()));
        // Drops anything logged while loading, so that later checks for an empty or exact error
        // list see the test's own calls alone.
        takeErrors();
    }

    // Gives the shared null type, not a null pointer, for an id without a loaded type, so the
    // result can be dereferenced even for item(50).
    const ThingTypePtr& item(uint16_t id) { return g_things.getThingType(id, ThingCategoryItem); }
};

// Before any file is loaded each category holds one entry, the null type at id 0. That entry can
// be fetched without an error, yet id 0 does not count as a valid id.
TEST_F(ThingTypeRegistry, AfterInitOnlyIdZeroIsThere)
{
    const ThingTypePtr& null = g_things.getThingType(0, ThingCategoryItem);
    ASSERT_NE(null, nullptr);
    EXPECT_TRUE(null->isNull());
    EXPECT_TRUE(takeErrors().empty());
    EXPECT_FALSE(g_things.isValidThingTypeId(0, ThingCategoryItem));

    struct Case
    {
        uint16_t id;
        uint8_t category;
    };
    // The pairs cover an unknown id in a real category, then id 0 and id 1 in the first category
    // past the real ones, then the largest category value. Id 0 is no exception there: it is an
    // error as soon as the category is wrong.
    for (const Case& c : {Case{1, 0}, Case{0, 4}, Case{1, 4}, Case{0, 255}}) {
        EXPECT_EQ(g_things.getThingType(c.id, c.category), null);
        EXPECT_EQ(g_things.getRawThingType(c.id, c.category), nullptr);
        // The two lookups above log the same line once each, hence two copies. isValidThingTypeId
        // logs nothing, or the next round would find more than two.
        EXPECT_EQ(takeErrors(),
                  std::vector<std::string>(
                      2, fmt::format("Invalid thing type client id {} in category {}", c.id, c.category)));
        EXPECT_FALSE(g_things.isValidThingTypeId(c.id, c.category));
    }
    for (uint8_t category = 0; category < ThingCategoryInvalid; ++category)
        EXPECT_EQ(g_things.getThingTypes(category), ThingTypeList{null});
    // The list of a whole category has no null type to fall back on, so a wrong category throws
    // here where the single lookups log and go on.
    EXPECT_THROW(g_things.getThingTypes(4), stdext::exception);
}

// The slots between 0 and the first item are filled with the same null type. A valid id therefore
// means an id within the loaded range, not a loaded type: 50 and 102 are valid, 103 is not, and a
// caller must still test isNull.
TEST_F(ThingTypeRegistry, IdsBelowTheFirstItemAreValidNullTypes)
{
    loadItems();
    EXPECT_TRUE(item(50)->isNull());
    EXPECT_EQ(g_things.getRawThingType(50, ThingCategoryItem), item(0).get());
    EXPECT_TRUE(g_things.isValidThingTypeId(50, ThingCategoryItem));
    EXPECT_TRUE(g_things.isValidThingTypeId(102, ThingCategoryItem));
    EXPECT_FALSE(g_things.isValidThingTypeId(103, ThingCategoryItem));
    EXPECT_EQ(g_things.getRawThingType(101, ThingCategoryItem), item(101).get());
    EXPECT_TRUE(takeErrors().empty());
}

// The search skips null types and returns matches by rising id. Marking the null type matters
// because every empty slot looked up below 100 leads to that one object, so a search that did not
// skip it would return it.
TEST_F(ThingTypeRegistry, FindingByAttributeListsLoadedTypesInIdOrder)
{
    loadItems();
    // A script may mark the shared null type; it is still found nowhere.
    item(0)->setPathable(false);

    const auto ids = [](const ThingTypeList& types) {
        std::vector<uint16_t> list;
        for (const ThingTypePtr& type : types)
            list.push_back(type->getId());
        return list;
    };
    EXPECT_EQ(ids(g_things.findThingTypeByAttr(ThingAttrStackable, ThingCategoryItem)),
              (std::vector<uint16_t>{101, 102}));
    EXPECT_EQ(ids(g_things.findThingTypeByAttr(ThingAttrFullGround, ThingCategoryItem)), std::vector<uint16_t>{100});
    EXPECT_TRUE(g_things.findThingTypeByAttr(ThingAttrNotPathable, ThingCategoryItem).empty());
    // Creature 1 exists but is not stackable, so this list is empty for want of a match. The next
    // two are empty because the category is no real one, and unlike getThingTypes the search does
    // not throw for that.
    EXPECT_TRUE(g_things.findThingTypeByAttr(ThingAttrStackable, ThingCategoryCreature).empty());
    EXPECT_TRUE(g_things.findThingTypeByAttr(ThingAttrStackable, ThingCategoryInvalid).empty());
    EXPECT_TRUE(g_things.findThingTypeByAttr(ThingAttrStackable, 200).empty());
}

TEST_F(ThingTypeRegistry, CyclopediaNamesPreferTheMarketName)
{
    loadItems();
    EXPECT_EQ(g_things.getCyclopediaItemName(102), "short sword");
    // Without a market name the type's own name, which a .dat file leaves empty.
    EXPECT_EQ(g_things.getCyclopediaItemName(101), "");
    // Id 50 is a null type within the range, so the empty name comes without an error. Id 500 lies
    // past the last item and gives the same empty name but logs one line, which is why the log is
    // read between the two.
    EXPECT_EQ(g_things.getCyclopediaItemName(50), "");
    EXPECT_TRUE(takeErrors().empty());
    EXPECT_EQ(g_things.getCyclopediaItemName(500), "");
    EXPECT_EQ(takeErrors().size(), 1u);
    // No type of a .dat file has a proficiency.
    EXPECT_TRUE(g_things.getProficiencyThings().empty());
}

TEST_F(ThingTypeRegistry, OverridesChangeOpacityImageAndFullGround)
{
    // The profile tells the loader to expect animation blocks and the writer's option below puts
    // them in the file. Both have to be set together, and before loading, or the two would
    // disagree on the layout.
    profile.features.set(Zrc::GameFeatureAnimationBlocks);
    DatFrameGroup animated;
    animated.phases = 3;
    animated.numberSprites(1);
    DatWriter dat({.animationBlocks = true});
    // Item 100 is a full ground with three phases, and item 101 is a plain type without
    // attributes. The overrides then flip the full ground bit of each in the opposite direction.
    dat.header(1, 101, 0, 0, 0).attr(ThingAttrFullGround).endAttributes().frames(animated).plainType(5);
    ASSERT_TRUE(loadDat(dat.str()));
    // Without an animator at this point, the check further down that the custom image removed it
    // would pass for nothing.
    ASSERT_NE(item(100)->getIdleAnimator(), nullptr);

    // The file is saved with its extension and loaded without it, so this also covers the
    // completion of the name. The unknown key sits among valid ones to show that it is ignored and
    // does not fail the load.
    dir.write("overrides.zrml",
              ZrmlOutline()
                  .open("items")
                  .open("100")
                  .entry("opacity", "0.25")
                  .entry("image", "\"/images/floor\"")
                  .entry("full-ground", "true")
                  .entry("unknown-key", "whatever")
                  .close()
                  .open("101")
                  .entry("full-ground", "false")
                  .str());
    ASSERT_TRUE(g_things.loadZrml("/overrides")) << testing::PrintToString(log.texts());
    const ThingType& floor = *item(100);
    EXPECT_FLOAT_EQ(floor.getOpacity(), 0.25f);
    EXPECT_EQ(floor.getCustomImage(), "/images/floor");
    // A custom image is one still picture: setting it brings the three phases down to one and
    // drops the idle animator, so nothing asks for a phase the image does not have.
    EXPECT_EQ(floor.getAnimationPhases(), 1);
    EXPECT_EQ(floor.getIdleAnimator(), nullptr);
    // true clears the bit and false sets it.
    EXPECT_FALSE(floor.isFullGround());
    EXPECT_TRUE(item(101)->isFullGround());
    // Item 101 has no opacity entry and keeps the default, so the values given for item 100 did
    // not carry over to the next node.
    EXPECT_FLOAT_EQ(item(101)->getOpacity(), 1.0f);
}

// Reading applies each override as it meets it and stops at the first error. There is no rollback,
// so a failed load can leave some types changed.
TEST_F(ThingTypeRegistry, OverrideErrorsEndTheReadAndKeepWhatWasApplied)
{
    loadItems();
    struct Case
    {
        const char* name;
        std::string document;
        const char* error;
    };
    const Case cases[] = {
        {"an id that is no number",
         ZrmlOutline()
             .open("items")
             .open("101")
             .entry("opacity", "0.5")
             .close()
             .open("ten")
             .entry("opacity", "0.5")
             .str(),
         "failed to cast value"},
        {"an id out of range", ZrmlOutline().open("effects").open("70000").entry("opacity", "0.5").str(),
         "failed to cast value"},
        {"an id below the first item",
         ZrmlOutline()
             .open("items")
             .open("101")
             .entry("opacity", "0.5")
             .close()
             .open("50")
             .entry("opacity", "0.5")
             .str(),
         "ZRML error in '/overrides.zrml:4': thing not found"},
        {"a category that is none", ZrmlOutline().open("items").close().open("outfits").str(),
         "ZRML error in '/overrides.zrml:2': not a valid thing category"},
        {"a value of the wrong type",
         ZrmlOutline().open("items").open("101").entry("opacity", "0.5").entry("full-ground", "yes").str(),
         "failed to cast node value 'yes'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Undoes the opacity an earlier document applied. The check after the loop then speaks for
        // the last document alone, where 0.5 is applied before the value "yes" fails.
        item(101)->setOpacity(1.0f);
        dir.write("overrides.zrml", c.document);
        EXPECT_FALSE(g_things.loadZrml("/overrides.zrml"));
        const std::vector<std::string> errors = takeErrors();
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_THAT(errors[0], testing::StartsWith("Failed to read dat zrml '/overrides.zrml': "));
        EXPECT_THAT(errors[0], HasSubstr(c.error));
    }
    // The override before the failure stays.
    EXPECT_FLOAT_EQ(item(101)->getOpacity(), 0.5f);
}

// The static data of two monsters and a boss, through the wire format.
WireMessage staticData()
{
    // The colours are head, body, legs and feet by field number 1 to 4. The head is later read
    // back as the index 78, the feet as the colour belonging to index 76.
    const WireMessage colors = WireMessage().int32(1, 78).int32(2, 69).int32(3, 58).int32(4, 76);
    // Field 1 holds a monster and field 4 a boss, each with its id, name, look and category as
    // fields 1 to 4. Inside the look, 1 is the type, 2 the colours, 3 the addons and 4 an item.
    // The second monster leaves out colours and category, and the boss writes category 0
    // explicitly, so absent and zero can be compared.
    return WireMessage()
        .message(1,
                 WireMessage()
                     .varint(1, 36)
                     .bytes(2, "Drake Lord")
                     .message(3, WireMessage().int32(1, 21).message(2, colors).int32(3, 3))
                     .varint(4, 2))
        .message(1, WireMessage().varint(1, 35).bytes(2, "drake hatchling").message(3, WireMessage().int32(1, 22)))
        .message(4,
                 WireMessage()
                     .varint(1, 1200)
                     .bytes(2, "Drake")
                     .message(3, WireMessage().int32(1, 99).int32(3, 1).int32(4, 3031))
                     .varint(4, 0));
}

TEST_F(ThingTypeRegistry, StaticDataGivesTheRaces)
{
    // Two entries have the type staticdata and the later one is used. old.dat is never written, so
    // picking the first would make the load fail.
    dir.write("assets/catalog-content.json",
              CatalogWriter()
                  .entry("staticdata", "old.dat")
                  .entry("appearances", "x.dat")
                  .entry("staticdata", "races.dat")
                  .str());
    dir.write("assets/races.dat", staticData().str());
    ASSERT_TRUE(g_things.loadStaticData("/assets/")) << testing::PrintToString(log.texts());

    const RaceType& lord = g_things.getRaceData(36);
    EXPECT_EQ(lord.name, "Drake Lord");
    EXPECT_EQ(lord.category, 2u);
    EXPECT_TRUE(lord.hasCategory);
    EXPECT_FALSE(lord.boss);
    EXPECT_EQ(lord.outfit.getType(), 21);
    EXPECT_EQ(lord.outfit.getAddons(), 3);
    EXPECT_EQ(lord.outfit.getHead(), 78);
    EXPECT_EQ(lord.outfit.getFeetColor(), getOutfitColor(76));

    // Absent colours stay at index 0; an absent category is told apart from 0.
    const RaceType& hatchling = g_things.getRaceData(35);
    EXPECT_EQ(hatchling.outfit.getType(), 22);
    EXPECT_EQ(hatchling.outfit.getHead(), 0);
    EXPECT_FALSE(hatchling.hasCategory);

    // A look item is the whole look: the look type and addons are left out.
    const RaceType& boss = g_things.getRaceData(1200);
    EXPECT_TRUE(boss.boss);
    EXPECT_TRUE(boss.hasCategory);
    EXPECT_EQ(boss.outfit.getAuxType(), 3031);
    EXPECT_EQ(boss.outfit.getType(), 0);
    EXPECT_EQ(boss.outfit.getAddons(), 0);

    // Unknown ids give the empty race.
    EXPECT_EQ(g_things.getRaceData(7).raceId, 0u);
    EXPECT_EQ(g_things.getRaceData(7).name, "");

    // Names are searched with their case: "Dra" finds the capitalised two.
    const auto names = [](const std::vector<RaceType>& races) {
        std::vector<std::string> list;
        for (const RaceType& race : races)
            list.push_back(race.name);
        return list;
    };
    EXPECT_EQ(names(g_things.getRacesByName("Dra")), (std::vector<std::string>{"Drake Lord", "Drake"}));
    EXPECT_EQ(names(g_things.getRacesByName("dra")), std::vector<std::string>{"drake hatchling"});
    // The text may stand anywhere in the name: "rake" begins none of the three names and still
    // finds them all.
    EXPECT_EQ(names(g_things.getRacesByName("rake")).size(), 3u);
    EXPECT_TRUE(g_things.getRacesByName("Wyrm").empty());
}

// Loads a good set first, then runs each broken catalog or file against it. A failed load has to
// return false, log exactly one line and leave the earlier races in place.
TEST_F(ThingTypeRegistry, StaticDataFailuresLogOnceAndKeepTheRaces)
{
    dir.write("good/catalog-content.json", CatalogWriter().entry("staticdata", "races.dat").str());
    dir.write("good/races.dat", staticData().str());
    ASSERT_TRUE(g_things.loadStaticData("/good/"));

    struct Case
    {
        const char* name;
        std::string catalog;
        std::string file;
        const char* error;
    };
    // An empty catalog or file text means that the file is not written at all. The cases follow
    // the path of a load, backwards: the static data file, the catalog entry that names it, then
    // the catalog itself.
    const Case cases[] = {
        {"a garbage file", CatalogWriter().entry("staticdata", "races.dat").str(), "\x0A\xFF\xFF\xFF\xFF\x0F",
         "Couldn't parse staticdata lib."},
        {"a missing file", CatalogWriter().entry("staticdata", "elsewhere.dat").str(), "", "unable to open file"},
        {"no entry", CatalogWriter().entry("appearances", "races.dat").str(), "", "no entry of type 'staticdata'"},
        {"a file name that is no text", CatalogWriter().raw(R"({"type": "staticdata", "file": 7})").str(), "",
         "has no file name"},
        {"no file name", CatalogWriter().raw(R"({"type": "staticdata"})").str(), "", "has no file name"},
        {"a catalog that is no list", R"({"type": "staticdata", "file": "races.dat"})", "", "is not a list"},
        {"a catalog that is no JSON", "[{\"type\": \"staticdata\",", "", "parse error"},
        {"a missing catalog", "", "", "unable to open file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh directory per case keeps a file of one case from standing in for one that the
        // next leaves out.
        TemporaryDirectory assets("zrc-static");
        if (!c.catalog.empty())
            assets.write("catalog-content.json", c.catalog);
        if (!c.file.empty())
            assets.write("races.dat", c.file);
        ASSERT_TRUE(g_resources.addSearchPath(assets.slashed()));
        // Each case loads from the same path "/", and catalogs are kept by path. Without this call
        // the next case could be answered from the catalog of the one before.
        g_things.clearCatalogCache();
        EXPECT_FALSE(g_things.loadStaticData("/"));
        const std::vector<std::string> errors = takeErrors();
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_THAT(errors[0], testing::StartsWith("Failed to load '/' (StaticData): "));
        EXPECT_THAT(errors[0], HasSubstr(c.error));
        EXPECT_EQ(g_things.getRaceData(36).name, "Drake Lord");
        // Taken out before the directory goes at the end of the round. Left in, its catalog would
        // still be found by the last case, which needs there to be none.
        ASSERT_TRUE(g_resources.removeSearchPath(assets.slashed()));
    }
    // Entries that are no objects, or have no text type, are no entries of a type.
    dir.write(
        "odd/catalog-content.json",
        CatalogWriter().raw("7").raw(R"({"type": 3})").raw(R"({"file": "x"})").entry("staticdata", "races.dat").str());
    dir.write("odd/races.dat", staticData().str());
    EXPECT_TRUE(g_things.loadStaticData("/odd/"));
}

// loadCatalog keeps one parsed document together with its path. Asking again for that path does
// not touch the disk, and asking for another path replaces the document.
TEST_F(ThingTypeRegistry, TheCatalogIsKeptByPath)
{
    dir.write("a/catalog-content.json", CatalogWriter().entry("staticdata", "one.dat").str());
    dir.write("b/catalog-content.json", CatalogWriter().entry("staticdata", "two.dat").str());
    const auto file = [](const nlohmann::json& catalog) { return catalog.at(0).at("file").get<std::string>(); };
    EXPECT_EQ(file(g_things.loadCatalog("/a/")), "one.dat");

    // Changed on disk: the same path answers the kept document.
    dir.write("a/catalog-content.json", CatalogWriter().entry("staticdata", "changed.dat").str());
    EXPECT_EQ(file(g_things.loadCatalog("/a/")), "one.dat");
    EXPECT_EQ(file(g_things.loadCatalog("/b/")), "two.dat");
    // Reading "/b/" took the place of the kept "/a/", so this call reads the disk again and sees
    // the file changed above.
    EXPECT_EQ(file(g_things.loadCatalog("/a/")), "changed.dat");
    EXPECT_EQ(file(g_things.loadCatalog("/a/")), "changed.dat");
    dir.write("a/catalog-content.json", "[]");
    // "/a/" was the last path read, so without clearing, the new empty list on disk would stay
    // unseen.
    g_things.clearCatalogCache();
    EXPECT_TRUE(g_things.loadCatalog("/a/").empty());
    dir.write("a/catalog-content.json", "[1]");
    // Terminating forgets the catalog too: the one-element list written just before is found under
    // a path that was kept a moment ago.
    g_things.terminate();
    g_things.init();
    EXPECT_EQ(g_things.loadCatalog("/a/").size(), 1u);
    // Errors reach the caller.
    EXPECT_THROW(g_things.loadCatalog("/c/"), std::exception);
}

// Finding the path and answering it are separate steps, and both depend on the feature. The good
// directory is tried first without it and must fail, which leaves no path to answer.
TEST_F(ThingTypeRegistry, TheProficienciesFileNeedsItsFeatureAndTheFile)
{
    dir.write("assets/catalog-content.json", CatalogWriter().entry("proficiencies", "proficiencies.json").str());
    dir.write("assets/proficiencies.json", "{}");
    dir.write("nofile/catalog-content.json", CatalogWriter().entry("proficiencies", "proficiencies.json").str());
    dir.write("noentry/catalog-content.json", CatalogWriter().entry("staticdata", "x").str());

    EXPECT_FALSE(g_things.resolveProficienciesFile("/assets/"));
    EXPECT_EQ(g_things.getProficienciesFile(), "");

    profile.features.set(Zrc::GameFeatureProficiencies);
    ASSERT_TRUE(g_things.resolveProficienciesFile("/assets/"));
    EXPECT_EQ(g_things.getProficienciesFile(), "/assets/proficiencies.json");
    // The path is kept, but answered only while the feature is on.
    profile.features.reset(Zrc::GameFeatureProficiencies);
    EXPECT_EQ(g_things.getProficienciesFile(), "");
    profile.features.set(Zrc::GameFeatureProficiencies);

    // Every failure clears the kept path first, and none is logged.
    for (const char* directory : {"/nofile/", "/noentry/", "/nowhere/"}) {
        SCOPED_TRACE(directory);
        // Puts a good path in place before each failing call. An empty answer afterwards can then
        // only come from the failure having cleared it.
        ASSERT_TRUE(g_things.resolveProficienciesFile("/assets/"));
        EXPECT_FALSE(g_things.resolveProficienciesFile(directory));
        EXPECT_EQ(g_things.getProficienciesFile(), "");
    }
    EXPECT_TRUE(takeErrors().empty());

    // A file removed after it was found is no longer answered.
    ASSERT_TRUE(g_things.resolveProficienciesFile("/assets/"));
    // The path was resolved with success just above, so the empty answer shows that the getter
    // looks for the file each time it is asked.
    std::filesystem::remove(dir / "assets/proficiencies.json");
    EXPECT_EQ(g_things.getProficienciesFile(), "");
}

// Terminate empties the type lists completely: not even the null type is left, unlike after init,
// so lookups need init to run first.
TEST_F(ThingTypeRegistry, TerminateReturnsToTheStateBeforeInit)
{
    loadItems();
    dir.write("assets/catalog-content.json", CatalogWriter().entry("staticdata", "races.dat").str());
    dir.write("assets/races.dat", staticData().str());
    ASSERT_TRUE(g_things.loadStaticData("/assets/"));

    g_things.terminate();
    for (uint8_t category = 0; category < ThingCategoryInvalid; ++category)
        EXPECT_TRUE(g_things.getThingTypes(category).empty());
    // Races, the signature and the loaded flag stay.
    EXPECT_EQ(g_things.getRaceData(36).name, "Drake Lord");
    // The flag stays true although the lists are empty now, so it cannot be used to tell whether
    // types are there after a terminate.
    EXPECT_TRUE(g_things.isDatLoaded());
    EXPECT_EQ(g_things.getDatSignature(), 1u);
    // Puts the null types back, since g_things is global and lives on after this test.
    g_things.init();
}

}
