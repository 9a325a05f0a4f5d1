/*
 * Defines the text conversion here, keeping the cast header out of Rect.h.
 */
#include "framework/core/Rect.h"

#include "framework/core/stdext/Cast.h"

bool stdext::stringToRect(const std::string& in, Rect& out)
{
    return tryCast(in, out);
}
