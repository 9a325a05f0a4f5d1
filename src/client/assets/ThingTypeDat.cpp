// The .dat reader of ThingType: one type's attribute list and frame groups.
#include "client/assets/ThingType.h"

#include <algorithm>

#include "framework/core/stdext/Exception.h"
#include "framework/resources/FileStream.h"

namespace {

// Game features that add fields to the file.

// An attribute list longer than this is no list.
constexpr int MaxAttributeCodes = 255;

// The displacement of every displaced thing before version 755.
constexpr int OldDisplacement = 8;

// The codes of each client version band moved around; this gives the code of
// the current numbering.
uint8_t renumberAttribute(uint8_t code, uint16_t version)
{
    // From version 1000 code 16 is an attribute of its own, stored as 253, so the codes after it
    // sit one too high: 17 becomes 16 and 36 becomes 35. The two special codes, 254 and 35, must
    // be tested before that shift, or they would come out as 253 and 34.
    if (version >= 1000) {
        if (code == 16)
            return 253;
        if (code == 254)
            return ThingAttrUsable;
        if (code == 35)
            return ThingAttrDefaultAction;
        return code > 16 ? code - 1 : code;
    }
    if (version >= 860)
        return code;
    // Code 8 is the extra one in this band, so 9 becomes 8 and 10 becomes 9, while 0 to 7 stay as
    // they are.
    if (version >= 780) {
        if (code == 8)
            return ThingAttrChargeable;
        return code > 8 ? code - 1 : code;
    }
    if (version >= 755)
        return code == 23 ? uint8_t{ThingAttrFloorChange} : code;
    if (version >= 740) {
        // Codes that neither the range nor the switch covers, such as 0, 21 and 29, keep their
        // number.
        uint8_t renumbered = code;
        // A plain shift by one: 1 becomes 2 and 15 becomes 16. The later codes follow no single
        // offset and are listed one by one.
        if (code >= 1 && code <= 15) {
            renumbered = code + 1;
        } else {
            switch (code) {
                case 16: renumbered = ThingAttrLight; break;
                case 17: renumbered = ThingAttrFloorChange; break;
                case 18: renumbered = ThingAttrFullGround; break;
                case 19: renumbered = ThingAttrElevation; break;
                case 20: renumbered = ThingAttrDisplacement; break;
                case 22: renumbered = ThingAttrMinimapColor; break;
                case 23: renumbered = ThingAttrRotateable; break;
                case 24: renumbered = ThingAttrLyingCorpse; break;
                case 25: renumbered = ThingAttrHangable; break;
                case 26: renumbered = ThingAttrHookSouth; break;
                case 27: renumbered = ThingAttrHookEast; break;
                case 28: renumbered = ThingAttrAnimateAlways; break;
                default: break;
            }
        }
        // Force-use and multi-use traded places in this band.
        if (renumbered == ThingAttrMultiUse)
            return ThingAttrForceUse;
        // Both tests look at the shifted code and return at once, so a code that has been swapped
        // is not swapped back.
        if (renumbered == ThingAttrForceUse)
            return ThingAttrMultiUse;
        return renumbered;
    }
    return code;
}

}

// The shape of one frame group as the file gives it, and where its ids start.
struct ThingType::FrameGroupLayout
{
    Size size;
    uint8_t layers;
    uint8_t patternX;
    uint8_t patternY;
    uint8_t patternZ;
    // Index into m_sprites of the group's first id, valid only until normaliseFrameGroups replaces
    // that vector.
    size_t firstSprite;
    // The product of the group's width, height, layers, patterns and phases, so it divides evenly
    // by the cells of one frame.
    size_t spriteCount;
};

