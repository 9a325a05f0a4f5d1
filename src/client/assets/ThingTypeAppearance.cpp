// The thing type read from a protobuf appearance of an asset directory, and
// the appearance flags mapped onto the attribute mask and its payloads.
#include <algorithm>

#include "client/assets/SpriteAppearances.h"
#include "client/assets/ThingType.h"
#include "client/core/GameConfig.h"
#include "framework/core/stdext/Exception.h"
#include "protobuf/appearances.pb.h"

namespace appearances = talvuren::protobuf::appearances;

namespace {

// The market category of a weapon type.
uint32_t weaponCategory(int weaponType)
{
    // Several weapon types can fold into one category, so the result says which market group a
    // weapon belongs to, not which weapon it is. The value ends up in m_weaponType through
    // applyAppearanceFlags.
    switch (weaponType) {
        case appearances::WEAPON_TYPE_SWORD: return appearances::ITEM_CATEGORY_SWORDS;
        case appearances::WEAPON_TYPE_AXE: return appearances::ITEM_CATEGORY_AXES;
        case appearances::WEAPON_TYPE_CLUB: return appearances::ITEM_CATEGORY_CLUBS;
        case appearances::WEAPON_TYPE_FIST: return appearances::ITEM_CATEGORY_FIST_WEAPONS;
        case appearances::WEAPON_TYPE_BOW:
        case appearances::WEAPON_TYPE_CROSSBOW:
        case appearances::WEAPON_TYPE_THROW: return appearances::ITEM_CATEGORY_DISTANCE_WEAPONS;
        case appearances::WEAPON_TYPE_WAND_ROD: return appearances::ITEM_CATEGORY_WANDS_RODS;
        // Types without a case give 0, which is also the initial value of m_weaponType, so such a
        // weapon reads the same as an item with no weapon type.
        default: return 0;
    }
}

// The number of sprite ids of one frame of counts, stopping above the limit:
// the counts come from the file and their product could overflow.
uint64_t spriteCount(std::initializer_list<uint32_t> counts)
{
    // Starting from 1 makes each count a plain factor; a count of 0 brings the product to 0 and
    // keeps it there.
    uint64_t product = 1;
    for (uint32_t count : counts) {
        // The product is at most 4096 before each step and a count is below 2^32, so the result
        // stays below 2^45 and fits the 64 bits.
        product *= count;
        // The value returned past the limit is 4097 whatever the real product is. It serves to
        // fail a comparison with MaxSprites and is no usable count.
        if (product > ThingType::MaxSprites)
            return ThingType::MaxSprites + 1;
    }
    return product;
}

}

// One frame group's layout and where its ids start in the sprite list.
struct ThingType::AppearanceGroup
{
    // Index into m_sprites as it was read, before mergeAppearanceGroups replaces the list.
    size_t firstSprite;
    // The counts keep the file's full 32 bits here, while the type's own fields hold 8, and a 0 is
    // kept as 0 so that the merge can tell a group without ids.
    uint32_t patternX;
    uint32_t patternY;
    uint32_t patternZ;
    uint32_t layers;
    // At least 1: a group without an animation counts as one still phase.
    uint32_t phases;
};

