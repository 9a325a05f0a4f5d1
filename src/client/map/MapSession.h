#pragma once

#include <memory>

class LocalPlayer;
class MapView;
using LocalPlayerPtr = std::shared_ptr<LocalPlayer>;
using MapViewPtr = std::shared_ptr<MapView>;

// What the map and its tiles read of the running session beyond its profile.
// The program's session implements it and installs itself at start-up;
// without one there is no local player and tiles call no script on their
// changes.
class MapSession
{
public:
    virtual const LocalPlayerPtr& getLocalPlayer() const = 0;
    // Whether a tile calls its script's "onAddThing" and "onRemoveThing".
    virtual bool isTileThingLuaCallbackEnabled() const = 0;

    static const MapSession& installed();
    static void install(const MapSession* session);

protected:
    ~MapSession() = default;
};

// The map view the game is shown in, which the tiles' texts and timers join.
// The interface names it through the source it installs; none without.
using GameMapViewSource = MapViewPtr (*)();
void installGameMapViewSource(GameMapViewSource source);
MapViewPtr getGameMapView();