// Reads one type in the exact byte order of the file, leaving the stream at the start of the next
// type. It expects a fresh object: attributes are OR-ed in, m_realSize only grows and sprite ids
// are appended, with no reset of earlier values. An exception leaves the object half filled, so
// the caller should store it only after this returns.
void ThingType::readDat(uint16_t clientId, ThingCategory category, FileStream& stream, const Zrc::GameProfile& profile)
{
    m_null = false;
    m_id = clientId;
    m_category = category;

    readDatAttributes(stream, profile);

    const uint16_t version = profile.clientVersion;
    const bool hasFrameGroups = category == ThingCategoryCreature && profile.has(Zrc::GameFeatureIdleAnimations);
    const bool hasAnimationBlocks = profile.has(Zrc::GameFeatureAnimationBlocks);
    const bool wideSpriteIds = profile.has(Zrc::GameFeatureExtendedSprites);
    // Only creatures with the idle animation feature have a group count and a type byte per group
    // in the file. Everything else is read as one group of type 0, without consuming a byte for
    // either.
    const uint8_t groupCount = hasFrameGroups ? stream.getU8() : 1;

    m_animationPhases = 0;
    // Kept only for the normalisation of several groups: most types have one.
    std::vector<FrameGroupLayout> groups;
    if (groupCount > 1)
        groups.reserve(groupCount);
    for (int group = 0; group < groupCount; ++group) {
        const uint8_t groupType = hasFrameGroups ? stream.getU8() : 0;
        const uint8_t width = stream.getU8();
        const uint8_t height = stream.getU8();
        m_size = Size(width, height);
        // The byte exists only for frames larger than one tile: a 1x1 group goes straight on to
        // its layers, a 2x1 group has it. Over several groups the largest value is kept.
        if (width > 1 || height > 1)
            m_realSize = std::max(m_realSize, stream.getU8());
        m_layers = stream.getU8();
        m_numPatternX = stream.getU8();
        m_numPatternY = stream.getU8();
        // Older files have no such byte. Reading one there would shift every field after it.
        m_numPatternZ = version >= 755 ? stream.getU8() : 1;
        const uint8_t phases = stream.getU8();
        // Phases add up over the groups, so an idle group of 1 and a moving group of 8 give 9.
        m_animationPhases = static_cast<uint8_t>(m_animationPhases + phases);

        // The animation block lies between the phase count and the sprite ids, and a single phase
        // has none. For a group type other than 0 or 1 the block is still read, to move the stream
        // past it, and then dropped.
        if (phases > 1 && hasAnimationBlocks) {
            auto animator = std::make_unique<PhaseAnimator>();
            animator->loadFromDat(phases, stream);
            if (groupType == 1)
                m_movingAnimator = std::move(animator);
            else if (groupType == 0)
                m_idleAnimator = std::move(animator);
        }

        // In 64 bits and checked before anything is reserved or read: the
        // factors come from the file.
        const uint64_t count =
            uint64_t{width} * height * m_layers * m_numPatternX * m_numPatternY * m_numPatternZ * phases;
        // The limit covers all groups together: two groups of 3000 ids each fail at the second
        // one.
        if (m_sprites.size() + count > MaxSprites)
            throw stdext::exception("a thing type has more than 4096 sprites");
        // Recorded before the ids are appended, while m_sprites.size() is still the index of this
        // group's first id.
        if (groupCount > 1)
            groups.push_back({m_size, m_layers, m_numPatternX, m_numPatternY, m_numPatternZ, m_sprites.size(),
                              static_cast<size_t>(count)});
        m_sprites.reserve(m_sprites.size() + count);
        for (uint64_t i = 0; i < count; ++i)
            m_sprites.push_back(wideSpriteIds ? stream.getU32() : stream.getU16());
    }

    if (groups.size() > 1)
        normaliseFrameGroups(groups);

    // Comes last, when the size, the phase total and the sprite ids have their final values.
    makePhaseTextures();
}

// Reads codes, each followed directly by its payload, until the end code. The list has no length
// field, so the end code is the only regular way out.
void ThingType::readDatAttributes(FileStream& stream, const Zrc::GameProfile& profile)
{
    const uint16_t version = profile.clientVersion;
    int count = 0;
    uint8_t lastAttr = 0;
    // The end code counts too, so at most 254 attributes fit before it. If 255 codes pass without
    // an end code, the loop falls through to the exception.
    while (count < MaxAttributeCodes) {
        const uint8_t code = stream.getU8();
        ++count;
        // Compared as read, before renumbering, since the end code is the same in each version
        // band.
        if (code == ThingAttrLast)
            return;
        lastAttr = renumberAttribute(code, version);
        m_attributes |= thingAttrToFlag(lastAttr);
        // Must consume exactly the bytes that belong to the attribute, or the next payload byte
        // would be taken for a code.
        readDatAttributePayload(lastAttr, stream, profile);
    }
    throw stdext::exception("corrupt data (id: {}, category: {}, count: {}, lastAttr: {})", m_id, m_category, count,
                            lastAttr);
}

