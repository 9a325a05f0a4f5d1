#pragma once

#include "client/core/GameProfile.h"

namespace Zrc {

// The program session's profile, for code below the session that reads the
// features or versions while it runs. The session installs it at start-up;
// without one, a default profile (no version, no feature) answers.
const GameProfile& sessionProfile();
void installSessionProfile(const GameProfile* profile);

}
