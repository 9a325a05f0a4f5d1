/*
 * Turns a map position into a highlighted tile and a mouse cursor, and keeps the view's light
 * level up to date. updateSelectedTile clears the old selection before it makes a new one. With
 * Shift held, the selection looks through the floors with getTopTile, the search that the cursor
 * uses too. The setters for lights store their value and then let refreshAmbientLight work out the
 * global light afresh.
 */
#include "client/map/MapView.h"

#include "client/core/GameConfig.h"
#include "client/core/SessionProfile.h"
#include "client/map/LightView.h"
#include "client/map/Map.h"
#include "client/map/Tile.h"
#include "client/world/Creature.h"
#include "framework/graphics/TextureManager.h"
#include "framework/platform/InputEvent.h"
#include "framework/platform/PlatformWindow.h"
#include "framework/ui/Mouse.h"

#include <algorithm>

namespace {

// Lying corpses under the pointer offer quick looting.

// Sets the named cursor; false when the mouse has no cursor of that name.
bool showCursor(const char* name)
{
    const int id = g_mouse.getCursorId(name);
    if (id == -1)
        return false;
    g_window.setMouseCursor(id);
    return true;
}

// The first rule that knows its cursor sets it.
bool showTileCursor(const Tile& tile)
{
    // A rule whose cursor is missing falls through to the next: over a monster without an "attack"
    // cursor, the item and then the walkable ground still get their turn.
    if (const CreaturePtr creature = tile.getTopCreature(false)) {
        if (creature->isMonster() && showCursor("attack"))
            return true;
        if (!creature->isMonster() && creature->isNpc() && showCursor("talk"))
            return true;
    }
    const ThingPtr use = tile.getTopUseThing();
    if (use && (use->isContainer() || use->isLyingCorpse())) {
        const bool quickLoot = use->isLyingCorpse() && Zrc::sessionProfile().has(Zrc::GameFeatureQuickLoot);
        if (showCursor(quickLoot ? "quicklootcursor" : "containercursor"))
            return true;
    }
    if (use && use->isUsable() && showCursor("pointinghand"))
        return true;
    return tile.isWalkable(false) && showCursor("walk");
}

}

// Selection

void MapView::selectTileAt(const Position& position)
{
    m_selectedPosition = position;
    if (!m_drawHighlightTarget)
        return;
    m_selectedTile = m_shiftPressed ? getTopTile(position) : g_map.getTile(position);
    if (m_selectedTile)
        m_selectedTile->select(m_shiftPressed ? TileSelectType::Extended : TileSelectType::Plain);
}

void MapView::clearSelectedTile()
{
    if (m_selectedTile) {
        m_selectedTile->unselect();
        m_selectedTile = nullptr;
    }
    m_selectedPosition = Position();
}

void MapView::updateSelectedTile(const Position& position)
{
    // selectTileAt overwrites m_selectedTile without unselecting it, so the old tile has to be
    // cleared first or it would stay highlighted.
    clearSelectedTile();
    selectTileAt(position);
}

void MapView::setDrawHighlightTarget(bool enable)
{
    if (enable == m_drawHighlightTarget)
        return;
    m_drawHighlightTarget = enable;
    clearSelectedTile();
}

void MapView::onInputEvent(const InputEvent& event)
{
    const bool shift = (event.keyboardModifiers & Fw::KeyboardShiftModifier) != 0;
    if (shift == m_shiftPressed)
        return;
    m_shiftPressed = shift;
    // Shift decides both which tile is picked and its select type, so a selection made under the
    // old state is dropped. Nothing is selected again until the next selectTileAt.
    clearSelectedTile();
}

TilePtr MapView::getTopTile(Position position)
{
    if (!position.isDefined())
        return nullptr;

    const uint8_t range = g_gameConfig.getTileTransparentFloorViewRange();
    // Close to the camera in this mode the search is skipped, and the tile on the given floor is
    // the answer even when it is null.
    if (m_floorViewMode == Zrc::FloorViewAlwaysTransparent &&
        m_lastCameraPosition.isWithinRadius(position, range, range, false))
        return g_map.getTile(position);

    // The search starts at the first visible floor and works down. For a position on floor 7 with
    // first visible floor 5, the shift is 7 - 5 = 2 floors.
    if (!position.shiftFloor(static_cast<int8_t>(position.z - m_cachedFirstVisibleFloor)))
        return nullptr;
    while (position.z <= m_floorMax) {
        const TilePtr& tile = g_map.getTile(position);
        // On the camera's own floor any tile is taken; on other floors one that is not clickable
        // is passed over, so that a tile below it can be found.
        if (tile && (position.z == m_lastCameraPosition.z || tile->isClickable()))
            return tile;
        if (!position.shiftFloorDown(1))
            break;
    }
    return nullptr;
}

