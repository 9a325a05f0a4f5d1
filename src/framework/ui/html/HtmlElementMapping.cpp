/*
 * Turns parsed elements into widget settings: it picks a widget style for a tag, then carries the
 * element's styles, text and attributes over to the widget. applyNodeToWidget drives the work for
 * one node. It fills the node's inline style from the style attribute, lets the old presentational
 * attributes fill gaps, lays the result over the rule values, merges that into the widget and
 * hands the remaining attributes to the scripts. The rule styles must be on the node, and node and
 * widget linked, before it runs. The node's inline style map is the state these steps share.
 */
#include "framework/ui/html/HtmlManager.h"

#include "framework/core/stdext/StringUtils.h"
#include "framework/lua/LuaCallbacks.h"
#include "framework/lua/LuaException.h"
#include "framework/lua/LuaInterface.h"
#include "framework/ui/UIManager.h"
#include "framework/ui/UIWidget.h"

#include <algorithm>
#include <array>
#include <map>
#include <utility>

namespace {

// The key of the rule styles that hold without a state. Any other key in that map becomes a child
// node of its own in the merged style.
constexpr std::string_view PlainKey = "styles";

// Used for img elements only. The names are matched whole, so a bound attribute needs an entry of
// its own, as "*src" has.
constexpr std::array<std::pair<std::string_view, std::string_view>, 21> ImageAttributeAliases{{
    {"offset-x", "image-offset-x"},
    {"offset-y", "image-offset-y"},
    {"offset", "image-offset"},
    {"width", "image-width"},
    {"height", "image-height"},
    {"size", "image-size"},
    {"rect", "image-rect"},
    {"clip", "image-clip"},
    {"fixed-ratio", "image-fixed-ratio"},
    {"repeated", "image-repeated"},
    {"smooth", "image-smooth"},
    {"color", "image-color"},
    {"border-top", "image-border-top"},
    {"border-right", "image-border-right"},
    {"border-bottom", "image-border-bottom"},
    {"border-left", "image-border-left"},
    {"border", "image-border"},
    {"auto-resize", "image-auto-resize"},
    {"individual-animation", "image-individual-animation"},
    {"src", "image-source"},
    {"*src", "*image-source"},
}};

// The widget styles whose "value" attribute is their own, not the text. The
// check and combo boxes that input and select elements become are among them.
constexpr std::array<std::string_view, 4> OwnValueStyles{"CheckBox", "ComboBox", "QtCheckBox", "QtComboBox"};

// Accepts h1 to h6. The digit check keeps out other two-letter tags such as "hr".
bool isHeading(std::string_view tag)
{
    return tag.size() == 2 && tag[0] == 'h' && tag[1] >= '1' && tag[1] <= '6';
}

std::string trimmedLower(std::string text)
{
    stdext::trim(text);
    stdext::toLowerInPlace(text);
    return text;
}

// The search starts at the parent, so a cell of a nested table finds the inner table, and a table
// never finds itself.
HtmlNode* nearestTable(const HtmlNode& node)
{
    for (HtmlNode* up = node.parentNode(); up; up = up->parentNode()) {
        if (up->getTag() == "table")
            return up;
    }
    return nullptr;
}

using StylePairs = std::vector<std::pair<std::string, std::string>>;

// The styles the old presentational attributes of one element ask for, in order.
class PresentationalReader
{
public:
    explicit PresentationalReader(const HtmlNode& node) : m_node(node) {}

    // The attribute trimmed and lower-cased, and consumed; empty when absent.
    std::string take(std::string_view name)
    {
        // An attribute that is present but blank still counts as consumed, although the answer is
        // empty. The caller adds no style for it and the scripts do not see it either.
        if (!m_node.hasAttribute(name))
            return {};
        consumed.emplace(name);
        return trimmedLower(m_node.getAttribute(name));
    }
    void add(std::string property, std::string value) { pairs.emplace_back(std::move(property), std::move(value)); }

    // Original attribute names, before any translation; applyNodeToWidget compares against these
    // to skip what has already become a style.
    std::set<std::string, std::less<>> consumed;
    StylePairs pairs;

private:
    const HtmlNode& m_node;
};

}

