// A creature drawn into the pools: its body with mount, addons, colours and
// paperdolls, its squares and silhouettes, its light, the information above
// it and its picture for widgets. Everything here only records draws.
#include "client/world/Creature.h"

#include "client/world/LocalPlayer.h"
#include "client/core/SessionProfile.h"
#include "client/core/GameConfig.h"
#include "client/map/LightView.h"
#include "client/map/Map.h"
#include "client/map/MapDrawInfo.h"
#include "client/world/StaticText.h"
#include "client/world/WorldSession.h"
#include "framework/app/GraphicalApplication.h"
#include "framework/core/Clock.h"
#include "framework/graphics/DrawPoolManager.h"
#include "framework/graphics/Painter.h"
#include "framework/graphics/PainterShaderProgram.h"
#include "framework/graphics/ShaderManager.h"
#include "framework/graphics/Texture.h"
#include "framework/graphics/TextureManager.h"
#include "framework/ui/UIWidget.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

constexpr uint16_t NpcBarsHiddenVersion = 1100;
constexpr uint16_t ServerIconsVersion = 1281;
constexpr int BarWidth = 31;
constexpr int BarHeight = 4;
// Two less than BarWidth, since barFill leaves a border of one pixel on each side; the five
// harmony cells below fill the same 29 pixels.
constexpr int BarFillWidth = 29;
// The m_type value for which no type mark is drawn; 0 is an ordinary type here, unlike for the
// skull, emblem and icon.
constexpr uint8_t NoType = 255;

const Color CoveredColor(96, 96, 96, 255);
const Color NpcColor(102, 204, 255, 255);
const Color ManaColor(0, 0, 255, 255);
const Color ManaShieldColor(128, 0, 128, 255);
const Color HarmonyLit(255, 152, 84, 255);
const Color HarmonyUnlit(64, 64, 64, 255);
const Color SereneOn(212, 55, 255, 255);

// A bar row's fill: the row shrunk by one pixel with the width of the share.
Rect barFill(const Rect& row, double share)
{
    Rect fill = row.getExpanded(-1);
    // The cast drops the fraction: a share of 0.5 gives 14.5 and so 14 pixels, and a full share
    // gives all 29.
    fill.setWidth(static_cast<int>(share * BarFillWidth));
    return fill;
}

// Moves the row down so its top sits on its old bottom.
void moveBelow(Rect& row)
{
    row.moveTop(row.getBottom());
}

}

// Records the squares first, so that they lie under the body, and then the body and its
// silhouette. The light view is not used here, because light is recorded separately by drawLight.
void Creature::draw(const Point& dest, bool drawThings, LightView* /*lightView*/)
{
    // A dead creature is still drawn when it hides its information; other dead ones are skipped.
    if (!canBeSeen() || !isDrawable(Color::white) || (isDead() && !hidesInformation()) || !drawThings)
        return;

    const float scale = g_drawPool.getScaleFactor();
    const int sprite = g_gameConfig.getSpriteSize();
    // The squares follow the step but not a jump or a bounce, because those are applied inside
    // internalDraw.
    const Point squareOrigin = m_walkOffset - getDisplacement();
    if (m_timedSquareVisible) {
        // Below half scale the cast would give a width of 0, so the line is held at one pixel.
        const auto width = static_cast<uint16_t>(std::max(1, static_cast<int>(2 * scale)));
        const int side = static_cast<int>(28 * scale);
        g_drawPool.addBoundingRect(Rect(dest + (squareOrigin + Point(2, 2)) * scale, side, side), m_timedSquareColor,
                                   width);
    }
    if (m_staticSquareVisible) {
        const auto width = static_cast<uint16_t>(std::max(1, static_cast<int>(2 * scale)));
        const int side = static_cast<int>(sprite * scale);
        g_drawPool.addBoundingRect(Rect(dest + squareOrigin * scale, side, side), m_staticSquareColor, width);
    }

    Point point = dest + m_walkOffset * scale;
    // The creature's own scale grows the body around its centre.
    const float factor = getScaleFactor() + (scale - 1.0f);
    // Example: with an own scale of 1.5 and a pool scale of 2, the factor is 2.5. For a sprite of
    // 32 without displacement the point then moves back by 16 * 0.5 = 8 pixels on both axes, so
    // the larger body stays centred.
    if (factor != scale) {
        point -= ((Point(sprite, sprite) + getDisplacement()) / 2) * (factor - scale);
        g_drawPool.setScaleFactor(factor);
    }
    internalDraw(point, Color::white);
    drawSilhouette(point);
    // The pool's scale is shared by whatever is drawn next, so the creature's own factor must not
    // outlive this call.
    g_drawPool.setScaleFactor(scale);
}

