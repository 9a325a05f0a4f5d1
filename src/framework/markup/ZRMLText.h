#pragma once

#include <string>
#include <string_view>

// The text rules of ZRML shared by the parser, the typed reads and the writer:
// white space, double-quoted texts with their escapes, and which texts can be
// written as they are without changing meaning when read back.
namespace zrml {

// The classic locale's white space: blank, tab, line feed, vertical tab, form
// feed and carriage return.
constexpr bool isWhitespace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::string_view trimmed(std::string_view text);

constexpr bool isSurroundedByQuotes(std::string_view text)
{
    // A single double quote counts: it opens and closes at once.
    return !text.empty() && text.front() == '"' && text.back() == '"';
}

// Undoes the escapes \\ \" \t \n \' in one left-to-right pass, so that every
// escape is read exactly once; any other backslash stays.
std::string unescape(std::string_view text);
// The text between double quotes with the escapes that unescape undoes.
std::string quote(std::string_view text);

// True when a single-line value written as it is reads back as the same text.
bool isPlainValue(std::string_view text);
// True when a multi-line value written as a block reads back as the same text
// (the block mark and the node's children are the writer's to check).
bool canWriteAsBlock(std::string_view text);
// True when a tag written as it is reads back as the same tag.
bool isPlainTag(std::string_view tag);

bool isUrl(std::string_view text);

}