// Plain flags go through the flag lambda; those with a payload set their bit on presence alone and
// copy the values, narrowed to the field's width. Payloads of absent flags keep what they held, so
// a second call lays its values over the first, while the NPC and vocation lists grow and the
// market's vocation mask gathers bits. m_name must be set before the call, since the market name
// may be taken from it.
void ThingType::applyAppearanceFlags(const appearances::AppearanceFlags& flags, const Zrc::GameProfile& profile)
{
    if (flags.has_bank()) {
        setFlag(ThingFlagGround);
        m_groundSpeed = static_cast<uint16_t>(flags.bank().waypoints());
    }
    // A flag that is present but false leaves its bit as it was; it does not take back a bit set
    // earlier.
    const auto flag = [this](bool present, bool value, ThingFlag bit) {
        if (present && value)
            setFlag(bit);
    };
    flag(flags.has_clip(), flags.clip(), ThingFlagGroundBorder);
    flag(flags.has_bottom(), flags.bottom(), ThingFlagOnBottom);
    flag(flags.has_top(), flags.top(), ThingFlagOnTop);
    flag(flags.has_container(), flags.container(), ThingFlagContainer);
    flag(flags.has_cumulative(), flags.cumulative(), ThingFlagStackable);
    flag(flags.has_multiuse(), flags.multiuse(), ThingFlagMultiUse);
    flag(flags.has_forceuse(), flags.forceuse(), ThingFlagForceUse);
    flag(flags.has_usable(), flags.usable(), ThingFlagUsable);
    if (flags.has_write()) {
        setFlag(ThingFlagWritable);
        m_maxTextLength = static_cast<uint16_t>(flags.write().max_text_length());
    }
    // Both kinds of writable item share m_maxTextLength. When a record carries both, the
    // write-once length stays, because it is read second.
    if (flags.has_write_once()) {
        setFlag(ThingFlagWritableOnce);
        m_maxTextLength = static_cast<uint16_t>(flags.write_once().max_text_length_once());
    }
    flag(flags.has_liquidpool(), flags.liquidpool(), ThingFlagSplash);
    flag(flags.has_unpass(), flags.unpass(), ThingFlagNotWalkable);
    flag(flags.has_unmove(), flags.unmove(), ThingFlagNotMoveable);
    flag(flags.has_unsight(), flags.unsight(), ThingFlagBlockProjectile);
    flag(flags.has_avoid(), flags.avoid(), ThingFlagNotPathable);
    flag(flags.has_take(), flags.take(), ThingFlagPickupable);
    flag(flags.has_liquidcontainer(), flags.liquidcontainer(), ThingFlagFluidContainer);
    flag(flags.has_hang(), flags.hang(), ThingFlagHangable);
    if (flags.has_hook()) {
        // South and east each name a direction: 1 south, 2 east.
        const auto hook = [this](int direction) {
            // The value decides the bit, not the field it came from: a south field holding 2 sets
            // the east hook. Other values set nothing, and with both fields present an item can
            // get both bits.
            if (direction == appearances::HOOK_TYPE_SOUTH)
                setFlag(ThingFlagHookSouth);
            else if (direction == appearances::HOOK_TYPE_EAST)
                setFlag(ThingFlagHookEast);
        };
        if (flags.hook().has_south())
            hook(flags.hook().south());
        if (flags.hook().has_east())
            hook(flags.hook().east());
    }
    if (flags.has_light()) {
        setFlag(ThingFlagLight);
        m_light = Light(static_cast<uint8_t>(flags.light().brightness()), static_cast<uint8_t>(flags.light().color()));
    }
    flag(flags.has_rotate(), flags.rotate(), ThingFlagRotateable);
    flag(flags.has_dont_hide(), flags.dont_hide(), ThingFlagDontHide);
    flag(flags.has_translucent(), flags.translucent(), ThingFlagTranslucent);
    if (flags.has_shift()) {
        setFlag(ThingFlagDisplacement);
        m_displacement = Point(static_cast<int>(flags.shift().x()), static_cast<int>(flags.shift().y()));
    }
    if (flags.has_height()) {
        setFlag(ThingFlagElevation);
        m_elevation = static_cast<uint8_t>(flags.height().elevation());
    }
    flag(flags.has_lying_object(), flags.lying_object(), ThingFlagLyingCorpse);
    flag(flags.has_animate_always(), flags.animate_always(), ThingFlagAnimateAlways);
    if (flags.has_automap()) {
        setFlag(ThingFlagMinimapColor);
        m_minimapColor = static_cast<uint8_t>(flags.automap().color());
    }
    if (flags.has_lenshelp()) {
        setFlag(ThingFlagLensHelp);
        m_lensHelp = static_cast<uint8_t>(flags.lenshelp().id());
    }
    flag(flags.has_fullbank(), flags.fullbank(), ThingFlagFullGround);
    flag(flags.has_ignore_look(), flags.ignore_look(), ThingFlagIgnoreLook);
    if (flags.has_clothes()) {
        setFlag(ThingFlagCloth);
        m_clothSlot = static_cast<uint8_t>(flags.clothes().slot());
    }
    if (flags.has_market()) {
        const appearances::AppearanceFlagMarket& market = flags.market();
        setFlag(ThingFlagMarket);
        m_market.category = static_cast<uint8_t>(market.category());
        m_market.tradeAs = static_cast<uint16_t>(market.trade_as_object_id());
        m_market.showAs = static_cast<uint16_t>(market.show_as_object_id());
        // Outside hybrid mode the market name is always the appearance's own name. In hybrid mode
        // a name already there is kept, and the record's name only fills an empty one.
        if (!profile.has(Zrc::GameFeatureAssetHybridMode))
            m_market.name = m_name;
        else if (m_market.name.empty() && !market.name().empty())
            m_market.name = market.name();
        for (const int profession : market.restrict_to_profession()) {
            // Profession 1 sets bit 0 and 16 sets bit 15, so professions 1 and 3 give the mask 5.
            // Other values are skipped: 0 or less would make the shift count negative, and above
            // 16 the bit would fall outside the 16-bit mask.
            if (profession > 0 && profession <= 16)
                m_market.restrictVocation |= static_cast<uint16_t>(1u << (profession - 1));
        }
        m_market.requiredLevel = static_cast<uint16_t>(market.minimum_level());
    }
    flag(flags.has_wrap(), flags.wrap(), ThingFlagWrapable);
    flag(flags.has_unwrap(), flags.unwrap(), ThingFlagUnwrapable);
    flag(flags.has_topeffect(), flags.topeffect(), ThingFlagTopEffect);
    // Only the value is stored here, with no attribute bit. The cyclopedia type, classification,
    // vocation list, minimum level and weapon type below are handled the same way.
    if (flags.has_default_action())
        m_defaultAction = static_cast<uint8_t>(flags.default_action().action());
    if (flags.npcsaledata_size() > 0) {
        for (const appearances::AppearanceFlagNPC& npc : flags.npcsaledata()) {
            // The values fill NpcSaleData by position. The two prices have the same type, so
            // swapping them would still compile and would change getMeanPrice, which averages the
            // buy prices. Entries are added to those already held, and a repeated NPC counts again
            // in that mean.
            m_npcSaleData.push_back({npc.name(), npc.location(), npc.sale_price(), npc.buy_price(),
                                     npc.currency_object_type_id(), npc.currency_quest_flag_display_name()});
        }
        setFlag(ThingFlagNpcSaleData);
    }
    if (flags.has_cyclopediaitem())
        m_cyclopediaType = flags.cyclopediaitem().cyclopedia_type();
    flag(flags.has_ammo(), flags.ammo(), ThingFlagAmmo);
    flag(flags.has_show_off_socket(), flags.show_off_socket(), ThingFlagPodium);
    if (flags.has_upgradeclassification())
        m_classification = static_cast<uint16_t>(flags.upgradeclassification().upgrade_classification());
    flag(flags.has_wearout(), flags.wearout(), ThingFlagWearOut);
    flag(flags.has_clockexpire(), flags.clockexpire(), ThingFlagClockExpire);
    flag(flags.has_expire(), flags.expire(), ThingFlagExpire);
    flag(flags.has_expirestop(), flags.expirestop(), ThingFlagExpireStop);
    flag(flags.has_deco_kit(), flags.deco_kit(), ThingFlagDecoKit);
    // Without the profile's feature neither the id nor the bit is set, even if the record has
    // them.
    if (flags.has_proficiency() && profile.has(Zrc::GameFeatureProficiencies)) {
        m_proficiencyId = flags.proficiency().proficiency_id();
        setFlag(ThingFlagProficiency);
    }
    if (flags.has_skillwheel_gem()) {
        m_skillWheelGemQualityId = flags.skillwheel_gem().gem_quality_id();
        m_skillWheelGemVocationId = flags.skillwheel_gem().vocation_id();
        setFlag(ThingFlagSkillWheelGem);
    }
    flag(flags.has_dual_wielding(), flags.dual_wielding(), ThingFlagDualWield);
    if (flags.has_imbueable()) {
        m_imbuementSlots = flags.imbueable().slot_count();
        setFlag(ThingFlagImbueable);
    }
    // These are the raw vocation numbers as a list, apart from the market's bit mask, and no value
    // is filtered out.
    for (const int vocation : flags.restrict_to_vocation())
        m_restrictVocation.push_back(static_cast<uint32_t>(vocation));
    if (flags.has_minimum_level())
        m_minimumLevel = flags.minimum_level();
    if (flags.has_weapon_type())
        m_weaponType = weaponCategory(flags.weapon_type());
}