// Repeats the whole body in one flat colour over the normal one. A mark wins over a highlight, so
// at most one silhouette is drawn.
void Creature::drawSilhouette(const Point& dest)
{
    if (isMarked())
        internalDraw(dest, getMarkedColor());
    else if (isHighlighted())
        internalDraw(dest, getHighlightColor());
}

// Draws the body in one of two modes chosen by the colour. White gives the normal picture with its
// shaders, colours and attached effects; another colour gives a silhouette, painted by the
// replace-colour program and without those extras.
void Creature::internalDraw(Point dest, const Color& color)
{
    // Kept without the lift, because the particles stay at the unlifted place and the attached
    // effects are given both points.
    const Point origin = dest;
    const float scale = g_drawPool.getScaleFactor();

    // A jump takes precedence: while its offset is not zero, the bounce is left out. Both lift the
    // body up and to the left by equal amounts, as elevation does.
    if (m_jumpOffset.x != 0 || m_jumpOffset.y != 0) {
        dest -= Point(static_cast<int>(std::lround(m_jumpOffset.x * scale)),
                      static_cast<int>(std::lround(m_jumpOffset.y * scale)));
    } else if (m_bounce.height > 0 && m_bounce.speed > 0) {
        const float minHeight = m_bounce.minHeight * scale;
        const float height = m_bounce.height * scale;
        // A bounce lower than half a pixel has no period: it lifts nothing.
        if (const auto period = static_cast<int64_t>(2 * height); period > 0) {
            const auto elapsed = static_cast<double>(m_bounce.timer.elapsedTicks());
            // The counter k runs from 0 to the period and makes a triangle wave. With minHeight 2,
            // height 10, speed 100 and scale 1, k grows by one per tick and the period is 20: k =
            // 5 lifts by 7, k = 10 by 12 and k = 15 by 7 again.
            const int64_t k = static_cast<int64_t>(elapsed / (m_bounce.speed / 100.0)) % period;
            const auto lift = static_cast<int>(minHeight + (height - std::abs(height - static_cast<float>(k))));
            dest -= Point(lift, lift);
        }
    }

    // White doubles as the sign for "no silhouette", so a mark or highlight colour of pure white
    // would draw the normal body a second time.
    const bool replace = color != Color::white;
    if (replace)
        g_drawPool.setShaderProgram(g_painter ? g_painter->getReplaceColorProgram() : nullptr);
    else
        drawAttachedEffect(origin, dest, nullptr, false);

    // A hidden owner loses its body, mount and paperdolls, but the attached effects before and
    // after this block are still drawn.
    if (!isOwnerHidden()) {
        const uint16_t phase = getCurrentAnimationPhase(false);
        const bool mounted = m_outfit.hasMount();
        // Paperdolls are called twice, with false here before the body and with true after it. The
        // second pass exists only for creature outfits, so an item or effect outfit gets this one
        // alone.
        for (const PaperdollPtr& paperdoll : m_paperdolls)
            paperdoll->draw(dest, phase, mounted, false, true, color, nullptr);

        ThingType* type = getThingType();
        if (m_outfit.isCreature()) {
            if (ThingType* mount = getMountType()) {
                // The mount is drawn at its own displacement, then the creature's displacement is
                // added back. With 5 for the mount and 8 for the creature at scale 1, dest ends 3
                // pixels further on, and the rider, the later paperdolls and the attached effects
                // all use that shifted point.
                dest -= mount->getDisplacement() * scale;
                if (!replace && m_mountShaderId != 0)
                    g_drawPool.setShaderProgram(g_shaders.getShaderById(m_mountShaderId), true);
                // The mount turns with the rider through m_patternX but takes its animation phase
                // from its own type.
                mount->draw(dest, 0, m_patternX, 0, 0, getCurrentAnimationPhase(true), color);
                dest += getDisplacement() * scale;
            }

            // Silhouettes get no shader here, since it would replace the replace-colour program
            // set above.
            const PainterShaderProgramPtr shader = replace || !hasShader() ? nullptr : getShader();
            if (shader && shader->useFramebuffer()) {
                const int sprite = g_gameConfig.getSpriteSize();
                // The buffer is sized by the product of width and height, with a minimum of two
                // sprites. With sprites of 32 at scale 1, a 1 x 1 outfit gets 64 pixels and a 2 x
                // 2 outfit 128.
                const int side =
                    static_cast<int>(static_cast<float>(std::max(2, type->getWidth() * type->getHeight()) * sprite) *
                                     scale);
                const int height = type->getExactHeight();
                // The margin that centres the body in the buffer: a side of 64 and an exact height
                // of 40 give 12. Releasing the buffer at dest minus the same corner puts the body
                // back where a direct draw would have it.
                const Point corner = (Point(side, side) - Point(height, height)) / 2;
                // Set once for the buffer as a whole; drawOutfitLayers is told about the buffer
                // and does not set the shader again for each row.
                g_drawPool.setShaderProgram(shader, true);
                g_drawPool.bindFrameBuffer(Size(side, side), Color::white);
                drawOutfitLayers(corner, type, phase, color, replace, true);
                g_drawPool.releaseFrameBuffer(Rect(dest - corner, Size(side, side)));
                g_drawPool.resetShaderProgram();
            } else {
                drawOutfitLayers(dest, type, phase, color, replace, false);
            }

            for (const PaperdollPtr& paperdoll : m_paperdolls)
                paperdoll->draw(dest, phase, mounted, true, true, color, nullptr);
        } else {
            int phases = type->getAnimationPhases();
            int ticks = g_gameConfig.getItemTicksPerFrame();
            if (m_outfit.isEffect()) {
                // Effect outfits leave out the first and the last phase. With 8 phases the clock
                // runs over 6 values, 0 to 5, and the increment below turns them into 1 to 6.
                phases = std::max(1, phases - 2);
                ticks = g_gameConfig.getInvisibleTicksPerFrame();
            }
            // Keeps the modulo and the division below from dividing by zero when the configured
            // time is 0.
            ticks = std::max(1, ticks);
            int lookPhase = 0;
            // Only an item outfit follows its idle animator. Otherwise the shared clock picks the
            // phase, so creatures of the same look move in step.
            if (PhaseAnimator* idle = type->getIdleAnimator(); idle && m_outfit.isItem())
                lookPhase = idle->currentPhase();
            else if (phases > 1)
                lookPhase = static_cast<int>((g_clock.millis() % (int64_t{ticks} * phases)) / ticks);
            if (m_outfit.isEffect())
                lookPhase = std::min(lookPhase + 1, phases);
            if (!replace && hasShader())
                g_drawPool.setShaderProgram(getShader(), true);
            type->draw(dest - getDisplacement() * scale, 0, 0, 0, 0, lookPhase, color);
        }
    }

    // The silhouette ends by giving back the program set at the start. The normal body instead
    // adds the second half of its effects, now above it.
    if (replace) {
        g_drawPool.resetShaderProgram();
    } else {
        drawAttachedEffect(origin, dest, nullptr, true);
        drawAttachedParticlesEffect(origin);
    }
}

