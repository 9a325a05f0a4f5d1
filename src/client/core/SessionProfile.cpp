#include "client/core/SessionProfile.h"

namespace Zrc {

namespace {

// Constant-initialized, so that a session made during static initialization
// installs itself before any other object of the program reads it.
constinit const GameProfile* s_installed = nullptr;

}

const GameProfile& sessionProfile()
{
    static const GameProfile none;
    return s_installed ? *s_installed : none;
}

void installSessionProfile(const GameProfile* profile)
{
    s_installed = profile;
}

}
