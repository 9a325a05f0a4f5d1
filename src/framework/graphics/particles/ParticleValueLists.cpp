/*
 * Splits the text of a list value at blanks and converts the items one by one, keeping their
 * order. The first item that does not read ends the call with an exception, so a caller never
 * receives a partial list.
 */
#include "framework/graphics/particles/ParticleValueLists.h"

#include "framework/core/stdext/Cast.h"
#include "framework/core/stdext/StringUtils.h"

namespace {

constexpr std::string_view Blanks = " \t\r\n";

}

std::vector<Color> readColorList(std::string_view text)
{
    std::vector<Color> colors;
    for (const std::string& item : stdext::split(text, Blanks)) {
        Color color;
        bool read = false;
        try {
            read = stdext::stringToColor(item, color);
        } catch (const stdext::exception&) {
            // A bad hexadecimal digit: as unreadable as any other item.
        }
        // Both kinds of failure, a false result and the swallowed exception, leave here as the
        // same cast error.
        if (!read)
            stdext::throwCastError();
        colors.push_back(color);
    }
    return colors;
}

std::vector<float> readFloatList(std::string_view text)
{
    std::vector<float> values;
    for (const std::string& item : stdext::split(text, Blanks))
        values.push_back(stdext::castOrThrow<float>(item));
    return values;
}