// Attributes come first, then each frame group appends its sprite ids to one list and adds its
// phases to one total. Groups of unequal layout are then spread over a common one, and the phase
// textures are made from the final phase count. A throw on the way leaves the record partly filled
// and already marked as not null.
void ThingType::readAppearance(uint16_t clientId, ThingCategory category, const appearances::Appearance& appearance,
                               const Zrc::GameProfile& profile)
{
    m_null = false;
    m_id = clientId;
    m_category = category;
    // Set before the flags are applied, which may copy it into the market data.
    m_name = appearance.name();
    m_description = appearance.description();
    applyAppearanceFlags(appearance.flags(), profile);

    // In hybrid mode the appearance supplies only names and attributes: size, patterns, animators,
    // sprite ids and phase textures stay as they were.
    if (profile.has(Zrc::GameFeatureAssetHybridMode))
        return;

    // At least 1, because the sheet's sprite size is divided by it below.
    const int spriteSize = std::max<int>(g_gameConfig.getSpriteSize(), 1);
    uint32_t phaseCount = 0;
    std::vector<AppearanceGroup> groups;
    groups.reserve(static_cast<size_t>(appearance.frame_group_size()));
    for (const appearances::FrameGroup& frameGroup : appearance.frame_group()) {
        const appearances::SpriteInfo& info = frameGroup.sprite_info();
        // Each group overwrites these counts and the opacity. The counts of the last group are
        // right for the type only if the groups agree; otherwise mergeAppearanceGroups sets them
        // anew.
        m_numPatternX = static_cast<uint8_t>(info.pattern_width());
        m_numPatternY = static_cast<uint8_t>(info.pattern_height());
        m_numPatternZ = static_cast<uint8_t>(info.pattern_depth());
        m_layers = static_cast<uint8_t>(info.layers());
        m_opaque = info.is_opaque() ? 1 : 0;

        const appearances::SpriteAnimation& animation = info.animation();
        const auto phases = static_cast<uint32_t>(std::max(animation.sprite_phase_size(), 1));
        phaseCount += phases;

        // The size in tiles follows from the sheet of the group's first sprite: sprites of 64 x 32
        // pixels with a sprite size of 32 give 2 x 1 tiles. When no sheet is returned, m_size
        // keeps its earlier value.
        if (info.sprite_id_size() > 0) {
            bool busy = false;
            if (const SpriteSheetPtr sheet =
                    g_spriteAppearances.findSheet(static_cast<int32_t>(info.sprite_id(0)), busy, false)) {
                const Size size = sheet->getSpriteSize();
                m_size = Size(size.width() / spriteSize, size.height() / spriteSize);
            }
        }

        // A group of one phase gets no animator. Any group not marked as the moving one fills the
        // idle animator, and a later group of the same kind replaces the earlier one's.
        if (animation.sprite_phase_size() > 1) {
            auto animator = std::make_unique<PhaseAnimator>();
            animator->loadFromAppearance(animation);
            if (frameGroup.fixed_frame_group() == appearances::FIXED_FRAME_GROUP_OUTFIT_MOVING)
                m_movingAnimator = std::move(animator);
            else
                m_idleAnimator = std::move(animator);
        }

        // For example, 1 layer, 4 x 3 x 2 patterns and 8 phases need 192 ids.
        const uint64_t count =
            spriteCount({info.layers(), info.pattern_width(), info.pattern_height(), info.pattern_depth(), phases});
        // The limit covers all groups together. Testing it first also means that the count used
        // below is exact, not the 4097 that stands for too many.
        if (m_sprites.size() + count > MaxSprites)
            throw stdext::exception("a thing type has more than 4096 sprites");
        // Having too few ids must be caught before the insert, which would otherwise read past the
        // end of the list. Surplus ids are allowed and left out.
        if (count > static_cast<uint64_t>(info.sprite_id_size()))
            throw stdext::exception("appearance {} has {} sprite ids where its frame group needs {}", clientId,
                                    info.sprite_id_size(), count);
        // Recorded before the insert, while the list's size is still the index of this group's
        // first id.
        groups.push_back({m_sprites.size(), info.pattern_width(), info.pattern_height(), info.pattern_depth(),
                          info.layers(), phases});
        m_sprites.insert(m_sprites.end(), info.sprite_id().begin(),
                         info.sprite_id().begin() + static_cast<std::ptrdiff_t>(count));
    }
    // The phases of all groups lie one after another. With a still idle group and a moving group
    // of 8 the total is 9, from which getIdleAnimationPhases works out 1 idle phase.
    m_animationPhases = static_cast<uint8_t>(phaseCount);

    if (groups.size() > 1)
        mergeAppearanceGroups(groups);

    makePhaseTextures();
}

