#include "client/map/MapSession.h"

namespace {

class NoSession final : public MapSession
{
public:
    const LocalPlayerPtr& getLocalPlayer() const override
    {
        static const LocalPlayerPtr none;
        return none;
    }
    bool isTileThingLuaCallbackEnabled() const override { return false; }
};

// Constant-initialized, so that a session made during static initialization
// installs itself before any other object of the program reads it.
constinit const MapSession* s_installed = nullptr;
constinit GameMapViewSource s_gameMapViewSource = nullptr;

}

const MapSession& MapSession::installed()
{
    static const NoSession none;
    return s_installed ? *s_installed : none;
}

void MapSession::install(const MapSession* session)
{
    s_installed = session;
}

void installGameMapViewSource(GameMapViewSource source)
{
    s_gameMapViewSource = source;
}

MapViewPtr getGameMapView()
{
    return s_gameMapViewSource ? s_gameMapViewSource() : nullptr;
}
