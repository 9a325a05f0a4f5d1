/*
 * Reads the unit and the number of a length text in two separate calls and turns offsets into
 * pixels. Both parsers know the same keywords and suffixes, so a unit added to one has to be added
 * to the other.
 */
#include "framework/html/CssLength.h"

#include "framework/core/stdext/StringUtils.h"

#include <algorithm>
#include <cmath>
#include <limits>

CssUnit parseCssUnit(std::string_view text)
{
    if (text == "auto")
        return CssUnit::Auto;
    if (text == "fit-content")
        return CssUnit::FitContent;
    if (text.ends_with("px"))
        return CssUnit::Px;
    if (text.ends_with("em"))
        return CssUnit::Em;
    if (text.ends_with("%"))
        return CssUnit::Percent;
    return CssUnit::Px;
}

int32_t parseCssNumber(std::string_view text)
{
    if (text == "auto" || text == "fit-content")
        return 0;
    if (text.ends_with("px") || text.ends_with("em"))
        text.remove_suffix(2);
    else if (text.ends_with("%"))
        text.remove_suffix(1);
    // Script and document text may hold any number of digits.
    const int64_t number = stdext::parseRoundedInt(text);
    // Clamped while still 64 bits wide: a plain cast would wrap 4294967297 to 1 instead of holding
    // it at 2147483647.
    return static_cast<int32_t>(std::clamp<int64_t>(number, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

int32_t resolveCssOffset(const CssLength& offset, int32_t base)
{
    switch (offset.unit) {
        case CssUnit::Px: return offset.value;
        case CssUnit::Percent: {
            // Multiplied as double, so large factors cannot overflow an integer. A base of 50 at
            // 25 percent is 12.5 and gives 13; a base of -50 gives -13.
            const double product = std::round(static_cast<double>(base) * offset.value / 100.0);
            return static_cast<int32_t>(std::clamp(product, static_cast<double>(std::numeric_limits<int32_t>::min()),
                                                   static_cast<double>(std::numeric_limits<int32_t>::max())));
        }
        default: return 0;
    }
}
