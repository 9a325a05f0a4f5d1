#pragma once

#include <memory>

class MapView;
using MapViewPtr = std::shared_ptr<MapView>;

// The map view the game is shown in, which the tiles' texts and timers join.
// The interface names it through the source it installs; none without. What
// else the map reads of the running session comes through WorldSession.
using GameMapViewSource = MapViewPtr (*)();
void installGameMapViewSource(GameMapViewSource source);
MapViewPtr getGameMapView();
