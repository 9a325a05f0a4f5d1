#pragma once

#include <AL/al.h>

#include <string>

namespace sound {

// OpenAL's own text for an error code.
std::string alErrorText(ALenum error);

}
