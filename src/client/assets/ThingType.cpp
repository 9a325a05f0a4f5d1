#include "client/assets/ThingType.h"

#include <algorithm>
#include <array>

namespace {

constexpr std::array<int8_t, 256> makeAttrFlags()
{
    std::array<int8_t, 256> flags{};
    flags.fill(-1);
    // Codes 0 to 37 and 39 to 44 in order, bit 9 skipped: it is the
    // chargeable code's, and 37 is placed after the expiry codes.
    int bit = 0;
    for (int code = 0; code <= 36; ++code) {
        if (bit == ThingFlagChargeable)
            ++bit;
        flags[code] = static_cast<int8_t>(bit++);
    }
    flags[ThingAttrWearOut] = ThingFlagWearOut;
    flags[ThingAttrClockExpire] = ThingFlagClockExpire;
    flags[ThingAttrExpire] = ThingFlagExpire;
    flags[ThingAttrExpireStop] = ThingFlagExpireStop;
    flags[ThingAttrPodium] = ThingFlagPodium;
    flags[ThingAttrTopEffect] = ThingFlagTopEffect;
    flags[ThingAttrDefaultAction] = ThingFlagDefaultAction;
    flags[ThingAttrDecoKit] = ThingFlagDecoKit;
    flags[ThingAttrFloorChange] = ThingFlagFloorChange;
    flags[ThingAttrChargeable] = ThingFlagChargeable;
    return flags;
}

constexpr std::array<int8_t, 256> AttrFlags = makeAttrFlags();

static_assert(AttrFlags[ThingAttrWritableOnce] == ThingFlagWritableOnce);
static_assert(AttrFlags[ThingAttrUnwrapable] == ThingFlagUnwrapable);

// Ids of the three currency items, which are worth their face value.
constexpr uint16_t GoldCoin = 3031;
constexpr uint16_t PlatinumCoin = 3035;
constexpr uint16_t CrystalCoin = 3043;

}

std::string_view thingCategoryName(uint8_t category)
{
    switch (category) {
        case ThingCategoryItem: return "item";
        case ThingCategoryCreature: return "creature";
        case ThingCategoryEffect: return "effect";
        case ThingCategoryMissile: return "missile";
        default: return "unknown";
    }
}

uint64_t thingAttrToFlag(uint8_t attr)
{
    const int8_t bit = AttrFlags[attr];
    return bit < 0 ? 0 : uint64_t{1} << bit;
}

int ThingType::getAnimationPhases() const
{
    if (m_movingAnimator)
        return m_movingAnimator->phaseCount();
    return m_animationPhases;
}

int ThingType::getIdleAnimationPhases() const
{
    if (m_idleAnimator)
        return m_idleAnimator->phaseCount();
    if (m_movingAnimator)
        return std::max(0, m_animationPhases - m_movingAnimator->phaseCount());
    return 0;
}

int ThingType::getSpriteIndex(int w, int h, int layer, int xPattern, int yPattern, int zPattern, int phase) const
{
    // Over the phases of every frame group; a type without phases has one frame.
    const int p = m_animationPhases > 0 ? phase % m_animationPhases : 0;
    const int frame = ((p * m_numPatternZ + zPattern) * m_numPatternY + yPattern) * m_numPatternX + xPattern;
    if (w == -1 && h == -1)
        return frame * m_layers + layer;
    return (((frame * m_layers + layer) * m_size.height() + h) * m_size.width()) + w;
}

uint32_t ThingType::meanPrice(uint16_t id, const std::vector<NpcSaleData>& sales)
{
    switch (id) {
        case GoldCoin: return 1;
        case PlatinumCoin: return 100;
        case CrystalCoin: return 10000;
        default: break;
    }
    if (sales.empty())
        return 0;
    uint32_t sum = 0;
    for (const NpcSaleData& sale : sales)
        sum += sale.buyPrice;
    return sum / static_cast<uint32_t>(sales.size());
}

void ThingType::setPathable(bool pathable)
{
    if (pathable)
        clearFlag(ThingFlagNotPathable);
    else
        setFlag(ThingFlagNotPathable);
}

void ThingType::setCustomImage(std::string image)
{
    m_customImage = std::move(image);
    m_animationPhases = 1;
    m_idleAnimator.reset();
    m_movingAnimator.reset();
    // A type read without phases gets the one the image draws; otherwise the
    // entries stay, a build on the worker pool may be using them.
    if (phaseTextureCount() == 0)
        makePhaseTextures();
    refreshPlainDraw();
}

void ThingType::setFullGroundOverride(bool value)
{
    if (value)
        clearFlag(ThingFlagFullGround);
    else
        setFlag(ThingFlagFullGround);
}