// Draws the pattern rows of the outfit: row 0 is the body and each further row is an addon,
// coloured by its masks before the next row is laid over it.
void Creature::drawOutfitLayers(const Point& dest, ThingType* type, uint16_t phase, const Color& color, bool replace,
                                bool frameBuffer)
{
    const int rows = getPatternYCount();
    // An outfit with a single layer has no masks to colour, and a silhouette must keep its one
    // flat colour.
    const bool colored = m_drawOutfitColor && !replace && getLayers() > 1;
    for (int y = 0; y < rows; ++y) {
        // Addon row y belongs to bit y - 1. With an addon value of 2, row 1 is skipped and row 2
        // is drawn.
        if (y > 0 && (m_outfit.getAddons() & (1 << (y - 1))) == 0)
            continue;
        if (!replace && hasShader() && !frameBuffer)
            g_drawPool.setShaderProgram(getShader(), true);
        type->draw(dest, 0, m_patternX, y, m_patternZ, phase, color);
        if (!colored)
            continue;
        // The colour masks multiply the body: one draw per coloured part.
        g_drawPool.setCompositionMode(Painter::CompositionMode_Multiply);
        // The layer numbers do not follow the order of the parts: the head uses mask 4, while
        // body, legs and feet use 1, 2 and 3.
        type->draw(dest, 4, m_patternX, y, m_patternZ, phase, m_outfit.getHeadColor());
        type->draw(dest, 1, m_patternX, y, m_patternZ, phase, m_outfit.getBodyColor());
        type->draw(dest, 2, m_patternX, y, m_patternZ, phase, m_outfit.getLegsColor());
        type->draw(dest, 3, m_patternX, y, m_patternZ, phase, m_outfit.getFeetColor());
        // Without this the next addon row would be multiplied into the body instead of drawn over
        // it.
        g_drawPool.resetCompositionMode();
    }
}

