#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "framework/html/HtmlEntities.h"
#include "framework/html/HtmlNode.h"

// Builds the node tree of an HTML text under a new root element ("root") in
// one forgiving pass: malformed input gives some tree and no report. The tree
// stays bounded in depth; outerDepth is the number of elements already open
// above the place the text goes (for a fragment added under a deep node). A
// text above the size limit gives an empty root and one error line.
HtmlNodePtr parseHtml(std::string_view text, size_t outerDepth = 0);
