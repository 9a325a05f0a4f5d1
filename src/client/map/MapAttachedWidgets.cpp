/*
 * Keeps UI widgets that are pinned to tiles or things lined up with the map as the view draws it.
 * The owner's map position becomes a pixel in the view's frame, is stretched to the screen
 * rectangle, and then takes the widget's margins and the HUD scale. A widget is touched only when
 * its rectangle changes, and one foreground repaint serves the whole pass.
 */
#include "client/map/Map.h"

#include "client/core/SessionProfile.h"
#include "client/map/MapView.h"
#include "client/map/Tile.h"
#include "client/world/Creature.h"
#include "framework/app/GraphicalApplication.h"
#include "framework/graphics/DrawPoolManager.h"
#include "framework/ui/UIWidget.h"

#include <cmath>
#include <utility>
#include <vector>

namespace {

// Signed displacement: creatures' attached widgets ignore it.

// The position a widget's owner stands on; invalid for neither a tile nor a thing.
Position ownerPosition(AttachableObject& owner)
{
    if (owner.isTile())
        return static_cast<Tile&>(owner).getPosition();
    if (owner.isThing())
        return static_cast<Thing&>(owner).getPosition();
    // The default position stands for no place; the caller skips it through isDefined.
    return {};
}

}

void Map::updateAttachedWidgets(const MapView& view)
{
    if (m_attachedObjectWidgetMap.empty())
        return;
    const MapDrawInfo& info = view.getDrawInfo();
    // A widget's geometry handlers may detach widgets: work on a copy.
    const std::vector<std::pair<UIWidgetPtr, AttachableObjectPtr>> attached(m_attachedObjectWidgetMap.begin(),
                                                                             m_attachedObjectWidgetMap.end());
    bool moved = false;
    for (const auto& [widget, owner] : attached) {
        if (widget->isDestroyed() || !widget->isVisible() || !owner)
            continue;
        const Position position = ownerPosition(*owner);
        if (!position.isDefined())
            continue;

        Point point = view.transformPositionTo2D(position) - info.drawOffset;
        if (owner->isThing() && static_cast<Thing&>(*owner).isCreature()) {
            const auto& creature = static_cast<Creature&>(*owner);
            const bool signedDisplacement = Zrc::sessionProfile().has(Zrc::GameFeatureSignedDisplacement);
            const int dx = signedDisplacement ? 0 : creature.getDisplacementX();
            const int dy = signedDisplacement ? 0 : creature.getDisplacementY();
            const PointF jump = creature.getJumpOffset() * info.scaleFactor;
            // Without signed displacement, a displacement of 8 by 8 at scale 2 and a zero draw
            // offset gives (16 - 8, -8 - 2) * 2 = (16, -20).
            const Point offset = (Point(16 - dx, -dy - 2) + creature.getDrawOffset()) * info.scaleFactor;
            point += offset - Point(static_cast<int>(std::round(jump.x)), static_cast<int>(std::round(jump.y)));
        }
        point.x = static_cast<int>(static_cast<float>(point.x) * info.horizontalStretchFactor);
        point.y = static_cast<int>(static_cast<float>(point.y) * info.verticalStretchFactor);
        point += info.rect.getTopLeft();
        // Margins are added after the stretch, so they do not grow with the map, but before the
        // HUD scale, which does apply to them.
        point.x += widget->getMarginLeft() - widget->getMarginRight();
        point.y += widget->getMarginTop() - widget->getMarginBottom();
        if (const float hudScale = g_app.getHUDScale(); hudScale != 1.0f)
            point.scale(hudScale);

        const Rect rect(point, widget->getWidth(), widget->getHeight());
        // A widget that stays in place costs no geometry update and asks for no repaint.
        if (rect != widget->getRect()) {
            widget->disableUpdateTemporarily();
            widget->setRect(rect);
            moved = true;
        }
    }
    if (moved)
        g_drawPool.repaint(FOREGROUND_UI);
}