// Chooses the phase for the body or the mount from three sources in turn: the idle animator, the
// clock for types that animate without walking, and last the walk phase kept by stepWalkAnimation.
uint16_t Creature::getCurrentAnimationPhase(bool mount)
{
    if (!canAnimate())
        return 0;
    ThingType* type = mount ? getMountType() : getThingType();
    if (!type)
        return 0;

    if (PhaseAnimator* idle = type->getIdleAnimator()) {
        // Walk phase 0 means standing. With 3 idle phases, numbered 0 to 2, walk phase 1 gives 1 +
        // 3 - 1 = 3, the first phase after them.
        if (m_walkAnimationPhase == 0)
            return static_cast<uint16_t>(idle->currentPhase());
        // The walking phases follow the idle ones.
        return static_cast<uint16_t>(m_walkAnimationPhase + idle->phaseCount() - 1);
    }
    if (type->isAnimateAlways()) {
        if (PhaseAnimator* moving = type->getMovingAnimator())
            return static_cast<uint16_t>(type->getIdleAnimationPhases() + moving->currentPhase());
        const int phases = type->getAnimationPhases();
        if (phases <= 0)
            return 0;
        // Spreads the phases over about one second: 8 phases get 125 ms each, so a clock at 1300
        // ms gives 300 / 125 = 2, added to the idle phases.
        const int perFrame = std::max(1, static_cast<int>(std::round(1000.0 / phases)));
        return static_cast<uint16_t>(type->getIdleAnimationPhases() +
                                     (g_clock.millis() % (int64_t{perFrame} * phases)) / perFrame);
    }
    return isDisabledWalkAnimation() ? 0 : m_walkAnimationPhase;
}

void Creature::drawLight(const Point& dest, LightView* lightView)
{
    if (!lightView)
        return;
    // A copy, so the minimum light given to the player below does not change the creature's own
    // light.
    Light light = getLight();
    // The player always sees a little around itself in the dark.
    if (isLocalPlayer() &&
        (g_map.getAmbientLight().intensity < 64 || getPosition().z > g_gameConfig.getMapSeaFloor())) {
        // Only a missing light is raised to 2, and its colour is then left as it is; an existing
        // light keeps its strength and at most has its colour set to 215.
        if (light.intensity == 0)
            light.intensity = 2;
        else if (light.color == 0 || light.color > 215)
            light.color = 215;
    }
    const float scale = g_drawPool.getScaleFactor();
    const int half = g_gameConfig.getSpriteSize() / 2;
    if (light.intensity > 0)
        lightView->addLight(dest + (m_walkOffset + Point(half, half)) * scale, light, 1.0f);
    drawAttachedLightEffect(dest + m_walkOffset * scale, lightView);
    for (const PaperdollPtr& paperdoll : m_paperdolls)
        paperdoll->drawLight(dest, m_outfit.hasMount(), lightView);
}

