#include "client/world/WorldSession.h"

namespace {

class NoSession final : public NoWorldSession
{
};

// Constant-initialized, so that a session made during static initialization
// installs itself before any other object of the program reads it.
constinit WorldSession* s_installed = nullptr;

}

WorldSession& WorldSession::installed()
{
    static NoSession none;
    return s_installed ? *s_installed : none;
}

void WorldSession::install(WorldSession* session)
{
    s_installed = session;
}
