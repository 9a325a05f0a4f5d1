/*
 * Converts texts to and from their escaped form and decides which values and tags can be written
 * bare and read back unchanged. The predicates mirror how the parser reads a line, so a change to
 * its rules for marks, lists, references or colons must be matched here. What quote writes between
 * its quotes, unescape turns back.
 */
#include "framework/markup/ZRMLText.h"

#include <algorithm>

namespace zrml {

std::string unescape(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c != '\\' || i + 1 >= text.size()) {
            out += c;
            continue;
        }
        switch (text[i + 1]) {
            case '\\': out += '\\'; break;
            case '"': out += '"'; break;
            case 't': out += '\t'; break;
            case 'n': out += '\n'; break;
            case '\'': out += '\''; break;
            // An unknown escape keeps its backslash, and continue bypasses the ++i below, so the
            // next character is read on its own.
            default: out += '\\'; continue;
        }
        ++i;
    }
    return out;
}

std::string quote(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    for (const char c : text) {
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '"': out += "\\\""; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            default: out += c; break;
        }
    }
    out += '"';
    return out;
}

bool isUrl(std::string_view text)
{
    return text.starts_with("http://") || text.starts_with("https://");
}

namespace {

// Shared by plain values and blocks: what the reader would take for something
// other than the text itself (a list, a reference, a quoted text).
bool readsAsSomethingElse(std::string_view text)
{
    // The text must not be empty; both callers test that first.
    if (text.front() == '[' && text.back() == ']')
        return true;
    if (isSurroundedByQuotes(text))
        return true;
    const std::string_view inner = trimmed(text);
    return !inner.empty() && inner.front() == '$';
}

}

bool isPlainValue(std::string_view text)
{
    if (text.empty() || isWhitespace(text.front()) || isWhitespace(text.back()))
        return false;
    if (text.find('\n') != std::string_view::npos)
        return false;
    if (text == "~" || text == "|" || text == "|-" || text == "|+")
        return false;
    return !readsAsSomethingElse(text);
}

bool canWriteAsBlock(std::string_view text)
{
    if (text.empty() || readsAsSomethingElse(text))
        return false;
    // The reader takes a line of white space only for an empty line.
    size_t begin = 0;
    while (begin <= text.size()) {
        // For the last line min turns npos into the text's size, and begin then passes it and ends
        // the loop.
        const size_t end = std::min(text.find('\n', begin), text.size());
        const std::string_view line = text.substr(begin, end - begin);
        if (!line.empty() && trimmed(line).empty())
            return false;
        begin = end + 1;
    }
    return true;
}

bool isPlainTag(std::string_view tag)
{
    if (tag.empty() || isWhitespace(tag.front()) || isWhitespace(tag.back()))
        return false;
    if (tag.find('\n') != std::string_view::npos)
        return false;
    // These openings would be read as a list item, a quoted tag or a comment.
    if (tag.front() == '-' || tag.front() == '"' || tag.front() == '#' || tag.starts_with("//"))
        return false;
    // A URL may hold colons, except where parseNode would split it or take a final colon as the
    // end of the tag.
    if (isUrl(tag))
        return tag.back() != ':' && tag.find(": ") == std::string_view::npos && tag.find(":\t") == std::string_view::npos;
    return tag.find(':') == std::string_view::npos;
}

}