// Frame groups with different pattern or layer counts are drawn on one layout,
// the largest of each count: a smaller group repeats its last pattern or
// layer. Counts of 0 count as 1 here.
void ThingType::mergeAppearanceGroups(const std::vector<AppearanceGroup>& groups)
{
    uint32_t maxX = 1;
    uint32_t maxY = 1;
    uint32_t maxZ = 1;
    uint32_t maxLayers = 1;
    for (const AppearanceGroup& group : groups) {
        maxX = std::max(maxX, group.patternX);
        maxY = std::max(maxY, group.patternY);
        maxZ = std::max(maxZ, group.patternZ);
        maxLayers = std::max(maxLayers, group.layers);
    }
    // The maxima are at least 1, so a group with a count of 0 always differs and the list is
    // rebuilt with filler ids for it.
    const bool differ = std::ranges::any_of(groups, [&](const AppearanceGroup& group) {
        return group.patternX != maxX || group.patternY != maxY || group.patternZ != maxZ || group.layers != maxLayers;
    });
    if (!differ)
        return;

    uint64_t total = 0;
    // An idle group of 1 phase with 4 x 1 x 1 patterns and 1 layer has 4 ids. Beside a moving
    // group of 8 phases with 4 x 3 x 2 patterns and 2 layers it grows to 48, and the total is 48 +
    // 384 = 432.
    for (const AppearanceGroup& group : groups)
        total += spriteCount({group.phases, maxZ, maxY, maxX, maxLayers});
    // Spreading a small group over the largest layout multiplies its ids: the
    // result obeys the same limit as what was read.
    if (total > MaxSprites)
        throw stdext::exception("a thing type has more than 4096 sprites");

    // A separate list is needed, because the old one is read through firstSprite until the last
    // group is done.
    std::vector<uint32_t> sprites;
    sprites.reserve(static_cast<size_t>(total));
    for (const AppearanceGroup& group : groups) {
        // At least 1, so that the subtractions in the index below cannot wrap around to a huge
        // unsigned number.
        const uint32_t gx = std::max(group.patternX, 1u);
        const uint32_t gy = std::max(group.patternY, 1u);
        const uint32_t gz = std::max(group.patternZ, 1u);
        const uint32_t gl = std::max(group.layers, 1u);
        // A group with a count of 0 brought no ids: its cells stay empty.
        const bool empty = group.patternX == 0 || group.patternY == 0 || group.patternZ == 0 || group.layers == 0;
        // The nesting is the order getSpriteIndex counts in: the layer runs fastest, then x, y, z
        // and the phase. Changing it would make frames pick up the wrong ids.
        for (uint32_t phase = 0; phase < group.phases; ++phase) {
            for (uint32_t z = 0; z < maxZ; ++z) {
                for (uint32_t y = 0; y < maxY; ++y) {
                    for (uint32_t x = 0; x < maxX; ++x) {
                        for (uint32_t layer = 0; layer < maxLayers; ++layer) {
                            if (empty) {
                                // Each cell must get an entry, even a filler, or all ids after it
                                // would shift to other cells.
                                sprites.push_back(0);
                                continue;
                            }
                            // Positions beyond the group's own counts are held at its last one.
                            // For a group of 4 x 1 x 1 patterns and 1 layer on a layout of 4 x 3 x
                            // 2 and 2 layers, the cell x 3, y 2, z 1, layer 1 of phase 0 reads
                            // index 3 and lands at index 47 of the new list.
                            const uint64_t index =
                                (((uint64_t{phase} * gz + std::min(z, gz - 1)) * gy + std::min(y, gy - 1)) * gx +
                                 std::min(x, gx - 1)) *
                                    gl +
                                std::min(layer, gl - 1);
                            sprites.push_back(m_sprites[group.firstSprite + index]);
                        }
                    }
                }
            }
        }
    }
    // The list and the four counts change together, since getSpriteIndex computes positions in the
    // one from the others. The phase count stays: spreading adds cells to a phase, not phases.
    m_sprites = std::move(sprites);
    m_numPatternX = static_cast<uint8_t>(maxX);
    m_numPatternY = static_cast<uint8_t>(maxY);
    m_numPatternZ = static_cast<uint8_t>(maxZ);
    m_layers = static_cast<uint8_t>(maxLayers);
}