// A tag without a case here is returned as its own style name; createWidgetTree falls back to
// UIHTML when the UI manager knows no such style. An input with no type becomes a TextEdit.
std::string HtmlManager::getStyleForTag(const std::string& tag, const HtmlNode& node)
{
    if (tag == "select")
        return "QtComboBox";
    if (tag == "hr")
        return "HorizontalSeparator";
    if (tag == "input") {
        const std::string type = node.getAttribute("type");
        return type == "checkbox" || type == "radio" ? "QtCheckBox" : "TextEdit";
    }
    if (tag == "textarea")
        return "MultilineTextEdit";
    if (tag == "table")
        return "UIHTML";
    return tag;
}

// Adds the unit to bare digits only: "120" becomes "120px", while "50%", "1.5" and an empty text
// come back merely trimmed.
std::string HtmlManager::toPixelLength(std::string text)
{
    stdext::trim(text);
    if (!text.empty() && std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; }))
        text += "px";
    return text;
}

// Adds to the map instead of replacing it, and a later declaration wins: "color: red; color: blue"
// leaves blue. Pieces without a colon are skipped.
void HtmlManager::parseInlineStyle(std::string_view text, HtmlNode::ValueMap& map)
{
    for (std::string piece : stdext::split(text, ";")) {
        stdext::trim(piece);
        std::vector<std::string> parts = stdext::split(piece, ":");
        // A value cannot hold a colon: what follows one is dropped.
        if (parts.size() < 2)
            continue;
        stdext::trim(parts[0]);
        stdext::trim(parts[1]);
        map.insert_or_assign(std::move(parts[0]), std::move(parts[1]));
    }
}

std::string HtmlManager::translateAttributeName(std::string_view styleName, std::string_view tag, std::string name)
{
    if (name == "*style")
        name = "*mergeStyle";
    else if (name == "*if")
        name = "*condition-if";
    // For a TextEdit "value" becomes "text" and "*value" becomes "*text"; a QtComboBox keeps both
    // names because its value is separate from its text.
    if (std::ranges::find(OwnValueStyles, styleName) == OwnValueStyles.end()) {
        if (name == "*value")
            name = "*text";
        else if (name == "value")
            name = "text";
    }
    if (tag == "img") {
        const auto alias = std::ranges::find(ImageAttributeAliases, std::string_view(name),
                                             &std::pair<std::string_view, std::string_view>::first);
        if (alias != ImageAttributeAliases.end())
            name = alias->second;
    }
    return name;
}

