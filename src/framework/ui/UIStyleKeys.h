#pragma once

#include "framework/core/Color.h"
#include "framework/core/Point.h"
#include "framework/core/Rect.h"
#include "framework/core/Size.h"

#include <cstdint>
#include <string_view>
#include <variant>

class UIWidget;
class ZRMLNode;

// The style keys whose whole effect is one setter called with one typed
// value. The key readers take them from this table, and a widget's state
// rules are kept as their parsed values, so that a state change re-applies
// them without reading text again.
enum class StyleKeyGroup : uint8_t { Base, Image, Text };

using StyleValue = std::variant<bool, int32_t, float, Color, Point, Size, Rect>;

struct StyleKey
{
    StyleKeyGroup group;
    // Throws the node's cast error for a value that does not convert.
    StyleValue (*parse)(const ZRMLNode& node);
    void (*apply)(UIWidget& widget, const StyleValue& value);
};

// The key of that tag, or null.
const StyleKey* findStyleKey(std::string_view tag);