// Expects a code in the current numbering. Codes without a case carry no payload: their flag, set
// by the caller, is all there is to them.
void ThingType::readDatAttributePayload(uint8_t attr, FileStream& stream, const Zrc::GameProfile& profile)
{
    switch (attr) {
        case ThingAttrGround: m_groundSpeed = stream.getU16(); break;
        case ThingAttrWritable:
        case ThingAttrWritableOnce: m_maxTextLength = stream.getU16(); break;
        case ThingAttrLight: {
            // Separate statements fix the order of the two reads. As arguments of one constructor
            // call in parentheses they could be evaluated in either order.
            const auto intensity = static_cast<uint8_t>(stream.getU16());
            const auto color = static_cast<uint8_t>(stream.getU16());
            m_light = Light(intensity, color);
            break;
        }
        case ThingAttrDisplacement:
            // Before version 755 the file holds only the flag, so nothing is read here.
            if (profile.clientVersion < 755) {
                m_displacement = Point(OldDisplacement, OldDisplacement);
            } else if (profile.has(Zrc::GameFeatureSignedDisplacement)) {
                // The same two bytes mean different things with and without the feature: 0xFFF8 is
                // -8 when signed and 65528 when unsigned.
                const int16_t x = stream.get16();
                const int16_t y = stream.get16();
                m_displacement = Point(x, y);
            } else {
                const uint16_t x = stream.getU16();
                const uint16_t y = stream.getU16();
                m_displacement = Point(x, y);
            }
            break;
        case ThingAttrElevation: m_elevation = static_cast<uint8_t>(stream.getU16()); break;
        case ThingAttrMinimapColor: m_minimapColor = static_cast<uint8_t>(stream.getU16()); break;
        case ThingAttrLensHelp: m_lensHelp = static_cast<uint8_t>(stream.getU16()); break;
        case ThingAttrCloth: m_clothSlot = static_cast<uint8_t>(stream.getU16()); break;
        case ThingAttrMarket:
            // The fields are read in file order, with the name in the middle, so these lines can't
            // be rearranged.
            m_market.category = static_cast<uint8_t>(stream.getU16());
            m_market.tradeAs = stream.getU16();
            m_market.showAs = stream.getU16();
            m_market.name = stream.getString();
            m_market.restrictVocation = stream.getU16();
            m_market.requiredLevel = stream.getU16();
            break;
        case ThingAttrDefaultAction: m_defaultAction = static_cast<uint8_t>(stream.getU16()); break;
        default: break;
    }
}

// Creature outfits whose idle and moving groups differ in size are drawn on
// one grid: the largest width and height. A smaller group keeps each sprite at
// its column and row of the larger frame, the cells beyond it empty (id 0).
void ThingType::normaliseFrameGroups(const std::vector<FrameGroupLayout>& groups)
{
    const Size first = groups.front().size;
    int width = 0;
    int height = 0;
    bool sizesDiffer = false;
    // Width and height are maximised separately, so the grid can be larger than any one group: 1x2
    // and 2x1 give 2x2.
    for (const FrameGroupLayout& group : groups) {
        sizesDiffer |= group.size != first;
        width = std::max(width, group.size.width());
        height = std::max(height, group.size.height());
    }
    // With equal sizes m_size, set by the last group read, is already right and the ids need no
    // move.
    if (!sizesDiffer)
        return;
    m_size = Size(width, height);

    const uint64_t expected =
        uint64_t(width) * height * m_layers * m_numPatternX * m_numPatternY * m_numPatternZ * m_animationPhases;
    // The ids may already fill the common grid although the sizes differ, for example when the
    // smaller group has no phases and so no ids.
    if (m_sprites.size() == expected)
        return;

    const auto cellsPerFrame = static_cast<uint64_t>(width) * height;
    uint64_t total = 0;
    // A frame here is one layer, pattern and phase combination. A 1x1 group of 24 ids has 24
    // frames and needs 96 ids on a 2x2 grid. A group without area has no ids and is left out,
    // which also avoids dividing by zero.
    for (const FrameGroupLayout& group : groups) {
        const uint64_t groupCells = uint64_t(group.size.width()) * group.size.height();
        total += groupCells == 0 ? 0 : group.spriteCount / groupCells * cellsPerFrame;
    }
    // Spreading small frames over a large grid multiplies their ids: the
    // result obeys the same limit as what was read.
    if (total > MaxSprites)
        throw stdext::exception("a thing type has more than 4096 sprites");

    // Built beside m_sprites, because the groups' ids are still being read from there.
    std::vector<uint32_t> sprites;
    sprites.reserve(static_cast<size_t>(total));
    // Going through the groups in file order keeps the phases of the first group ahead of those of
    // the next.
    for (const FrameGroupLayout& group : groups) {
        const int groupWidth = group.size.width();
        const int groupHeight = group.size.height();
        const auto* ids = m_sprites.data() + group.firstSprite;
        if (group.size == m_size) {
            sprites.insert(sprites.end(), ids, ids + group.spriteCount);
            continue;
        }
        const size_t groupCells = size_t(groupWidth) * groupHeight;
        if (groupCells == 0)
            continue;
        const size_t frames = group.spriteCount / groupCells;
        for (size_t frame = 0; frame < frames; ++frame) {
            const auto* frameIds = ids + frame * groupCells;
            for (int row = 0; row < height; ++row) {
                for (int column = 0; column < width; ++column) {
                    const bool inside = column < groupWidth && row < groupHeight;
                    // Ids run row by row. A 1x2 frame with ids a, b becomes a, 0, b, 0 on a 2x2
                    // grid: the index uses the group's own width, while the loops run over the
                    // large one.
                    sprites.push_back(inside ? frameIds[size_t(row) * groupWidth + column] : 0);
                }
            }
        }
    }
    m_sprites = std::move(sprites);
}