// Collects the styles first and writes them to the inline style at the end, where the precedence
// is decided. Returns the attribute names that must not reach the scripts as well.
std::set<std::string, std::less<>> HtmlManager::applyPresentationalAttributes(const UIWidget& widget, HtmlNode& node)
{
    const std::string& tag = node.getTag();
    const bool isTable = tag == "table";
    const bool isCell = tag == "td" || tag == "th";
    const bool isRow = tag == "tr";
    const bool isImage = tag == "img";
    if (!isTable && !isCell && !isRow && !isImage && tag != "p" && tag != "div" && !isHeading(tag))
        return {};

    PresentationalReader reader(node);
    if (isTable || isCell || isRow) {
        // A row takes a height but no width; a width on it stays unconsumed and goes on to the
        // scripts.
        if (!isRow) {
            if (const std::string width = reader.take("width"); !width.empty())
                reader.add("width", toPixelLength(width));
        }
        if (const std::string height = reader.take("height"); !height.empty())
            reader.add("height", toPixelLength(height));
        if (const std::string color = reader.take("bgcolor"); !color.empty())
            reader.add("background-color", color);
    }
    // The same attribute means two things: images and tables are placed themselves, while the
    // other elements align their content. An unknown value is consumed without giving a style.
    if (const std::string align = reader.take("align"); !align.empty()) {
        if (isImage || isTable) {
            if (align == "left" || align == "right")
                reader.add("float", align);
            // Equal automatic margins on both sides centre the table, since float has no centre
            // value.
            if (isTable && align == "center") {
                reader.add("margin-left", "auto");
                reader.add("margin-right", "auto");
            }
            if (isImage && (align == "middle" || align == "top" || align == "bottom"))
                reader.add("vertical-align", align);
        } else if (align == "left" || align == "right" || align == "center" || align == "justify") {
            reader.add("text-align", align);
        }
    }
    if (isCell || isRow) {
        if (const std::string valign = reader.take("valign"); !valign.empty())
            reader.add("vertical-align", valign);
    }
    if (isImage) {
        // Read, not consumed: the scripts also get them as the image's size.
        for (const std::string_view name : {"width", "height"}) {
            const std::string value = trimmedLower(node.getAttribute(name));
            // Zero or a text that gives no positive number adds no style, so the image keeps
            // whatever size it gets elsewhere.
            if (stdext::parseRoundedInt(value) > 0)
                reader.add(std::string(name), toPixelLength(value));
        }
        if (const std::string hspace = reader.take("hspace"); !hspace.empty()) {
            reader.add("margin-left", toPixelLength(hspace));
            reader.add("margin-right", toPixelLength(hspace));
        }
        if (const std::string vspace = reader.take("vspace"); !vspace.empty()) {
            reader.add("margin-top", toPixelLength(vspace));
            reader.add("margin-bottom", toPixelLength(vspace));
        }
    }
    if (isTable) {
        // Taken just to mark them consumed. The cells read cellpadding from the table's attributes
        // themselves, which taking does not remove.
        reader.take("cellpadding");
        reader.take("cellspacing");
        // The number sets the table's own frame only: border="3" gives the table 3px, while its
        // cells get 1px each below.
        if (const std::string border = reader.take("border"); stdext::parseRoundedInt(border) > 0) {
            reader.add("border-width", toPixelLength(border));
            reader.add("border-color", "#808080");
        }
    }
    if (isCell) {
        // Read with getAttribute and not take, because the attributes belong to the table and the
        // reader records names for the cell.
        if (const HtmlNode* table = nearestTable(node)) {
            if (const std::string padding = table->getAttribute("cellpadding"); !padding.empty())
                reader.add("padding", toPixelLength(padding));
            if (stdext::parseRoundedInt(table->getAttribute("border")) > 0) {
                reader.add("border-width", "1px");
                reader.add("border-color", "#808080");
            }
        }
    }

    // A style attribute and a rule beat an attribute; a universal or inherited value does not.
    HtmlNode::ValueMap& inlineStyle = node.getInlineStyle();
    const HtmlNode::RuleStyles& ruleStyles = node.getRuleStyles();
    const auto plain = ruleStyles.find(PlainKey);
    // Needs the style attribute to be parsed into the inline style already, or a presentational
    // value would take the place of an explicit one.
    for (auto& [property, value] : reader.pairs) {
        if (inlineStyle.contains(property))
            continue;
        if (plain != ruleStyles.end()) {
            const auto stored = plain->second.find(property);
            if (stored != plain->second.end() && !stored->second.isReplaceable())
                continue;
        }
        // Stored as an inline value, so applyNodeToWidget later puts it over the replaceable rule
        // value that it has just beaten.
        inlineStyle.insert_or_assign(property, value);
        // Descendants must learn of the value too: align="center" on a div has to reach the text
        // nodes inside it if text-align is inherited.
        if (isInheritedProperty(property))
            propagateInheritedStyle(widget.getHtmlId(), node, std::string(PlainKey), property, value);
    }
    // The move is needed: a member of a local object is not moved implicitly on return, so the set
    // would be copied.
    return std::move(reader.consumed);
}

// Radios with equal names share one group, made when the first of them arrives. The node must
// already have its widget.
void HtmlManager::addToRadioGroup(const HtmlNode& node, RadioGroups& groups)
{
    const std::string name = node.getAttribute("name");
    if (name.empty())
        return;
    auto it = groups.find(name);
    if (it == groups.end()) {
        UIWidgetPtr group;
        try {
            group = g_lua.callGlobalField<UIWidgetPtr>("UIRadioGroup", "create");
        } catch (const LuaException&) {
            // A create that answers something other than a widget.
        }
        // Without the scripts' group table the radios simply share no group.
        if (!group)
            return;
        // Only a group that was really made is stored, so after a failed create the next radio of
        // that name tries again.
        it = groups.emplace(name, std::move(group)).first;
    }
    it->second->callLuaField("addWidget", node.getWidget());
}

