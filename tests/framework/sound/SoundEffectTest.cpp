/*
 * Checks the reverb presets and the effect object that applies them through OpenAL's EFX
 * extension. One group of tests compares the preset table with numbers parsed out of the installed
 * EFX header. The rest run SoundEffect against the real library, but with g_efx pointed at
 * Recorder, which notes parameter and attach calls and then passes them on, so a test can look
 * both at what was sent and at what the library made of it. Recorder's state is static and shared
 * between tests, so the fixture resets it before each one, and a test sets its switches before it
 * builds the effect they concern.
 */
#include "SoundTestSupport.h"

#include "framework/sound/DeviceGeneration.h"
#include "framework/sound/EfxFunctions.h"
#include "framework/sound/ReverbPresets.h"
#include "framework/sound/SoundEffect.h"

#include <cctype>
#include <cstring>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <vector>

namespace {

// The 95 preset keys, in table order.
const std::vector<std::string> PresetKeys = {
    "generic",
    "paddedCell",
    "room",
    "bathroom",
    "livingRoom",
    "stoneRoom",
    "auditorium",
    "concertHall",
    "cave",
    "arena",
    "hangar",
    "carpetedHallway",
    "hallway",
    "stoneCorridor",
    "alley",
    "forest",
    "city",
    "mountains",
    "quarry",
    "plain",
    "parkingLot",
    "sewerPipe",
    "underWater",
    "drugged",
    "dizzy",
    "psychotic",
    "castleSmallRoom",
    "castleMediumRoom",
    "castleLargeRoom",
    "castleHall",
    "castleCupboard",
    "castleCourtyard",
    "castleAlcove",
    "factoryHall",
    "factoryShortPassage",
    "factoryLongPassage",
    "factorySmallRoom",
    "factoryMediumRoom",
    "factoryLargeRoom",
    "icePalaceAlcove",
    "icePalaceHall",
    "icePalaceLargeRoom",
    "icePalaceMediumRoom",
    "icePalaceSmallRoom",
    "spaceStationSmallRoom",
    "spaceStationMediumRoom",
    "spaceStationLargeRoom",
    "spaceStationHall",
    "spaceStationCupboard",
    "spaceStationAlcove",
    "woodenAlcove",
    "woodenHall",
    "woodenCupboard",
    "woodenSmallRoom",
    "woodenMediumRoom",
    "woodenLargeRoom",
    "sportsEmptyStadium",
    "sportsSquashCourt",
    "sportsSmallSwimmingPool",
    "sportsLargeSwimmingPool",
    "sportsGymnasium",
    "sportsFullStadium",
    "sportsStadiumTannoy",
    "prefabWorkshop",
    "prefabSchoolroom",
    "prefabOutHouse",
    "prefabCaravan",
    "prefabPractiseRoom",
    "domeTomb",
    "pipeSmall",
    "domedSaintPauls",
    "pipeLongThin",
    "pipeLarge",
    "pipeResonant",
    "outdoorsBackyard",
    "outdoorsRollingPlains",
    "outdoorsDeepCanyon",
    "outdoorsCreek",
    "outdoorsValley",
    "moodHeaven",
    "moodHell",
    "moodMemory",
    "drivingCommentator",
    "drivingPitGarage",
    "drivingFullGrandstand",
    "drivingEmptyGrandstand",
    "drivingTunnel",
    "cityStreets",
    "citySubway",
    "cityMuseum",
    "cityLibrary",
    "cityUnderpass",
    "dustyRoom",
    "chapel",
    "smallWaterRoom",
};

// The header's macro name for a key: a group word and an underscore before
// the rest, or the whole key, upper-cased.
std::string macroFor(const std::string& key)
{
    // A prefix is not always the group word upper-cased: sports becomes SPORT_, and both dome and
    // domed become DOME_. That is why the pairs are spelled out.
    static const std::pair<std::string, std::string> groups[] = {
        {"castle", "CASTLE_"},       {"factory", "FACTORY_"},
        {"icePalace", "ICEPALACE_"}, {"spaceStation", "SPACESTATION_"},
        {"wooden", "WOODEN_"},       {"sports", "SPORT_"},
        {"prefab", "PREFAB_"},       {"domed", "DOME_"},
        {"dome", "DOME_"},           {"pipe", "PIPE_"},
        {"outdoors", "OUTDOORS_"},   {"mood", "MOOD_"},
        {"driving", "DRIVING_"},     {"city", "CITY_"},
    };
    // With no matching group the prefix stays empty and the rest is the whole key, so dustyRoom
    // gives EFX_REVERB_PRESET_DUSTYROOM.
    std::string prefix, rest = key;
    for (const auto& [word, macroPrefix] : groups) {
        // A group word counts only when a capital letter follows it. This keeps the bare key city
        // whole and stops dome from matching domedSaintPauls, where the next letter is d. The size
        // test comes first so that the index names a character of the key.
        if (key.size() > word.size() && key.starts_with(word) &&
            std::isupper(static_cast<unsigned char>(key[word.size()]))) {
            prefix = macroPrefix;
            // For castleSmallRoom this leaves SmallRoom, and the result is
            // EFX_REVERB_PRESET_CASTLE_SMALLROOM: words inside the rest get no underscore between
            // them.
            rest = key.substr(word.size());
            break;
        }
    }
    for (char& c : rest)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return "EFX_REVERB_PRESET_" + prefix + rest;
}

// The 27 numbers of every preset macro in the installed header.
std::map<std::string, std::vector<double>> headerPresets()
{
    std::ifstream file(EFX_PRESETS_HEADER);
    // The ASSERT macros need a void function, so a file that does not open is only recorded here.
    // The map then comes back empty and the caller's size check ends the test.
    EXPECT_TRUE(file.is_open()) << EFX_PRESETS_HEADER;
    std::stringstream text;
    text << file.rdbuf();
    // Joins continued lines: the pattern is a backslash followed by a newline. The next expression
    // matches within one line, so a macro spread over several lines would be missed without this
    // step.
    const std::string header = std::regex_replace(text.str(), std::regex("\\\\\\n"), " ");
    std::map<std::string, std::vector<double>> presets;
    // Group 1 is the macro name and group 2 the text between the outermost braces, including the
    // nested braces of the two pan vectors. The expression needs a name of its own because the
    // iterator keeps a pointer to it.
    const std::regex define("#define (EFX_REVERB_PRESET_\\w+)\\s*\\{([^\\n]*)\\}");
    for (std::sregex_iterator it(header.begin(), header.end(), define), end; it != end; ++it) {
        std::string numbers = (*it)[2];
        // Blanking the punctuation and the float suffix flattens the nested pan vectors into the
        // same list, so a part such as "0.0500f, { 0.0000f," leaves the plain numbers 0.0500 and
        // 0.0000.
        for (char& c : numbers)
            if (c == '{' || c == '}' || c == ',' || c == 'f')
                c = ' ';
        std::istringstream in(numbers);
        std::vector<double> values;
        std::string token;
        // std::stod also reads hexadecimal, so an integer field written as 0x1 comes out as 1
        // without a case of its own.
        while (in >> token)
            values.push_back(std::stod(token, nullptr));
        presets[(*it)[1]] = values;
    }
    return presets;
}

// Flattens a preset into the order in which the header's macros list their numbers, each pan
// vector taking three places, 27 values in all. Both tables are compared by index, so a change of
// order here breaks the match. The last field is an integer and needs the cast, since a braced
// list does not allow that narrowing.
std::vector<double> fields(const EFXEAXREVERBPROPERTIES& p)
{
    return {p.flDensity,
            p.flDiffusion,
            p.flGain,
            p.flGainHF,
            p.flGainLF,
            p.flDecayTime,
            p.flDecayHFRatio,
            p.flDecayLFRatio,
            p.flReflectionsGain,
            p.flReflectionsDelay,
            p.flReflectionsPan[0],
            p.flReflectionsPan[1],
            p.flReflectionsPan[2],
            p.flLateReverbGain,
            p.flLateReverbDelay,
            p.flLateReverbPan[0],
            p.flLateReverbPan[1],
            p.flLateReverbPan[2],
            p.flEchoTime,
            p.flEchoDepth,
            p.flModulationTime,
            p.flModulationDepth,
            p.flAirAbsorptionGainHF,
            p.flHFReference,
            p.flLFReference,
            p.flRoomRolloffFactor,
            static_cast<double>(p.iDecayHFLimit)};
}

TEST(ReverbPresets, TheNinetyFiveKeysHoldTheHeadersValues)
{
    const auto header = headerPresets();
    // The header may define more presets than the table holds, so this is a lower bound, while the
    // table itself must match the key list exactly.
    ASSERT_GE(header.size(), 95u);
    // Equal sizes are required before the loop, because it indexes both lists with the same i.
    ASSERT_EQ(reverbPresets().size(), PresetKeys.size());
    for (size_t i = 0; i < PresetKeys.size(); ++i) {
        const std::string& key = PresetKeys[i];
        SCOPED_TRACE(key);
        EXPECT_EQ(reverbPresets()[i].name, key) << "table order";
        // Looks the preset up by name as well as by position, so the table order and the search
        // are both checked for each key.
        const EFXEAXREVERBPROPERTIES* preset = findReverbPreset(key);
        ASSERT_NE(preset, nullptr);
        ASSERT_TRUE(header.contains(macroFor(key))) << macroFor(key);
        const std::vector<double> expected = header.at(macroFor(key));
        const std::vector<double> actual = fields(*preset);
        ASSERT_EQ(expected.size(), actual.size());
        // The parsed numbers are doubles and the preset holds floats. Both sides are narrowed to
        // float first, since a value such as 0.3162 differs between the two types.
        for (size_t f = 0; f < actual.size(); ++f)
            EXPECT_FLOAT_EQ(static_cast<float>(actual[f]), static_cast<float>(expected[f])) << "field " << f;
    }
}

TEST(ReverbPresets, GenericHasItsKnownValues)
{
    const EFXEAXREVERBPROPERTIES* generic = findReverbPreset("generic");
    ASSERT_NE(generic, nullptr);
    // Written out by hand, so this test still means something if the header parser goes wrong. The
    // order is that of fields(): index 5, for example, is the decay time of 1.49, and the final 1
    // is the high-frequency decay limit.
    const std::vector<double> expected = {1.0,   1.0, 0.3162, 0.8913, 1.0,    1.49,  0.83, 1.0, 0.05,
                                          0.007, 0,   0,      0,      1.2589, 0.011, 0,    0,   0,
                                          0.25,  0,   0.25,   0,      0.9943, 5000,  250,  0,   1};
    const std::vector<double> actual = fields(*generic);
    for (size_t f = 0; f < actual.size(); ++f)
        EXPECT_FLOAT_EQ(static_cast<float>(actual[f]), static_cast<float>(expected[f])) << "field " << f;
}

// Every call an effect makes to set parameters or attach itself, through a
// lookup that hands out recording entry points; the rest are the library's.
struct Recorder
{
    // Integers, floats and vectors are all kept as a list of floats, so one comparison serves them
    // all. The enum values and small object names stored this way are exact, as a float holds
    // whole numbers up to 2^24.
    struct Call
    {
        ALenum parameter;
        std::vector<float> values;
    };
    // The entry points are plain C function pointers with no room for a context argument, so
    // everything they record or consult has to be static.
    static inline std::vector<Call> effectCalls;
    static inline std::vector<Call> slotCalls;
    static inline bool eaxReverb = true;
    static inline bool efx = true;
    static inline bool failSlotGeneration = false;

