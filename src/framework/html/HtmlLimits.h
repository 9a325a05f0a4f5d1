#pragma once

#include <cstddef>

// Bounds on what documents, style sheets and selectors may make the readers do.
// They hold the tree's depth, the recursion of nested selectors and the memory
// a single text can claim within fixed limits, whatever the text.
namespace html {

// A start tag met while this many elements are open is appended but not opened.
constexpr size_t MaxOpenElements = 256;
// Selectors whose parentheses, and at-rule blocks that, nest deeper are dropped.
constexpr int MaxNesting = 32;
// A document, fragment or style sheet above this size is refused whole.
constexpr size_t MaxTextSize = 8 * 1024 * 1024;
// Compiled selectors kept before the cache starts over.
constexpr size_t MaxCachedSelectors = 4096;

}
