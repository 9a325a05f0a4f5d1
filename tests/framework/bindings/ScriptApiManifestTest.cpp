#include "BindingsTestSupport.h"
#include "client/game/Client.h"

#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// One row of the API list: which table or class an entry belongs to, that
// owner's kind and script base, the entry's script name and kind.
struct ApiEntry
{
    std::string owner;
    std::string ownerKind;
    std::string base;
    std::string name;
    std::string kind;
};

// A run of consecutive rows with one owner: what one registration group makes.
struct ApiGroup
{
    std::string owner;
    std::string ownerKind;
    std::string base;
    std::vector<ApiEntry> entries;
};

std::vector<std::string> splitRow(const std::string& line)
{
    std::vector<std::string> fields;
    std::stringstream stream(line);
    std::string field;
    while (std::getline(stream, field, ','))
        fields.push_back(field);
    if (!line.empty() && line.back() == ',')
        fields.emplace_back();
    return fields;
}

// The rows of the list: which registration procedure makes the entry (21 the
// framework's, 22 the client's), its place in that procedure, and the entry.
struct ApiRow
{
    std::string procedure;
    std::string order;
    ApiEntry entry;
};

std::vector<ApiRow> readRows()
{
    std::ifstream file(ZRC_TEST_DATA_DIR "/script-api.csv");
    EXPECT_TRUE(file.is_open());
    std::vector<ApiRow> rows;
    std::string line;
    std::getline(file, line);
    while (std::getline(file, line)) {
        const auto fields = splitRow(line);
        if (fields.size() != 8) {
            ADD_FAILURE() << "malformed row: " << line;
            continue;
        }
        if (fields[0] != "21" && fields[0] != "22")
            continue;
        rows.push_back({fields[0], fields[1], {fields[2], fields[3], fields[4], fields[5], fields[6]}});
    }
    return rows;
}

// The groups of the framework and then of the client, each in registration
// order: the client's procedure runs after the framework's.
std::vector<ApiGroup> readGroups()
{
    std::vector<ApiGroup> groups;
    for (const ApiRow& row : readRows()) {
        const ApiEntry& entry = row.entry;
        if (groups.empty() || groups.back().owner != entry.owner)
            groups.push_back({entry.owner, entry.ownerKind, entry.base, {}});
        groups.back().entries.push_back(entry);
    }
    return groups;
}

// Entries of a class that are called on an object: whatever binds them, a
// call on no object must be skipped by the binding layer.
const std::set<std::string> ObjectCalledKinds = {"member", "raw", "lambda", "procedure"};
// The kinds an entry of each kind of owner may have.
const std::map<std::string, std::set<std::string>> KindsOfOwners = {
    {"class", {"member", "raw", "lambda", "procedure", "static"}},
    {"singleton", {"singleton", "raw", "procedure"}},
    {"global", {"global"}},
};

// Classes without any entry cannot appear in the list; they are registered
// all the same, on these bases.
const std::map<std::string, std::string> EntrylessClasses = {
    {"ShaderProgram", "LuaObject"},
    {"CombinedSoundSource", "SoundSource"},
    {"StreamSoundSource", "SoundSource"},
    {"Player", "Creature"},
    {"Npc", "Creature"},
    {"Monster", "Creature"},
    {"UIMapAnchorLayout", "UIAnchorLayout"},
};

// Factories that take no argument and return an object of their own class.
const std::set<std::string> PlainFactories = {
    "LoginHttp",    "UIWidget", "UITextEdit",   "UIQrCode",       "ParticleEffectType",
    "UIParticles",  "Protocol", "InputMessage", "OutputMessage",  "SoundSource",
    "ProtocolGame", "Creature", "ThingType",    "Effect",         "Missile",
    "StaticText",   "UIItem",   "UIEffect",     "UIMissile",      "UISprite",
    "UICreature",   "UIMap",    "UIMinimap",    "UIProgressRect", "UIGraph",
};

constexpr std::string_view NilObjectWarning = "Lua warning: member function call skipped because the passed object is nil";

class ScriptApiManifest : public BindingsTest
{
protected:
    void SetUp() override
    {
        g_lua.init();
        globalsBefore = globalNames();
        registerFrameworkLuaFunctions();
        g_client.registerLuaFunctions();
    }

    std::set<std::string> globalNames()
    {
        std::set<std::string> names;
        g_lua.getGlobal("_G");
        g_lua.pushNil();
        while (g_lua.next(-2)) {
            g_lua.pop();
            if (g_lua.isString(-1))
                names.insert(g_lua.toString(-1));
        }
        g_lua.pop();
        return names;
    }

    // The names of the function fields of a global table, or nothing when the
    // global is no table.
    std::optional<std::set<std::string>> functionFields(const std::string& table)
    {
        g_lua.getGlobal(table);
        if (!g_lua.isTable()) {
            g_lua.pop();
            return std::nullopt;
        }
        std::set<std::string> names;
        g_lua.pushNil();
        while (g_lua.next(-2)) {
            const bool isFunction = g_lua.isFunction(-1);
            g_lua.pop();
            if (isFunction && g_lua.isString(-1))
                names.insert(g_lua.toString(-1));
        }
        g_lua.pop();
        return names;
    }

    bool evalBool(const std::string& expression) { return eval<bool>(expression); }

    void checkClass(const std::string& owner, const std::string& base)
    {
        EXPECT_EQ(eval<std::string>(owner + ".__baseName"), base) << owner;
        EXPECT_TRUE(evalBool("type(" + owner + "_fieldmethods) == 'table' and type(" + owner + "_mt) == 'table'"))
            << owner;
        EXPECT_TRUE(evalBool("getmetatable(" + owner + ") ~= nil and getmetatable(" + owner + ").__index == " + base))
            << owner << " does not fall back to " << base;
    }

