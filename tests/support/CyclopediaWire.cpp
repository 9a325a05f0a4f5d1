/*
 * Builds character sheet messages that share the opcode 0xDA and are told apart by the kind byte
 * behind it. Most functions begin with start(), which adds a zero error byte, and then append the
 * body for the given Profile. In the long stat messages a Counter gives successive fields
 * successive numbers, so a reader that swaps two of them gets visibly different values. Fixed
 * marker values and caller-supplied values are written directly to the same buffer and use up no
 * number. Adding or moving a counted field therefore renumbers those behind it, along with what a
 * caller expects of them.
 */
#include "support/CyclopediaWire.h"

namespace cyclopediawire {

namespace {

bool from(const Profile& profile, uint16_t version)
{
    return profile.client >= version;
}

// Writes each number field with the next counter value.
class Counter
{
public:
    // Keeps a reference, so the buffer must outlive the counter. Direct writes to the buffer may
    // be mixed with counted ones and land in call order.
    explicit Counter(Bytes& out) : m_out(out) {}
    // A u8 field can hold its number only while the counter is at most 255, which long lists in a
    // message can exceed.
    Counter& u8(int count = 1) { return each(count, [this] { m_out.u8(next()); }); }
    Counter& u16(int count = 1) { return each(count, [this] { m_out.u16(next()); }); }
    Counter& u32(int count = 1) { return each(count, [this] { m_out.u32(next()); }); }
    // Precision 0: the value plus 0x7FFFFFFF.
    Counter& decimal(int count = 1)
    {
        // The leading zero is the precision byte. If the counter reaches 3, the u32 is 0x80000002.
        // Adding in 64 bits keeps the sum exact before it is written.
        return each(count, [this] { m_out.u8(0).u32(uint64_t{next()} + 0x7FFFFFFF); });
    }
    // Text fields use up a number as well: the fifth counted field, if a text, is "s5".
    Counter& str() { m_out.str("s" + std::to_string(next())); return *this; }

private:
    // Calls the writer once for each field, so every field draws its own number; a count of 0
    // writes nothing and leaves the counter alone.
    template<typename F>
    Counter& each(int count, F write)
    {
        for (int i = 0; i < count; ++i)
            write();
        return *this;
    }
    // Increments first, so numbering starts at 1 and no counted field is mistaken for an unset
    // zero.
    uint32_t next() { return ++m_value; }

