/*
 * Turns an OpenAL error code into text, falling back to its number.
 */
#include "framework/sound/AlError.h"

namespace sound {

std::string alErrorText(ALenum error)
{
    const ALchar* text = alGetString(error);
    return text ? std::string(text) : "unknown OpenAL error " + std::to_string(error);
}

}
