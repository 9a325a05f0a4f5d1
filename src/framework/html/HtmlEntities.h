#pragma once

#include <string>
#include <string_view>

// Replaces the character references of a text, in one pass.
std::string decodeHtmlEntities(std::string_view text);
