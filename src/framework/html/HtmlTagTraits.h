#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

// What the HTML reader knows of tag names: which are void, which hold raw
// text, and which start tags close which open elements.
namespace html {

template<size_t N>
inline bool isOneOf(std::string_view name, const std::array<std::string_view, N>& names)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

constexpr std::array<std::string_view, 13> VoidElements{"area",  "base", "br",   "col",    "embed", "hr", "img",
                                                        "input", "link", "meta", "source", "track", "wbr"};
constexpr std::array<std::string_view, 29> BlockElements{
    "address", "article", "aside", "blockquote", "div",   "dl",     "fieldset", "footer",     "form", "h1",
    "h2",      "h3",      "h4",    "h5",         "h6",    "header", "hgroup",   "hr",         "main", "nav",
    "ol",      "p",       "pre",   "section",    "table", "ul",     "figure",   "figcaption", "menu"};
constexpr std::array<std::string_view, 5> RawTextElements{"script", "style", "title", "textarea", "option"};

// What the builder needs to know of a tag, found once per distinct name: the
// groups a new start tag belongs to and, for an open element, the groups whose
// start tags close it.
enum TagGroup : uint16_t {
    BlockGroup = 1 << 0,
    ListItemGroup = 1 << 1,
    DefinitionGroup = 1 << 2,
    RowGroup = 1 << 3,
    CellGroup = 1 << 4,
    OptionGroup = 1 << 5,
    OptionListGroup = 1 << 6,
};

struct TagTraits
{
    uint16_t groups = 0;
    uint16_t closedBy = 0;
    bool isVoid = false;
    bool rawText = false;
    // Script and style: the content is taken verbatim up to the end tag.
    bool verbatim = false;
};

inline TagTraits traitsOf(std::string_view tag)
{
    TagTraits traits;
    if (isOneOf(tag, BlockElements))
        traits.groups |= BlockGroup;
    if (tag == "li")
        traits.groups |= ListItemGroup;
    if (tag == "dt" || tag == "dd")
        traits.groups |= DefinitionGroup;
    if (tag == "tr" || tag == "tbody" || tag == "thead" || tag == "tfoot")
        traits.groups |= RowGroup;
    if (tag == "td" || tag == "th")
        traits.groups |= CellGroup;
    if (tag == "option")
        traits.groups |= OptionGroup;
    if (tag == "optgroup")
        traits.groups |= OptionListGroup;

    if (tag == "p")
        traits.closedBy = BlockGroup;
    else if (tag == "li")
        traits.closedBy = ListItemGroup;
    else if (tag == "dt" || tag == "dd")
        traits.closedBy = DefinitionGroup;
    else if (tag == "tr")
        traits.closedBy = RowGroup;
    else if (tag == "th" || tag == "td")
        traits.closedBy = CellGroup;
    else if (tag == "option")
        traits.closedBy = OptionGroup | OptionListGroup;
    else if (tag == "optgroup")
        traits.closedBy = OptionListGroup;

    traits.isVoid = isOneOf(tag, VoidElements);
    traits.rawText = isOneOf(tag, RawTextElements);
    traits.verbatim = tag == "script" || tag == "style";
    return traits;
}

}
