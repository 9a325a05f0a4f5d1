/*
 * Passes requests for the game's map view to an installed function, or answers null without one.
 */
#include "client/map/MapSession.h"

namespace {

constinit GameMapViewSource s_gameMapViewSource = nullptr;

}

void installGameMapViewSource(GameMapViewSource source)
{
    s_gameMapViewSource = source;
}

MapViewPtr getGameMapView()
{
    return s_gameMapViewSource ? s_gameMapViewSource() : nullptr;
}