// Works in two stages: first the anchor, the bar and the name are placed on the screen, then
// everything is recorded into the information pool. The pool, scale and order settings make the
// order of calls matter, and the map pool is selected again at the end.
void Creature::drawOverheadInfo(const MapDrawInfo& info, const Point& dest, uint32_t flags)
{
    if (hidesInformation() || isDead() || !canBeSeen() ||
        (flags & (DrawBars | DrawNames | DrawManaBar | DrawHarmony)) == 0 || !info.isInRange(getPosition()))
        return;

    // In this mode the widget replaces all the drawing below, and a creature without a widget
    // shows nothing.
    if (g_gameConfig.isDrawingInformationByWidget()) {
        if (m_widgetInformation)
            m_widgetInformation->draw(info.rect, FOREGROUND_UI);
        return;
    }

    // The anchor: above the body's centre, following the step and the jump.
    const bool ignoreDisplacement = Zrc::sessionProfile().has(Zrc::GameFeatureSignedDisplacement);
    const int dx = ignoreDisplacement ? 0 : getDisplacementX();
    const int dy = ignoreDisplacement ? 0 : getDisplacementY();
    const Point jump(static_cast<int>(std::lround(m_jumpOffset.x)), static_cast<int>(std::lround(m_jumpOffset.y)));
    // Example: with displacement 8 on both axes and no step, elevation or jump, the offset is (8,
    // -10), and a map scale of 2 makes it (16, -20).
    const Point offset = Point(16 - dx, -dy - 2) + getDrawOffset() - jump;
    Point p = (dest - info.drawOffset) + offset * info.scaleFactor;
    p.x = static_cast<int>(static_cast<float>(p.x) * info.horizontalStretchFactor);
    p.y = static_cast<int>(static_cast<float>(p.y) * info.verticalStretchFactor);
    p += info.rect.getTopLeft();

    // Being covered wins over the NPC colour, and an NPC that is not at full health falls back to
    // the ordinary colour.
    Color fillColor = m_informationColor;
    if (m_covered)
        fillColor = CoveredColor;
    else if (isNpc() && isFullHealth() && Zrc::sessionProfile().has(Zrc::GameFeatureNpcInformationColor))
        fillColor = NpcColor;

    // A name no font has laid out yet takes no room.
    const Size laidOut = m_nameText.getTextSize();
    const Size nameSize(std::max(0, laidOut.width()), std::max(0, laidOut.height()));
    int cropSize = 12;
    int barOffset = 0;
    if (g_gameConfig.isAdjustCreatureInformationBasedCropSize()) {
        // The name rises to the top of the body and the bar to one name height below that. With
        // size 40 and a name 14 high, the name starts 40 above the anchor and the bar 26 above it.
        cropSize = getExactSize();
        barOffset = cropSize - nameSize.height();
    }

    const float informationScale = g_app.getCreatureInformationScale();
    const bool scaled = informationScale != 1.0f;
    if (scaled)
        p.scale(informationScale);

    Rect bar(static_cast<int>(p.x - 15.5), p.y - barOffset, BarWidth, BarHeight);
    Rect text(static_cast<int>(p.x - nameSize.width() / 2.0), p.y - cropSize, nameSize);
    if (bar.getTop() - text.getBottom() < 2)
        bar.moveTop(text.getBottom() + 2);
    // The map rectangle is not scaled along with the anchor, so only unscaled boxes are pushed
    // inside it.
    if (!scaled) {
        bar.moveInside(info.rect);
        text.moveInside(info.rect);
    }
    auto gap = static_cast<uint8_t>(12 * info.scaleFactor);
    if (isLocalPlayer())
        gap = static_cast<uint8_t>(gap * 2 * info.scaleFactor);
    // Pushing both boxes inside separately can make them overlap at an edge. At the top the name
    // keeps its place and the bar is set by the gap; at the bottom the bar keeps its place and the
    // name moves.
    if (text.getTop() == info.rect.getTop())
        bar.moveTop(text.getTop() + gap);
    if (bar.getBottom() == info.rect.getBottom())
        text.moveTop(bar.getTop() - gap);

    g_drawPool.select(CREATURE_INFORMATION);
    if (scaled)
        g_drawPool.scale(informationScale);

    // Null for other creatures, which is what keeps the mana and harmony rows to the player's own
    // character.
    const LocalPlayerPtr player = isLocalPlayer() ? WorldSession::installed().getLocalPlayer() : nullptr;
    if ((flags & DrawBars) != 0 && (Zrc::sessionProfile().clientVersion < NpcBarsHiddenVersion || !isNpc())) {
        g_drawPool.addFilledRect(bar, Color::black);
        g_drawPool.addFilledRect(barFill(bar, m_healthPercent / 100.0), fillColor);
    }

    if ((flags & DrawManaBar) != 0 && player) {
        Rect row = bar;
        // The check for a maximum above zero also guards the division in the shield's share.
        if (player->isManaShieldVocation() && player->getMaxManaShield() > 0) {
            moveBelow(row);
            g_drawPool.addFilledRect(row, Color::black);
            g_drawPool.addFilledRect(
                barFill(row, static_cast<double>(player->getManaShield()) / player->getMaxManaShield()),
                ManaShieldColor);
        }
        moveBelow(row);
        g_drawPool.addFilledRect(row, Color::black);
        // Without any maximum the row is shown full, which also avoids dividing by zero.
        const double mana =
            player->getMaxMana() == 0 ? 1.0 : static_cast<double>(player->getMana()) / player->getMaxMana();
        g_drawPool.addFilledRect(barFill(row, mana), ManaColor);
        // Later rows and the marks go below the lowest row.
        bar = row;
    }

    if ((flags & DrawHarmony) != 0 && player && Zrc::sessionProfile().has(Zrc::GameFeatureHarmony) &&
        player->isHarmonyVocation()) {
        moveBelow(bar);
        g_drawPool.addFilledRect(bar, Color::black);
        for (int cell = 0; cell < 5; ++cell) {
            Rect lit = bar.getExpanded(-1);
            // Cells of 5 pixels start 6 apart, at 1, 7, 13, 19 and 25 from the left, so the last
            // ends at the border of the 31-pixel bar. A harmony of 3 lights cells 0 to 2.
            lit.moveLeft(bar.getLeft() + 6 * cell + 1);
            lit.setWidth(5);
            g_drawPool.addFilledRect(lit, cell < player->getHarmony() ? HarmonyLit : HarmonyUnlit);
        }
        // Moves the bar itself, so the marks placed from it further down also clear the serenity
        // box.
        moveBelow(bar);
        const Rect serenity(bar.getHorizontalCenter() - 6, bar.getTop(), 13, bar.getHeight());
        g_drawPool.addFilledRect(serenity, Color::black);
        g_drawPool.addFilledRect(Rect(serenity.getLeft() + 1, serenity.getTop() + 1, 11, bar.getHeight() - 2),
                                 player->isSerene() ? SereneOn : HarmonyUnlit);
    }

    g_drawPool.setDrawOrder(1);

    if ((flags & DrawNames) != 0) {
        if (!m_nameShader.empty()) {
            // An unknown shader name simply leaves the name drawn without one. The reset after the
            // name keeps the shader off the speech text.
            if (const PainterShaderProgramPtr shader = g_shaders.getShader(m_nameShader))
                g_drawPool.setShaderProgram(shader);
        }
        m_nameText.draw(text, fillColor);
        g_drawPool.resetShaderProgram();
        if (m_text && !m_text->getText().empty()) {
            const Size size = m_text->getTextSize();
            const Rect speech(static_cast<int>(p.x - size.width() / 2.0), p.y + 15, size);
            m_text->drawAbove(speech.getCenter(), speech);
        }
    }

    // Reads the bar by reference after all rows have moved it, so the offsets count from the
    // lowest row. A texture that is not there is skipped.
    const auto mark = [&](const TexturePtr& texture, double x, int y) {
        if (texture)
            g_drawPool.addTexturedPos(Point(static_cast<int>(bar.getLeft() + x), bar.getTop() + y), texture);
    };
    if (m_skull != 0)
        mark(m_skullTexture, 27.5, 5);
    if (m_shield != 0 && m_shieldShown)
        mark(m_shieldTexture, 15.5, 5);
    if (m_emblem != 0)
        mark(m_emblemTexture, 27.5, 16);
    if (m_type != NoType)
        mark(m_typeTexture, 39.5, 16);
    // Uses the same place as the skull and is recorded later.
    if (m_icon != 0)
        mark(m_iconTexture, 27.5, 5);
    if (g_gameConfig.isDrawingTyping() && m_typing) {
        // Fetched on first use and kept; while there is no texture, each draw with typing on asks
        // again.
        if (!m_typingIconTexture)
            m_typingIconTexture = g_textures.getTexture(g_gameConfig.getTypingIcon());
        if (m_typingIconTexture)
            g_drawPool.addTexturedPos(Point(static_cast<int>(p.x + nameSize.width() / 2.0 + 2.0), text.getTop() - 4),
                                      m_typingIconTexture);
    }

    if (Zrc::sessionProfile().clientVersion >= ServerIconsVersion && m_icons && !m_icons->textures.empty()) {
        int shown = 0;
        for (const IconTexture& icon : m_icons->textures) {
            if (!icon.texture)
                continue;
            const Rect place(static_cast<int>(bar.getLeft() + 27.5), bar.getTop() + 14 * shown + 5, icon.clip.getSize());
            g_drawPool.addTexturedRect(place, icon.texture, icon.clip);
            // Counts only icons that have a texture, so one without leaves no hole: the first sits
            // 5 below the bar's top and the next 19.
            ++shown;
            if (icon.count == 0)
                continue;
            // One text object serves all the icons, so it has to be set before it is measured and
            // drawn for each.
            m_icons->numberText.setText(std::to_string(icon.count));
            const Size countSize = m_icons->numberText.getTextSize();
            m_icons->numberText.draw(
                Rect(place.getRight() + 2, place.getTop() + (place.getHeight() - countSize.height()) / 2, countSize),
                Color::white);
        }
    }

    g_drawPool.resetDrawOrder();
    g_drawPool.select(MAP);
}

void Creature::drawUIOutfit(const Rect& destRect, uint8_t size, bool center)
{
    if (!isDrawable(Color::white))
        return;
    const int sprite = g_gameConfig.getSpriteSize();
    const int exact = g_gameConfig.isUseCropSizeForUIDraw() ? getExactSize() : std::max(getRealSize(), getExactSize());

    g_drawPool.bindFrameBuffer(Size(2 * sprite, 2 * sprite), Color::white);
    // Larger bodies reach up and left from their square. With sprites of 32, a size of 64 gives 0
    // + 32 = 32 and a size of 32 gives 16 + 0 = 16, which centres either in the 64-pixel buffer.
    const int corner = center ? (2 * sprite - exact) / 2 + (exact - sprite) : sprite;
    const Point point = getDisplacement() + Point(corner, corner);
    internalDraw(point, Color::white);
    drawSilhouette(point);
    // A size of 0 means the picture is stretched over the whole target rectangle; otherwise it is
    // a square at its top left.
    g_drawPool.releaseFrameBuffer(size > 0 ? Rect(destRect.getTopLeft(), Size(size, size)) : destRect);
}