void MapView::updateMouseCursor(const Position& position)
{
    if (g_mouse.isCursorChanged())
        return;
    if (m_cursorAnimations) {
        if (const TilePtr tile = getTopTile(position); tile && showTileCursor(*tile))
            return;
    }
    if (!showCursor("default"))
        g_window.restoreMouseCursor();
}

// Spectators and foreground tiles

std::vector<CreaturePtr> MapView::getSpectators(bool multiFloor)
{
    const AwareArea& area = m_drawInfo.awareArea;
    return g_map.getSpectatorsInRangeEx(getCameraPosition(), multiFloor, area.left, area.right, area.top,
                                        area.bottom);
}

std::vector<CreaturePtr> MapView::getSightSpectators(bool multiFloor)
{
    const AwareArea& area = m_drawInfo.awareArea;
    // A smaller area than that of getSpectators: with 8 to the left and 9 to the right, both sides
    // come to 7.
    return g_map.getSpectatorsInRangeEx(getCameraPosition(), multiFloor, area.left - 1, area.right - 2,
                                        area.top - 1, area.bottom - 2);
}

void MapView::addForegroundTile(const TilePtr& tile)
{
    // The search keeps each tile in the list once, which is why removeForegroundTile may stop at
    // the first match.
    if (std::find(m_foregroundTiles.begin(), m_foregroundTiles.end(), tile) == m_foregroundTiles.end())
        m_foregroundTiles.push_back(tile);
}

void MapView::removeForegroundTile(const TilePtr& tile)
{
    if (const auto it = std::find(m_foregroundTiles.begin(), m_foregroundTiles.end(), tile);
        it != m_foregroundTiles.end())
        m_foregroundTiles.erase(it);
}

void MapView::setCrosshairTexture(const std::string& path)
{
    m_crosshairTexture = path.empty() ? nullptr : g_textures.getTexture(path, false);
}

// Lights

void MapView::setDrawLights(bool enable)
{
    m_drawLights = enable;
    if (enable) {
        m_lightView->resize(lightViewSize(), m_tileSize);
        // Shades are collected only while lights are drawn.
        m_visibleTilesDirty = true;
    }
    // Needed in both cases, since the light view's enabled state follows m_drawLights.
    refreshAmbientLight();
}

bool MapView::isDrawingLights() const
{
    return m_drawLights && m_lightView->isDark();
}

void MapView::refreshAmbientLight()
{
    // Underground no daylight reaches.
    Light light = getCameraPosition().z > g_gameConfig.getMapSeaFloor() ? Light() : g_map.getAmbientLight();
    // The minimum only raises the intensity: a setting of 0.5 gives 127, so an ambient 40 becomes
    // 127 and an ambient 200 stays. A setting above 1 ends at 255.
    const int minimum = static_cast<int>(m_minimumAmbientLight * 255);
    light.intensity = static_cast<uint8_t>(std::clamp<int>(std::max<int>(light.intensity, minimum), 0, 255));
    m_lightView->setGlobalLight(light);
    // isDrawingLights asks the light view whether it is dark, so the new global light is set
    // first.
    m_lightView->setEnabled(isDrawingLights());
}

void MapView::setMinimumAmbientLight(float intensity)
{
    m_minimumAmbientLight = intensity;
    refreshAmbientLight();
}

void MapView::setShadowFloorIntensity(float intensity)
{
    m_shadowFloorIntensity = intensity;
    refreshAmbientLight();
}

uint32_t MapView::getDrawFlags() const
{
    uint32_t flags = Creature::DrawThings;
    if (m_drawNames)
        flags |= Creature::DrawNames;
    if (m_drawHealthBars)
        flags |= Creature::DrawBars;
    if (m_drawManaBar)
        flags |= Creature::DrawManaBar;
    if (m_drawHarmony)
        flags |= Creature::DrawHarmony;
    return flags;
}