// May run scripts, so the widget's attributes and tree can change under it. Both droppedKeys and
// sharedStyles may be null: then nothing is counted, or the style is merged without sharing.
void HtmlManager::applyNodeToWidget(const UIWidgetPtr& widget, const HtmlNodePtr& node, RadioGroups& groups,
                                    const std::string& moduleName, bool trustedStyles, size_t* droppedKeys,
                                    UISharedStyleCache* sharedStyles)
{
    const auto dropUntrusted = [&](HtmlNode::ValueMap& styles) {
        if (trustedStyles)
            return;
        const size_t dropped = dropScriptKeys(styles);
        if (droppedKeys)
            *droppedKeys += dropped;
    };

    HtmlNode::ValueMap& inlineStyle = node->getInlineStyle();
    if (const std::string style = node->getAttribute("style"); !style.empty()) {
        parseInlineStyle(style, inlineStyle);
        // Filtering comes before the propagation below, so that a dropped key cannot reach the
        // descendants either.
        dropUntrusted(inlineStyle);
        for (const auto& [property, value] : inlineStyle) {
            if (isInheritedProperty(property))
                propagateInheritedStyle(widget->getHtmlId(), *node, std::string(PlainKey), property, value);
        }
    }

    // Placed between parsing the style attribute, which it must not override, and building the
    // working set, which has to include what it adds.
    const std::set<std::string, std::less<>> consumed = applyPresentationalAttributes(*widget, *node);

    if (const std::string text = node->getText(); !text.empty())
        widget->setText(text);

    // State rules first, in key order; the plain properties after them.
    const ZRMLNodePtr styleNode = ZRMLNode::create();
    // The final value of each plain property: rule values go in first and inline values then
    // overwrite them. The map is ordered, so the style nodes come out sorted by property.
    std::map<std::string, HtmlStyleValue, std::less<>> working;
    for (const auto& [key, properties] : node->getRuleStyles()) {
        if (key == PlainKey) {
            working.insert(properties.begin(), properties.end());
            continue;
        }
        const ZRMLNodePtr stateNode = ZRMLNode::create(key);
        for (const auto& [property, value] : properties)
            stateNode->addChild(ZRMLNode::create(property, value.value));
        styleNode->addChild(stateNode);
    }
    // An inline value beats every rule value, important ones too.
    for (const auto& [property, value] : inlineStyle)
        working.insert_or_assign(property, HtmlStyleValue{value, {}, false, false});
    for (const auto& [property, value] : working)
        styleNode->addChild(ZRMLNode::create(property, value.value));
    // Variables are resolved on the finished tree, state nodes included, before the widget takes
    // it.
    g_ui.resolveVariables(styleNode);
    if (sharedStyles)
        widget->mergeSharedStyle(styleNode, *sharedStyles);
    else
        widget->mergeStyle(styleNode);

    const std::string& tag = node->getTag();
    if (tag == "input" && node->getAttribute("type") == "radio")
        addToRadioGroup(*node, groups);

    const std::string styleName = widget->getStyleName();
    // A script may change the attributes while it is handed one of them.
    const std::vector<HtmlAttributes::Entry> attributes(node->getAttributes().begin(), node->getAttributes().end());
    for (const auto& [name, value] : attributes) {
        const std::string translated = translateAttributeName(styleName, tag, name);
        // The prefixes are tested on the translated name but the consumed set on the original one.
        // An img width is not consumed, for example, and goes on to the scripts as "image-width".
        if (translated.starts_with("on") || translated.starts_with("*for") || translated == "anchor" ||
            translated == "style" || translated == "id" || consumed.contains(name))
            continue;
        // The value is a declaration list of its own: "a: b; c: d" becomes a layout node with two
        // children, merged after the main style.
        if (translated == "layout") {
            HtmlNode::ValueMap layout;
            parseInlineStyle(value, layout);
            dropUntrusted(layout);
            const ZRMLNodePtr layoutNode = ZRMLNode::create("layout");
            for (const auto& [property, layoutValue] : layout)
                layoutNode->addChild(ZRMLNode::create(property, layoutValue));
            const ZRMLNodePtr layoutStyle = ZRMLNode::create();
            layoutStyle->addChild(layoutNode);
            widget->mergeStyle(layoutStyle);
        } else if (translated == "class") {
            // Classes are merged in the order written. A class that has no UI style, such as one
            // used just by a style sheet, is skipped.
            for (const std::string& className : stdext::split(value, " ")) {
                // A copy: applying a style computes its "!" keys in place.
                if (const ZRMLNodePtr classStyle = g_ui.getStyle(className))
                    widget->mergeStyle(classStyle->clone());
            }
        } else {
            widget->callLuaField("__applyOrBindHtmlAttribute", translated, value, isInheritedProperty(translated),
                                 moduleName, node->getOuterHtml());
        }
    }

    // Tells the scripts which inherited properties came from which element. A property with an
    // inline value is left out, because the working set gave it an empty origin.
    std::map<std::string, std::string> origins;
    for (const auto& [property, value] : working) {
        if (!value.inheritedFrom.empty() && isInheritedProperty(property))
            origins.emplace(property, value.inheritedFrom);
    }
    widget->callLuaField("__onHtmlProcessFinished", origins);
    // Set last, so a script called during the steps above still finds the node unprocessed.
    node->setProcessed(true);
}