    // Asks the library directly instead of going through g_efx, which would hand back the
    // recording function and make it call itself.
    template<typename F>
    static F real(const char* name)
    {
        return reinterpret_cast<F>(alGetProcAddress(name));
    }
    static void AL_APIENTRY effecti(ALuint e, ALenum p, ALint v)
    {
        effectCalls.push_back({p, {static_cast<float>(v)}});
        real<LPALEFFECTI>("alEffecti")(e, p, v);
    }
    static void AL_APIENTRY effectf(ALuint e, ALenum p, ALfloat v)
    {
        effectCalls.push_back({p, {v}});
        real<LPALEFFECTF>("alEffectf")(e, p, v);
    }
    static void AL_APIENTRY effectfv(ALuint e, ALenum p, const ALfloat* v)
    {
        // Reads three floats, which fits the two pan vectors, the only vector parameters the tests
        // expect.
        effectCalls.push_back({p, {v[0], v[1], v[2]}});
        real<LPALEFFECTFV>("alEffectfv")(e, p, v);
    }
    static void AL_APIENTRY sloti(ALuint s, ALenum p, ALint v)
    {
        slotCalls.push_back({p, {static_cast<float>(v)}});
        real<LPALAUXILIARYEFFECTSLOTI>("alAuxiliaryEffectSloti")(s, p, v);
    }
    // The caller's array is never written, because the library is given a null pointer in its
    // place.
    static void AL_APIENTRY genSlotsFailing(ALsizei, ALuint*)
    {
        // An invalid request leaves the error a real failure would.
        real<LPALGENAUXILIARYEFFECTSLOTS>("alGenAuxiliaryEffectSlots")(-1, nullptr);
    }