    void checkEntryKind(const ApiGroup& group, const ApiEntry& entry)
    {
        const std::string path = group.owner == "_G" ? entry.name : group.owner + "." + entry.name;
        SCOPED_TRACE(path);
        g_lua.loadBuffer("return " + path, "=kind");
        g_lua.protectedCall(0, 1);
        const bool nativeFunction = g_lua.isCFunction(-1);
        g_lua.pop();
        ASSERT_TRUE(nativeFunction) << "not a native function";

        const auto kinds = KindsOfOwners.find(group.ownerKind);
        ASSERT_NE(kinds, KindsOfOwners.end()) << "an owner of the unknown kind " << group.ownerKind;
        ASSERT_TRUE(kinds->second.contains(entry.kind)) << "a " << group.ownerKind << " entry of kind " << entry.kind;
        if (group.ownerKind != "class")
            return;
        if (ObjectCalledKinds.contains(entry.kind)) {
            // Called on nil, a member skips the call with a warning and gives
            // its result type's default. Arguments are read first: one that
            // cannot be nil stops the call before the object is looked at.
            const int before = log.count(Fw::LogWarning, NilObjectWarning);
            g_lua.loadBuffer("return pcall(" + path + ", nil)", "=nil-call");
            g_lua.protectedCall(0, 2);
            const std::string error = g_lua.isString(-1) ? g_lua.toString(-1) : std::string();
            const bool ok = g_lua.toBoolean(-2);
            g_lua.pop(2);
            // A list of the owner's objects is an argument like any other.
            if (!ok && error.find("attempt to cast a 'nil' lua value") != std::string::npos &&
                error.find("to 'class std::shared_ptr<" + group.owner + ">'") == std::string::npos)
                return;
            EXPECT_TRUE(ok) << "nil object raised: " << error;
            EXPECT_EQ(log.count(Fw::LogWarning, NilObjectWarning), before + 1);
        } else if (entry.kind == "static" && entry.name == "create" && PlainFactories.contains(group.owner)) {
            // A widget that makes its layout at once holds it in a cycle
            // that only its destruction breaks.
            EXPECT_EQ(eval<std::string>("(function() local made = " + path +
                                        "() local name = made:getClassName() if made.destroy then made:destroy() end "
                                        "return name end)()"),
                      group.owner);
        }
    }

    std::set<std::string> globalsBefore;
};

// The list itself: each procedure's rows numbered 1, 2, ... without a gap or
// a repeat, as many as the procedures register.
TEST(ScriptApiList, NumbersEachProceduresEntriesOnceUpToItsTotal)
{
    const std::map<std::string, size_t> totals = {{"21", 889}, {"22", 930}};
    std::map<std::string, size_t> counted;
    for (const ApiRow& row : readRows()) {
        const size_t number = ++counted[row.procedure];
        EXPECT_EQ(row.order, std::to_string(number))
            << row.procedure << " " << row.entry.owner << "." << row.entry.name << " is out of its place";
    }
    EXPECT_EQ(counted, totals);
}

TEST_F(ScriptApiManifest, EveryGroupIsRegisteredWithExactlyItsEntriesWithTheirKindsAndBases)
{
    const std::vector<ApiGroup> groups = readGroups();
    ASSERT_FALSE(groups.empty());

    // Per owner, the entries of the groups that are registered.
    std::map<std::string, std::set<std::string>> expectedFields;
    std::set<std::string> expectedGlobals;

    for (const ApiGroup& group : groups) {
        SCOPED_TRACE(group.owner);
        std::set<std::string> present;
        if (group.owner == "_G") {
            for (const ApiEntry& entry : group.entries) {
                g_lua.getGlobal(entry.name);
                if (g_lua.isFunction())
                    present.insert(entry.name);
                g_lua.pop();
            }
        } else if (const auto fields = functionFields(group.owner)) {
            for (const ApiEntry& entry : group.entries)
                if (fields->contains(entry.name))
                    present.insert(entry.name);
        } else {
            ADD_FAILURE() << group.owner << " is not registered";
        }
        for (const ApiEntry& entry : group.entries) {
            EXPECT_TRUE(present.contains(entry.name)) << "missing " << group.owner << "." << entry.name;
            // A client group may add entries to a framework table (g_sounds).
            expectedFields[group.owner].insert(entry.name);
            if (group.owner == "_G")
                expectedGlobals.insert(entry.name);
        }
        if (group.owner != "_G") {
            expectedGlobals.insert(group.owner);
            if (group.ownerKind == "class") {
                expectedGlobals.insert(group.owner + "_fieldmethods");
                expectedGlobals.insert(group.owner + "_mt");
                checkClass(group.owner, group.base);
            } else {
                EXPECT_TRUE(evalBool(group.owner + ".__name == nil")) << "a singleton table is no class";
            }
        }
        for (const ApiEntry& entry : group.entries)
            if (present.contains(entry.name))
                checkEntryKind(group, entry);
    }
    for (const auto& [className, base] : EntrylessClasses) {
        if (!functionFields(className)) {
            ADD_FAILURE() << className << " is not registered";
            continue;
        }
        expectedGlobals.insert({className, className + "_fieldmethods", className + "_mt"});
        checkClass(className, base);
    }

    // Nothing else: no stray field in a registered table or class, and no
    // global but those the registered groups make.
    for (const auto& [owner, names] : expectedFields) {
        if (owner == "_G")
            continue;
        EXPECT_EQ(*functionFields(owner), names) << "fields of " << owner;
    }
    std::set<std::string> added;
    for (const std::string& name : globalNames())
        if (!globalsBefore.contains(name))
            added.insert(name);
    EXPECT_EQ(added, expectedGlobals);
}

}
