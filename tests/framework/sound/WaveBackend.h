#pragma once

#include "support/TemporaryDirectory.h"

#include <filesystem>

const TemporaryDirectory& waveDirectory();
// The file each device of this program mixes into; complete once it is closed.
std::filesystem::path waveOutput();