    static void* AL_APIENTRY lookup(const ALchar* name)
    {
        // Hides each entry point at once, which is how the tests act out a library without EFX.
        if (!efx)
            return nullptr;
        const std::string n = name;
        if (n == "alEffecti")
            return reinterpret_cast<void*>(&effecti);
        if (n == "alEffectf")
            return reinterpret_cast<void*>(&effectf);
        if (n == "alEffectfv")
            return reinterpret_cast<void*>(&effectfv);
        if (n == "alAuxiliaryEffectSloti")
            return reinterpret_cast<void*>(&sloti);
        // The switch is consulted when the pointer is looked up, not when it is called, so
        // changing it later has no influence on a pointer already fetched.
        if (n == "alGenAuxiliaryEffectSlots" && failSlotGeneration)
            return reinterpret_cast<void*>(&genSlotsFailing);
        return alGetProcAddress(name);
    }
    static ALenum AL_APIENTRY enumValue(const ALchar* name)
    {
        // Zero is what alGetEnumValue gives for a name it does not know, so this acts out a
        // library that has standard reverb but no EAX reverb.
        if (!eaxReverb && std::strcmp(name, "AL_EFFECT_EAXREVERB") == 0)
            return 0;
        return alGetEnumValue(name);
    }
};

class SoundEffectTest : public SoundTest
{
protected:
    // The hooks go in after the base fixture is set up and before the test body runs, so each
    // effect a test makes resolves its functions through Recorder.
    void SetUp() override
    {
        SoundTest::SetUp();
        Recorder::effectCalls.clear();
        Recorder::slotCalls.clear();
        Recorder::eaxReverb = true;
        Recorder::efx = true;
        Recorder::failSlotGeneration = false;
        g_efx.getProcAddress = &Recorder::lookup;
        g_efx.getEnumValue = &Recorder::enumValue;
    }
    void TearDown() override
    {
        // Puts the default functions back so that later tests do not record by accident. Effects
        // local to a test body are already destroyed at this point, so their cleanup still ran
        // with the hooks in place.
        g_efx = EfxFunctions();
        SoundTest::TearDown();
    }

