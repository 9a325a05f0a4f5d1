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
    // Tab, line feed, vertical tab, form feed and carriage return are 9 to 13.
    return c == ' ' || static_cast<unsigned char>(c - '\t') <= '\r' - '\t';
}

// Inline: the parser trims every line, tag and value it reads.
constexpr std::string_view trimmed(std::string_view text)
{
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && isWhitespace(text[begin]))
        ++begin;
    while (end > begin && isWhitespace(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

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
