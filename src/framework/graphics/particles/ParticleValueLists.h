#pragma once

#include "framework/core/Color.h"
#include "framework/markup/ZRMLNode.h"

#include <string_view>
#include <vector>

// Calls visit(tag, child) for each child of a particle document's node, in
// document order, so a later key overrides an earlier one.
template<typename Visit>
void forEachChild(const ZRMLNode& node, Visit&& visit)
{
    for (const ZRMLNodePtr& child : node.children()) {
        if (child)
            visit(child->tag(), child);
    }
}

// The lists of a particle document: items separated by any run of blanks,
// each read whole; an item that does not read throws stdext::cast_exception.
std::vector<Color> readColorList(std::string_view text);
std::vector<float> readFloatList(std::string_view text);