    SoundEffectPtr makeEffect() { return std::make_shared<SoundEffect>(device.device()); }

    // The slot's one recorded call attached this effect (the library took it:
    // it keeps no error).
    static void expectAttached(const SoundEffect& effect)
    {
        // Needs slotCalls to hold only the calls of the step being checked, so clear it first if
        // earlier steps attached something. A failed ASSERT leaves this helper, not the test that
        // called it.
        ASSERT_EQ(Recorder::slotCalls.size(), 1u);
        EXPECT_EQ(Recorder::slotCalls[0].parameter, AL_EFFECTSLOT_EFFECT);
        EXPECT_EQ(Recorder::slotCalls[0].values, std::vector<float>{static_cast<float>(effect.getEffectId())});
        EXPECT_EQ(alGetError(), AL_NO_ERROR);
    }
    static float effectValue(ALuint effect, ALenum parameter)
    {
        // Starts at -1, which is no valid decay time, so a query that fails and writes nothing
        // cannot pass for a result.
        ALfloat value = -1;
        reinterpret_cast<LPALGETEFFECTF>(alGetProcAddress("alGetEffectf"))(effect, parameter, &value);
        return value;
    }
    // Asks the library whether the name is live, independently of what the effect object reports
    // about itself.
    static bool isSlot(ALuint slot)
    {
        return reinterpret_cast<LPALISAUXILIARYEFFECTSLOT>(alGetProcAddress("alIsAuxiliaryEffectSlot"))(slot);
    }
    static bool isEffect(ALuint effect)
    {
        return reinterpret_cast<LPALISEFFECT>(alGetProcAddress("alIsEffect"))(effect);
    }
};

TEST_F(SoundEffectTest, PresetLoadsEveryParameterOfItsReverbKindAndAttaches)
{
    using P = EFXEAXREVERBPROPERTIES;
    // Pairs a parameter with a function that takes its expected value out of a preset, so one
    // table serves several presets.
    struct Expected
    {
        ALenum parameter;
        std::function<std::vector<float>(const P&)> value;
    };
    // Each helper turns a pointer to member into such a function. The inner lambda copies the
    // pointer, because the outer parameter is gone by the time the function is called.
    auto f = [](float P::*field) { return [field](const P& p) { return std::vector<float>{p.*field}; }; };
    auto v = [](float(P::*field)[3]) {
        return [field](const P& p) { return std::vector<float>((p.*field), (p.*field) + 3); };
    };
    auto limit = [](const P& p) { return std::vector<float>{static_cast<float>(p.iDecayHFLimit)}; };

    // The order is part of the test, since row i is compared with recorded call i + 1. There are
    // 23 rows for the 27 numbers of a preset, as each pan vector is sent in one call.
    const std::vector<Expected> eax = {
        {AL_EAXREVERB_DENSITY, f(&P::flDensity)},
        {AL_EAXREVERB_DIFFUSION, f(&P::flDiffusion)},
        {AL_EAXREVERB_GAIN, f(&P::flGain)},
        {AL_EAXREVERB_GAINHF, f(&P::flGainHF)},
        {AL_EAXREVERB_GAINLF, f(&P::flGainLF)},
        {AL_EAXREVERB_DECAY_TIME, f(&P::flDecayTime)},
        {AL_EAXREVERB_DECAY_HFRATIO, f(&P::flDecayHFRatio)},
        {AL_EAXREVERB_DECAY_LFRATIO, f(&P::flDecayLFRatio)},
        {AL_EAXREVERB_REFLECTIONS_GAIN, f(&P::flReflectionsGain)},
        {AL_EAXREVERB_REFLECTIONS_DELAY, f(&P::flReflectionsDelay)},
        {AL_EAXREVERB_REFLECTIONS_PAN, v(&P::flReflectionsPan)},
        {AL_EAXREVERB_LATE_REVERB_GAIN, f(&P::flLateReverbGain)},
        {AL_EAXREVERB_LATE_REVERB_DELAY, f(&P::flLateReverbDelay)},
        {AL_EAXREVERB_LATE_REVERB_PAN, v(&P::flLateReverbPan)},
        {AL_EAXREVERB_ECHO_TIME, f(&P::flEchoTime)},
        {AL_EAXREVERB_ECHO_DEPTH, f(&P::flEchoDepth)},
        {AL_EAXREVERB_MODULATION_TIME, f(&P::flModulationTime)},
        {AL_EAXREVERB_MODULATION_DEPTH, f(&P::flModulationDepth)},
        {AL_EAXREVERB_AIR_ABSORPTION_GAINHF, f(&P::flAirAbsorptionGainHF)},
        {AL_EAXREVERB_HFREFERENCE, f(&P::flHFReference)},
        {AL_EAXREVERB_LFREFERENCE, f(&P::flLFReference)},
        {AL_EAXREVERB_ROOM_ROLLOFF_FACTOR, f(&P::flRoomRolloffFactor)},
        {AL_EAXREVERB_DECAY_HFLIMIT, limit},
    };
    // The standard reverb lacks the low-frequency, pan, echo, modulation and reference parameters,
    // which leaves 13 rows.
    const std::vector<Expected> standard = {
        {AL_REVERB_DENSITY, f(&P::flDensity)},
        {AL_REVERB_DIFFUSION, f(&P::flDiffusion)},
        {AL_REVERB_GAIN, f(&P::flGain)},
        {AL_REVERB_GAINHF, f(&P::flGainHF)},
        {AL_REVERB_DECAY_TIME, f(&P::flDecayTime)},
        {AL_REVERB_DECAY_HFRATIO, f(&P::flDecayHFRatio)},
        {AL_REVERB_REFLECTIONS_GAIN, f(&P::flReflectionsGain)},
        {AL_REVERB_REFLECTIONS_DELAY, f(&P::flReflectionsDelay)},
        {AL_REVERB_LATE_REVERB_GAIN, f(&P::flLateReverbGain)},
        {AL_REVERB_LATE_REVERB_DELAY, f(&P::flLateReverbDelay)},
        {AL_REVERB_AIR_ABSORPTION_GAINHF, f(&P::flAirAbsorptionGainHF)},
        {AL_REVERB_ROOM_ROLLOFF_FACTOR, f(&P::flRoomRolloffFactor)},
        {AL_REVERB_DECAY_HFLIMIT, limit},
    };
    const struct
    {
        bool eaxReverb;
        ALenum type;
        const std::vector<Expected>& parameters;
    } kinds[] = {{true, AL_EFFECT_EAXREVERB, eax}, {false, AL_EFFECT_REVERB, standard}};

    for (const auto& kind : kinds) {
        for (const char* name : {"generic", "cave", "smallWaterRoom"}) {
            SCOPED_TRACE(std::string(name) + (kind.eaxReverb ? " as EAX reverb" : " as standard reverb"));
            // Has to be set before makeEffect. Clearing the records before that call too means
            // that anything sent during construction would upset the counts below.
            Recorder::eaxReverb = kind.eaxReverb;
            Recorder::effectCalls.clear();
            Recorder::slotCalls.clear();
            const SoundEffectPtr effect = makeEffect();
            ASSERT_NE(effect->getEffectId(), 0u);
            ASSERT_NE(effect->getSlotId(), 0u);
            effect->setPreset(name);

            const P& preset = *findReverbPreset(name);
            const auto& calls = Recorder::effectCalls;
            // One call more than the table has rows, for the type: 24 calls for EAX reverb and 14
            // for the standard kind.
            ASSERT_EQ(calls.size(), kind.parameters.size() + 1);
            // The type has to come first, because an EFX effect accepts reverb parameters only
            // once it has a reverb type.
            EXPECT_EQ(calls[0].parameter, AL_EFFECT_TYPE);
            EXPECT_EQ(calls[0].values, std::vector<float>{static_cast<float>(kind.type)});
            for (size_t i = 0; i < kind.parameters.size(); ++i) {
                EXPECT_EQ(calls[i + 1].parameter, kind.parameters[i].parameter) << "parameter " << i;
                // Exact comparison is right here, as the floats should be passed on without any
                // arithmetic.
                EXPECT_EQ(calls[i + 1].values, kind.parameters[i].value(preset)) << "parameter " << i;
            }
            expectAttached(*effect);
        }
    }
}

TEST_F(SoundEffectTest, UnknownPresetNamesChangeNothing)
{
    const SoundEffectPtr effect = makeEffect();
    // The names differ from real keys by case, by an unlisted room, by being empty and by a
    // trailing space, so the lookup has to be exact.
    for (const char* name : {"Generic", "castleShortPassage", "", "generic "})
        effect->setPreset(name);
    EXPECT_EQ(log.texts(),
              (std::vector<std::string>{"Failed to find preset: Generic", "Failed to find preset: castleShortPassage",
                                        "Failed to find preset: ", "Failed to find preset: generic "}));
    EXPECT_TRUE(Recorder::effectCalls.empty());
    EXPECT_TRUE(Recorder::slotCalls.empty());
}

TEST_F(SoundEffectTest, WithoutTheExtensionNothingIsMadeOrCalled)
{
    Recorder::efx = false;
    const SoundEffectPtr effect = makeEffect();
    // One line is expected for each of 22 entry points. With the summary line below that makes the
    // 23 errors counted again further down, which shows that using the effect afterwards logs no
    // more.
    EXPECT_EQ(log.count(Fw::LogError, "Failed to Load Proc Address during SoundEffect ctor for preset : "), 22);
    EXPECT_EQ(log.count(Fw::LogError,
                        "Failed to Load Proc Address during SoundEffect ctor for preset : alGetAuxiliaryEffectSlotfv"),
              1);
    EXPECT_EQ(log.count(Fw::LogError, "Unable to load OpenAl EFX extension"), 1);
    EXPECT_EQ(effect->getSlotId(), 0u);
    EXPECT_EQ(effect->getEffectId(), 0u);

    // Nothing here may reach a missing entry point.
    effect->setPreset("generic");
    auto source = std::make_shared<Probe<SoundSource>>();
    source->setEffect(effect);
    source->removeEffect();
    EXPECT_EQ(log.count(Fw::LogError), 23);

    // A device without the extension.
    Recorder::efx = true;
    // The lookup works again here, so the null device is what differs, and the message says
    // "locate" where the earlier one said "load".
    SoundEffect noDevice(nullptr);
    EXPECT_EQ(log.count(Fw::LogError, "Unable to locate OpenAl EFX extension"), 1);
    EXPECT_EQ(noDevice.getSlotId(), 0u);
}

TEST_F(SoundEffectTest, FailedGenerationKeepsNeitherName)
{
    Recorder::failSlotGeneration = true;
    // Takes a name from the library just before the effect does. If this one is 1, the effect's
    // own would be 2, so before + 1 tells which name to check after the failure.
    ALuint before = 0;
    reinterpret_cast<LPALGENEFFECTS>(alGetProcAddress("alGenEffects"))(1, &before);
    const SoundEffectPtr effect = makeEffect();
    EXPECT_EQ(log.count(Fw::LogError, "Failed to generate effects or slots"), 1);
    EXPECT_EQ(effect->getEffectId(), 0u);
    EXPECT_EQ(effect->getSlotId(), 0u);
    // The effect that was made went again (names are handed out in order).
    EXPECT_FALSE(isEffect(before + 1));
    effect->setPreset("generic");
    EXPECT_TRUE(Recorder::effectCalls.empty());
}

TEST_F(SoundEffectTest, TwoConnectedSourcesGetAPresetChangedLater)
{
    const SoundEffectPtr effect = makeEffect();
    effect->setPreset("generic");
    auto first = std::make_shared<Probe<SoundSource>>();
    auto second = std::make_shared<Probe<SoundSource>>();
    first->setEffect(effect);
    second->setEffect(effect);
    EXPECT_EQ(alGetError(), AL_NO_ERROR);

    // Drops the attach call of the first preset, so the check below sees only what the change to
    // cave caused.
    Recorder::slotCalls.clear();
    effect->setPreset("cave");
    // The slot takes the effect's new parameters only when it is attached again.
    expectAttached(*effect);
    EXPECT_FLOAT_EQ(effectValue(effect->getEffectId(), AL_EAXREVERB_DECAY_TIME), findReverbPreset("cave")->flDecayTime);
    EXPECT_EQ(log.count(Fw::LogError), 0);
}

TEST_F(SoundEffectTest, EffectDroppedUnderASendGoesOnlyAfterRemoveEffect)
{
    SoundEffectPtr effect = makeEffect();
    effect->setPreset("room");
    // The names are saved now because the test gives up its pointer before it asks the library
    // about them.
    const ALuint slot = effect->getSlotId();
    const ALuint effectId = effect->getEffectId();
    auto source = std::make_shared<Probe<SoundSource>>();
    source->setEffect(effect);
    effect.reset();
    EXPECT_TRUE(isSlot(slot)) << "the source holds its effect while connected";

    // EFX refuses to delete a slot that a source still sends to, so the source must disconnect
    // before the effect is released. The final alGetError check would show the wrong order.
    source->removeEffect();
    EXPECT_FALSE(isSlot(slot));
    EXPECT_FALSE(isEffect(effectId));
    // A source with no effect: removing does nothing.
    source->removeEffect();
    EXPECT_EQ(log.count(Fw::LogError), 0);
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
}

TEST_F(SoundEffectTest, SourceGoingAwayConnectedFreesItsEffect)
{
    SoundEffectPtr effect = makeEffect();
    const ALuint slot = effect->getSlotId();
    auto source = std::make_shared<Probe<SoundSource>>();
    source->setEffect(effect);
    effect.reset();
    // The source holds the last reference, so its destruction has to disconnect the send and then
    // free the slot, with no removeEffect call to help.
    source.reset();
    EXPECT_FALSE(isSlot(slot));
    EXPECT_EQ(log.count(Fw::LogError), 0);
}

TEST_F(SoundEffectTest, EffectOfAnEarlierDeviceMakesNoCall)
{
    SoundEffectPtr effect = makeEffect();
    const ALuint slot = effect->getSlotId();
    const ALuint effectId = effect->getEffectId();
    // The device itself stays open and only the generation moves on. The names are therefore still
    // live in the library, and finding them after the reset proves that no delete call was made.
    sound::advanceDeviceGeneration();
    effect->setPreset("generic");
    EXPECT_TRUE(Recorder::effectCalls.empty());
    EXPECT_EQ(effect->getSlotId(), 0u);
    effect.reset();
    EXPECT_TRUE(isSlot(slot)) << "the name may belong to another object now";
    EXPECT_TRUE(isEffect(effectId));
}

}