    Bytes& m_out;
    uint32_t m_value = 0;
};

// Begins a successful message; the caller appends the body to the returned buffer.
Bytes start(uint8_t kind)
{
    Bytes out;
    out.u8(0xDA).u8(kind).u8(0);
    return out;
}

}

// Unlike start(), takes any error byte and appends the given bytes unchanged, which allows a
// message with an error or an arbitrary body.
std::string header(uint8_t kind, uint8_t error, const std::string& behind)
{
    Bytes out;
    out.u8(0xDA).u8(kind).u8(error).raw(behind);
    return out.str();
}

std::string generalStats(const Profile& profile, const GeneralStats& stats)
{
    Bytes out = start(1);
    characterwire::u64(out, stats.experience);
    Counter counter(out);
    counter.u16();
    // Only the width of the percent changes, and it takes no number, so the next counted field is
    // 2 in both layouts.
    if (profile.has(131))
        out.u16(stats.levelPercent);
    else
        out.u8(stats.levelPercent);
    counter.u16();
    if (profile.has(92))
        out.u32(0xDEADBEEF);
    // These fields take 3 to 20, and the four u16 behind the 0xEE bytes take 21 to 24, with or
    // without the feature 92 marker.
    counter.u16(4).u8().u32(4).u8().u16(5).u32(3);
    out.u8(0xEE).u8(0xEE);
    counter.u16(4);
    // No count precedes the skills, so the caller must pass as many as the reader expects. The
    // 0x77 and 0x7777 values are markers around the caller's numbers.
    for (const auto& [level, base, percent] : stats.skills)
        out.u8(0x77).u16(level).u16(base).u16(0x7777).u16(percent);
    out.u8(stats.pairs.size());
    for (const auto& [first, second] : stats.pairs)
        out.u8(first).u16(second);
    return out.str();
}

std::string combatStats(const Profile& profile, const std::vector<std::pair<uint8_t, uint16_t>>& pairs,
                        const std::vector<std::pair<uint16_t, uint16_t>>& widePairs)
{
    Bytes out = start(2);
    if (profile.has(76)) {
        for (int skill = 7; skill <= 12; ++skill) {
            // Skills 10 and 12 need a second feature. Without it the values sent are 107, 108, 109
            // and 111, each followed by 0xFFFF.
            if ((skill == 10 || skill == 12) && !profile.has(109))
                continue;
            out.u16(100 + skill).u16(0xFFFF);
        }
    }
    if (profile.has(126)) {
        // Client 1332 adds one skill, so the values run from 113 to 116 instead of to 115.
        const int last = from(profile, 1332) ? 16 : 15;
        for (int skill = 13; skill <= last; ++skill)
            out.u16(100 + skill).u16(0xFFFF);
    }
    out.u16(0xAAAA).u16(0xAAAA).u16(0xAAAA);
    Counter counter(out);
    counter.u16(5);
    out.u16(0xBBBB);
    // Blessings, a dropped byte, hit chance, element, damage, type, armor,
    // defense, the decimal.
    counter.u8();
    out.u8(0xCC);
    // Numbering goes on from the blessings at 6: hit chance 7, then 8 to 10, 11 and 12, and the
    // decimal 13, sent as 0x8000000C.
    counter.u16().u8(3).u16(2).decimal();
    out.u8(pairs.size());
    for (const auto& [first, second] : pairs)
        out.u8(first).u16(second);
    out.u8(widePairs.size());
    for (const auto& [first, second] : widePairs)
        out.u16(first).u16(second);
    return out.str();
}

std::string recentDeaths(const std::vector<std::pair<uint32_t, std::string>>& deaths)
{
    Bytes out = start(3);
    // Two fixed u16 values, 1 and 2, come before the entry count; the kills message has the same
    // head.
    out.u16(1).u16(2).u16(deaths.size());
    for (const auto& [time, cause] : deaths)
        out.u32(time).str(cause);
    return out.str();
}

std::string recentKills(const std::vector<std::tuple<uint32_t, std::string, uint8_t>>& kills)
{
    Bytes out = start(4);
    out.u16(1).u16(2).u16(kills.size());
    for (const auto& [time, text, status] : kills)
        out.u32(time).str(text).u8(status);
    return out.str();
}

std::string itemSummary(const std::vector<std::vector<SummaryEntry>>& lists)
{
    Bytes out = start(6);
    // The number of lists is not written, so the caller must pass the lists the reader expects, in
    // order, using empty ones where needed.
    for (const std::vector<SummaryEntry>& list : lists) {
        out.u16(list.size());
        for (const SummaryEntry& entry : list) {
            out.u16(entry.itemId);
            // Nothing in the message says whether a tier byte is present; the caller sets this per
            // entry to agree with what the reader knows of the item.
            if (entry.tiered)
                out.u8(entry.tier);
            out.u32(entry.amount);
        }
    }
    return out.str();
}

std::string appearances(const std::vector<SheetOutfit>& outfits, const std::vector<uint8_t>& colors,
                        const std::vector<SheetOutfit>& mounts, const std::vector<uint8_t>& mountColors,
                        const std::vector<SheetOutfit>& familiars)
{
    Bytes out = start(7);
    out.u16(outfits.size());
    for (const SheetOutfit& outfit : outfits)
        out.u16(outfit.id).str(outfit.name).u8(outfit.addons).u8(outfit.type).u32(outfit.current);
    // The colours follow the whole list once, without a count, and are left out when there are no
    // outfits. Mounts work the same way; familiars have no colours.
    if (!outfits.empty())
        for (const uint8_t color : colors)
            out.u8(color);
    out.u16(mounts.size());
    for (const SheetOutfit& mount : mounts)
        out.u16(mount.id).str(mount.name).u8(mount.type).u32(mount.current);
    if (!mounts.empty())
        for (const uint8_t color : mountColors)
            out.u8(color);
    out.u16(familiars.size());
    for (const SheetOutfit& familiar : familiars)
        out.u16(familiar.id).str(familiar.name).u8(familiar.type).u32(familiar.current);
    return out.str();
}

std::string storeSummary(const Profile& profile, const StoreSummary& summary)
{
    Bytes out = start(8);
    out.u32(summary.a).u32(summary.b).u8(summary.named.size());
    for (const auto& [text, value] : summary.named)
        out.str(text).u8(value);
    out.u8(summary.c).u8(summary.d);
    // This one byte is the only part of the summary that depends on the profile. Leaving it out
    // moves the bytes behind it forward by one.
    if (profile.has(134))
        out.u8(summary.e);
    out.u8(summary.f).u8(summary.g).u8(summary.h);
    out.u8(summary.values.size());
    for (const uint8_t value : summary.values)
        out.u8(value);
    out.u8(summary.dropped.size());
    for (const uint8_t value : summary.dropped)
        out.u8(value);
    out.u16(summary.entries.size());
    for (const auto& [id, text, value] : summary.entries)
        out.u16(id).str(text).u8(value);
    return out.str();
}

std::string badges(uint8_t first, uint8_t second, uint8_t third, const std::string& text,
                   const std::vector<std::pair<uint32_t, std::string>>& badges)
{
    Bytes out = start(10);
    out.u8(first).u8(second).u8(third).str(text).u8(badges.size());
    for (const auto& [id, name] : badges)
        out.u32(id).str(name);
    return out.str();
}

std::string description(const Profile& profile, const worldwire::ServerOutfit& outfit)
{
    // The outfit is written with a copy of the profile that lacks features 12 and 118, so the
    // caller's profile stays as it was. The check for feature 92 below still uses the original.
    Profile plain = profile;
    std::erase_if(plain.features, [](uint8_t feature) { return feature == 12 || feature == 118; });
    Bytes out = start(0);
    out.str("Eve").str("Knight").u16(5);
    worldwire::ThingWriter(plain).outfit(out, outfit);
    out.u8(1);
    if (profile.has(92))
        out.u8(2);
    out.str("guild");
    return out.str();
}

std::string titles(const std::vector<std::pair<std::string, std::string>>& titles)
{
    Bytes out = start(11);
    out.u8(1).u8(titles.size());
    for (const auto& [name, text] : titles)
        out.str(name).str(text).u8(1).u8(0);
    return out.str();
}

std::string offenceStats(const Profile& profile, const Lists& lists)
{
    const bool wide = from(profile, 1510);
    Bytes out = start(13);
    Counter counter(out);
    counter.decimal(2);
    // Counted fields that only newer clients get shift the numbers behind them: the next decimal
    // is 3 below 1510 and 4 from it.
    if (wide)
        counter.decimal();
    counter.decimal(5);
    if (wide)
        counter.decimal();
    counter.decimal(18).u16(wide ? 7 : 5).u16(6).u8().u16(2).u8().decimal().u8();
    // The length goes out directly, uncounted; each entry then uses two numbers, one for the u8
    // and one for the decimal.
    out.u8(lists.accuracy);
    for (int i = 0; i < lists.accuracy; ++i)
        counter.u8().decimal();
    if (wide) {
        counter.decimal();
        out.u16(lists.targets);
        for (int i = 0; i < lists.targets; ++i)
            counter.str().decimal();
        out.u8(lists.elements);
        for (int i = 0; i < lists.elements; ++i)
            counter.u8().decimal();
        counter.decimal(2);
        out.u8(lists.critElements);
        for (int i = 0; i < lists.critElements; ++i)
            counter.u8().decimal();
        counter.decimal(2).u16(4);
        // Three lists share one length but not their values, as the counter runs on. With
        // skillBonuses at 2, each list uses six numbers.
        for (int list = 0; list < 3; ++list) {
            out.u8(lists.skillBonuses);
            for (int i = 0; i < lists.skillBonuses; ++i)
                counter.u8().decimal(2);
        }
    }
    // Clients from 1521 also pass the 1510 check, so this block always follows the wide one.
    if (from(profile, 1521)) {
        counter.decimal(3);
        out.u8(lists.pierce);
        for (int i = 0; i < lists.pierce; ++i)
            counter.u8().decimal();
    }
    return out.str();
}

std::string defenceStats(const Profile& profile, const std::vector<uint8_t>& markers)
{
    Bytes out = start(14);
    Counter counter(out);
    counter.decimal(5).u32().u16().decimal().u16(2);
    // The marker takes no number, so the fields behind it are numbered alike with and without
    // feature 130.
    if (profile.has(130))
        out.u16(0xFEFE);
    counter.u16(2).u8().u16(3).decimal(6);
    out.u8(markers.size());
    for (const uint8_t marker : markers) {
        out.u8(marker);
        // Only marker 4 has a body. Counted fields before the list end at 22, so the first such
        // marker carries 23 and the decimal for 24.
        if (marker == 4)
            counter.u8().decimal();
    }
    return out.str();
}

std::string miscStats(uint8_t concoctions, uint8_t foods, uint8_t augments)
{
    Bytes out = start(15);
    Counter counter(out);
    counter.decimal(12).u8(2);
    // Concoctions come first, then foods, in the same layout. With one concoction its u16 is 15
    // and its u32 is 16, with two uncounted 0xD0 bytes between them.
    for (const uint8_t count : {concoctions, foods}) {
        out.u8(count);
        for (int i = 0; i < count; ++i) {
            counter.u16();
            out.u8(0xD0).u8(0xD0);
            counter.u32();
        }
    }
    // The same length is written three times, once before each list, so zero augments still leave
    // three zero bytes.
    for (int list = 0; list < 3; ++list) {
        out.u8(augments);
        for (int i = 0; i < augments; ++i)
            counter.u16().u8().decimal();
    }
    return out.str();
}

}
