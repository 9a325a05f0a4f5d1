/*
 * Turns the children of a style node into setter calls on a widget. parseBaseStyle walks them
 * twice: first the script keys, which end up as Lua fields, then the properties, which go to the
 * style key table, to the chain of comparisons or to the CSS parser. Compound values such as
 * borders, layouts and anchors have their own methods, which throw a ZRMLException on input they
 * can't accept. Nothing here catches it, so properties set before the failing node stay set.
 */
#include "framework/ui/UIWidget.h"

#include "framework/core/stdext/StringUtils.h"
#include "framework/lua/LuaCallbacks.h"
#include "framework/lua/LuaInterface.h"
#include "framework/ui/UIStyleKeys.h"
#include "framework/ui/UITranslator.h"
#include "framework/ui/UIWidgetHooks.h"
#include "framework/ui/layouts/UIAnchorLayout.h"
#include "framework/ui/layouts/UIGridLayout.h"
#include "framework/ui/layouts/UIHorizontalLayout.h"
#include "framework/ui/layouts/UIVerticalLayout.h"

#include <absl/container/flat_hash_set.h>

#include <algorithm>
#include <array>
#include <limits>
#include <string_view>

namespace {

// The keys of the chain in parseBaseStyle: any other goes to the CSS keys at
// once instead of through every comparison of the chain.
bool isBaseChainKey(std::string_view tag)
{
    // Must hold the same names as the chain: a key added only to the chain never reaches its
    // branch, because parseBaseStyle sends it to parseCssStyleKey first. The views point at string
    // literals, so they stay valid as long as the static set.
    static const absl::flat_hash_set<std::string_view> keys{
        "inherit-text", "background-draw-order", "border-draw-order", "icon-draw-order", "image-draw-order",
        "text-draw-order", "shader", "width", "height", "min-width", "max-width", "min-height", "max-height", "size",
        "overflow", "icon", "icon-source", "icon-align", "visibility", "auto-focus", "pointer-events", "click-sound",
        "display-sound", "events", "border", "border-width", "border-width-top", "border-top-width",
        "border-width-right", "border-right-width", "border-width-bottom", "border-bottom-width", "border-width-left",
        "border-left-width", "margin-top", "margin-right", "margin-bottom", "margin-left", "margin", "padding-top",
        "padding-right", "padding-bottom", "padding-left", "padding", "layout"};
    return keys.contains(tag) || tag.starts_with("anchors.");
}

// Digits with a rounded first fraction digit, anything else skipped; clamped
// to the 32-bit fields it feeds.
int32_t lenientInt(std::string_view text)
{
    // Clamped while still 64 bits wide, as a plain cast would wrap: a parsed 3000000000 becomes
    // 2147483647 instead of a negative number.
    const int64_t value = stdext::parseRoundedInt(text);
    return static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

int32_t lenientInt(const ZRMLNode& node)
{
    return lenientInt(node.value());
}

std::string lowered(std::string text)
{
    stdext::toLowerInPlace(text);
    return text;
}

std::string trimmed(std::string text)
{
    stdext::trim(text);
    return text;
}

bool isAuto(const std::string& value)
{
    return lowered(trimmed(value)) == "auto";
}

// Clamps before narrowing to a byte: 300 gives 255, where a bare cast would give 44, and -5 gives
// 0.
uint8_t drawOrderOf(const ZRMLNode& node)
{
    return static_cast<uint8_t>(std::clamp(node.valueAs<int>(), 0, 255));
}

// The words of the "events" key and of the text markup.
uint8_t translateWidgetEvent(std::string_view word)
{
    if (word == "text-click")
        return EVENT_TEXT_CLICK;
    if (word == "text-hover")
        return EVENT_TEXT_HOVER;
    // Unknown words are no error; the caller's test takes EVENT_NONE as false and skips them.
    return EVENT_NONE;
}

// The four sides, top, right, bottom, left, of one to four values.
std::array<std::string, 4> fourSides(const std::vector<std::string>& values)
{
    // Follows the CSS shorthand: "1 2" gives 1, 2, 1, 2 and "1 2 3" gives 1, 2, 3, 2. The list
    // must not be empty, since the default case reads four entries; both callers check that first.
    // Values after the fourth are ignored.
    switch (values.size()) {
    case 1:
        return {values[0], values[0], values[0], values[0]};
    case 2:
        return {values[0], values[1], values[0], values[1]};
    case 3:
        return {values[0], values[1], values[2], values[1]};
    default:
        return {values[0], values[1], values[2], values[3]};
    }
}

// Drops empty pieces, so repeated spaces don't count as values: "1  2" gives two pieces, and a
// blank value gives an empty list.
std::vector<std::string> spaceSeparated(const std::string& value)
{
    std::vector<std::string> pieces;
    for (std::string piece : stdext::split(value, " ")) {
        stdext::trim(piece);
        if (!piece.empty())
            pieces.push_back(std::move(piece));
    }
    return pieces;
}

UILayoutPtr makeLayout(const std::string& type, const UIWidgetPtr& widget, const ZRMLNode& node)
{
    if (type == "horizontalBox")
        return std::make_shared<UIHorizontalLayout>(widget);
    if (type == "verticalBox")
        return std::make_shared<UIVerticalLayout>(widget);
    if (type == "grid")
        return std::make_shared<UIGridLayout>(widget);
    if (type == "anchor")
        return std::make_shared<UIAnchorLayout>(widget);
    // The names are compared exactly, including case, so "Grid" ends here too.
    throw ZRMLException(node, "cannot determine layout type");
}

}

// Nodes of each pass are applied in the order they are written, so a later key overrides an
// earlier one: "border-width" after "border-width-top" replaces the top width again.
void UIWidget::parseBaseStyle(const ZRMLNodePtr& styleNode)
{
    // Script keys come first, so handlers exist before any property acts.
    for (const ZRMLNodePtr& node : styleNode->children()) {
        if (node->isNull())
            continue;
        const std::string tag = node->tag();
        const bool isHandler = tag.starts_with('@');
        // Handlers are taken only while the widget gets its first style. A style applied later
        // can't replace a handler through an "@" key, but its "&" fields are evaluated and stored
        // again.
        if (isHandler && !hasPropertyFlag(PropFirstOnStyle))
            continue;
        if (!isHandler && !tag.starts_with('&'))
            continue;
        // The leading "@" is Lua's mark for a chunk name that is a file name, so script errors
        // show the style source and the tag. It has nothing to do with the "@" that marks
        // handlers.
        const std::string chunkName = "@" + node->source() + ": [" + tag + "]";
        if (isHandler) {
            g_lua.compileFunction(node->value(), chunkName);
        } else {
            const std::string value = trimmed(node->value());
            // A value such as "#ff0000" is kept as a string, because Lua would read the "#" as its
            // length operator and fail on the expression.
            if (value.starts_with('#'))
                g_lua.pushString(value);
            else
                g_lua.evalExpression(value, chunkName);
        }
        // Stores what the branch above produced, under the tag without its first character:
        // "&count" becomes the field "count".
        storeField(tag.substr(1));
    }

    for (const ZRMLNodePtr& node : styleNode->children()) {
        if (node->isNull())
            continue;
        const std::string tag = node->tag();
        if (tag.starts_with('@') || tag.starts_with('&'))
            continue;
        // The table has priority over the chain: a key registered there in the Base group is
        // parsed and applied here, and a branch for the same name further down is not reached.
        if (const StyleKey* key = findStyleKey(tag); key && key->group == StyleKeyGroup::Base) {
            key->apply(*this, key->parse(*node));
            continue;
        }
        if (!isBaseChainKey(tag))
            parseCssStyleKey(*node);
        else if (tag == "inherit-text")
            inheritHtmlText(node->valueAs<bool>());
        else if (tag == "background-draw-order")
            setBackgroundDrawOrder(drawOrderOf(*node));
        else if (tag == "border-draw-order")
            setBorderDrawOrder(drawOrderOf(*node));
        else if (tag == "icon-draw-order")
            setIconDrawOrder(drawOrderOf(*node));
        else if (tag == "image-draw-order")
            setImageDrawOrder(drawOrderOf(*node));
        else if (tag == "text-draw-order")
            setTextDrawOrder(drawOrderOf(*node));
        else if (tag == "shader")
            setShader(node->value());
        else if (tag == "width")
            setWidth(node->value());
        else if (tag == "height")
            setHeight(node->value());
        else if (tag == "min-width")
            setMinWidth(lenientInt(*node));
        else if (tag == "max-width")
            setMaxWidth(lenientInt(*node));
        else if (tag == "min-height")
            setMinHeight(lenientInt(*node));
        else if (tag == "max-height")
            setMaxHeight(lenientInt(*node));
        else if (tag == "size") {
            // The HTML layout sizes widgets built from markup.
            if (!isOnHtml())
                setSize(node->valueAs<Size>());
        } else if (tag == "overflow")
            setOverflow(node->value());
        else if (tag == "icon" || tag == "icon-source")
            setIcon(stdext::resolvePath(node->value(), node->source()));
        else if (tag == "icon-align")
            setIconAlign(translateAlignment(node->value()));
        else if (tag == "visibility")
            setVisible(node->value() == "visible");
        else if (tag == "auto-focus")
            setAutoFocusPolicy(translateAutoFocusPolicy(node->value()));
        else if (tag == "pointer-events")
            setPhantom(node->value() == "none");
        else if (tag == "click-sound")
            setClickSound(node->valueAs<int>());
        else if (tag == "display-sound")
            addSound(2, node->valueAs<int>());
        else if (tag == "events") {
            // Each known word adds its own listener, so "text-click text-hover" sets both.
            for (const std::string& word : stdext::split(node->value(), " ")) {
                if (const uint8_t event = translateWidgetEvent(word))
                    setEventListener(event);
            }
        } else if (tag == "border")
            parseBorderShorthand(*node);
        else if (tag == "border-width")
            setBorderWidth(lenientInt(*node));
        else if (tag == "border-width-top" || tag == "border-top-width")
            setBorderWidthTop(lenientInt(*node));
        else if (tag == "border-width-right" || tag == "border-right-width")
            setBorderWidthRight(lenientInt(*node));
        else if (tag == "border-width-bottom" || tag == "border-bottom-width")
            setBorderWidthBottom(lenientInt(*node));
        else if (tag == "border-width-left" || tag == "border-left-width")
            setBorderWidthLeft(lenientInt(*node));
        else if (tag == "margin-top")
            setMarginSide(0, node->value());
        else if (tag == "margin-right")
            setMarginSide(1, node->value());
        else if (tag == "margin-bottom")
            setMarginSide(2, node->value());
        else if (tag == "margin-left")
            setMarginSide(3, node->value());
        else if (tag == "margin") {
            const std::vector<std::string> pieces = spaceSeparated(node->value());
            if (!pieces.empty()) {
                const std::array<std::string, 4> sides = fourSides(pieces);
                // The numbers are both the index into the sides and the side argument of
                // setMarginSide: 0 top, 1 right, 2 bottom, 3 left. For "4 auto", top and bottom
                // get 4, while right and left become automatic.
                for (const int side : {0, 2, 1, 3})
                    setMarginSide(side, sides[side]);
            }
        } else if (tag == "padding-top")
            setPaddingTop(lenientInt(*node));
        else if (tag == "padding-right")
            setPaddingRight(lenientInt(*node));
        else if (tag == "padding-bottom")
            setPaddingBottom(lenientInt(*node));
        else if (tag == "padding-left")
            setPaddingLeft(lenientInt(*node));
        else if (tag == "padding") {
            const std::vector<std::string> pieces = stdext::split(node->value(), " ");
            // Unlike margin, padding with more than four pieces is ignored as a whole, and the
            // pieces are not filtered for blanks first.
            if (!pieces.empty() && pieces.size() <= 4) {
                const std::array<std::string, 4> sides = fourSides(pieces);
                setPaddingTop(lenientInt(sides[0]));
                setPaddingRight(lenientInt(sides[1]));
                setPaddingBottom(lenientInt(sides[2]));
                setPaddingLeft(lenientInt(sides[3]));
            }
        } else if (tag == "layout")
            parseLayoutStyle(node);
        else if (tag.starts_with("anchors."))
            parseAnchorStyle(*node, tag.substr(8));
        else
            parseCssStyleKey(*node);
    }
}

// Sides count clockwise from the top, and any number other than 0, 1 or 2 means left. A value of
// "auto", in any case and with spaces around it, stores a margin of 0 and sets the automatic flag.
void UIWidget::setMarginSide(int side, const std::string& value)
{
    // A switch, not a table of member pointers: the setters live in two classes.
    const bool automatic = isAuto(value);
    const int32_t margin = automatic ? 0 : lenientInt(value);
    switch (side) {
    case 0:
        // The margin has to be set before the flag, because the margin setter clears the flag; in
        // the other order "auto" would be lost. The same holds for the other sides.
        setMarginTop(margin);
        if (automatic)
            setAutoMarginTop(true);
        break;
    case 1:
        setMarginRight(margin);
        if (automatic)
            setAutoMarginRight(true);
        break;
    case 2:
        setMarginBottom(margin);
        if (automatic)
            setAutoMarginBottom(true);
        break;
    default:
        setMarginLeft(margin);
        if (automatic)
            setAutoMarginLeft(true);
        break;
    }
}

// Takes width, colour and line style in any order; the line style is accepted but not stored.
// "solid 2px red" skips "solid", fails to read "2px" as a colour and takes it as width 2, then
// finds the colour. Both setters run only after the whole value is accepted, so a throw leaves the
// old border.
void UIWidget::parseBorderShorthand(const ZRMLNode& node)
{
    const std::vector<std::string> pieces = spaceSeparated(node.value());
    // Only a lone "none" or "hidden" removes the border. Next to other words they count as line
    // styles and are skipped below.
    if (pieces.size() == 1) {
        const std::string word = lowered(pieces[0]);
        if (word == "none" || word == "hidden") {
            setBorderWidth(0);
            setBorderColor(Color::alpha);
            return;
        }
    }
    static constexpr std::array<std::string_view, 10> lineStyles = {"solid", "dashed", "dotted", "double", "groove",
                                                                     "ridge", "inset",  "outset", "hidden", "none"};
    int32_t width = 0;
    Color color = Color::black;
    bool widthFound = false;
    bool colorFound = false;
    for (const std::string& piece : pieces) {
        const std::string word = lowered(piece);
        if (std::find(lineStyles.begin(), lineStyles.end(), word) != lineStyles.end())
            continue;
        // Colours are tried before widths, since a colour like "#102030" contains digits and would
        // otherwise be taken for the width.
        if (!colorFound && stdext::stringToColor(piece, color)) {
            colorFound = true;
            continue;
        }
        if (widthFound)
            continue;
        if (word == "thin" || word == "medium" || word == "thick") {
            width = word == "thin" ? 1 : word == "medium" ? 2 : 3;
            widthFound = true;
        } else if (std::any_of(word.begin(), word.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            width = lenientInt(word);
            widthFound = true;
        }
    }
    if (!widthFound || !colorFound)
        throw ZRMLException(node, "border param must include width and color");
    setBorderWidth(width);
    setBorderColor(color);
}

void UIWidget::parseLayoutStyle(const ZRMLNodePtr& node)
{
    std::string type = node->value();
    // The type may be the value of the node itself or of its "type" child; the node's own value
    // wins.
    if (type.empty()) {
        if (const ZRMLNodePtr typeNode = node->findChild("type"))
            type = typeNode->value();
    }
    // The new layout must be in place before the children are applied, or they would go to the
    // layout it replaces. Without a type the current layout is kept and only restyled.
    if (!type.empty())
        setLayout(makeLayout(type, asWidgetPtr(), *node));
    // A layout node without a type has nothing to read it until the widget has a layout.
    if (node->hasChildren() && m_layout)
        m_layout->applyStyle(node);
}

// Accepts "fill" and "centerIn" with a target id, or an edge with either "none" or a target
// written as id and edge: "anchors.top" with "prev.bottom" ties the top edge to the bottom edge of
// "prev".
void UIWidget::parseAnchorStyle(const ZRMLNode& node, const std::string& what)
{
    const UIWidgetPtr parent = m_parent;
    if (!parent) {
        // A missing parent is an error only during the first style; later the anchor is skipped
        // quietly.
        if (hasPropertyFlag(PropFirstOnStyle))
            throw ZRMLException(node, "cannot create anchor, there is no parent widget!");
        return;
    }
    const UILayoutPtr parentLayout = parent->getLayout();
    // Checked here so that a wrong parent layout throws with the style node attached, before fill,
    // centerIn or addAnchor would merely log it.
    if (!parentLayout || !parentLayout->isUIAnchorLayout())
        throw ZRMLException(node, "cannot create anchor, the parent widget doesn't use anchor layout!");

    const std::string value = node.value();
    if (what == "fill") {
        fill(value);
        return;
    }
    if (what == "centerIn") {
        centerIn(value);
        return;
    }
    const Fw::AnchorEdge anchoredEdge = translateAnchorEdge(what);
    if (value == "none") {
        removeAnchor(anchoredEdge);
        return;
    }
    const std::vector<std::string> parts = stdext::split(value, ".");
    // Exactly one dot is allowed, so a target id can't contain one itself: "a.b.left" splits into
    // three parts and is refused.
    if (parts.size() != 2)
        throw ZRMLException(node, "invalid anchor description");
    const Fw::AnchorEdge targetEdge = translateAnchorEdge(parts[1]);
    if (anchoredEdge == Fw::AnchorNone)
        throw ZRMLException(node, "invalid anchor edge");
    if (targetEdge == Fw::AnchorNone)
        throw ZRMLException(node, "invalid anchor target edge");
    addAnchor(anchoredEdge, parts[0], targetEdge);
}

// Replaces the widget's children by the text of its HTML node. If the first child node is an
// expression and the document's module is known, the text is also handed to the Lua side under the
// name "*text". The plain text is set in either case, and the children are destroyed last, after
// the text has been read.
void UIWidget::inheritHtmlText(bool inherit)
{
    if (!inherit || !m_htmlNode)
        return;
    const HtmlNodeList& children = m_htmlNode->getChildren();
    // The hook may be unset, so it is tested before the call; the binding is then skipped.
    const auto& findModule = uiWidgetHooks().findHtmlDocumentModule;
    if (!children.empty() && children.front()->isExpression() && findModule) {
        if (const std::optional<std::string> moduleName = findModule(m_htmlDocumentId))
            callLuaField("__applyOrBindHtmlAttribute", std::string("*text"), m_htmlNode->getTextContent(), false,
                         *moduleName, m_htmlNode->getOuterHtml());
    }
    setText(m_htmlNode->getTextContent());
    destroyChildren();
}
