/*
 * Turns the rules of a parsed style sheet into per-node style maps, grouped under a plain key or
 * one key per state condition. Rules run in sheet order, and each declaration that wins against
 * the stored value overwrites it. A winning inheritable declaration from a non-universal rule is
 * then handed down the subtree at once. Elements also record what they hand down, and seeding uses
 * a parent's record to give a node and its descendants the same values.
 */
#include "framework/ui/html/HtmlManager.h"

#include "framework/core/stdext/StringUtils.h"
#include "framework/ui/UIWidget.h"

#include <algorithm>
#include <array>

namespace {

// State keys start with "$", so this key cannot collide with one of them.
constexpr std::string_view PlainKey = "styles";

// Sorted, for the binary search.
constexpr std::array<std::string_view, 21> InheritedProperties{
    "color",       "cursor",       "direction",      "font",         "font-family",    "font-scale",   "font-size",
    "font-style",  "font-variant", "font-weight",    "hyphens",      "letter-spacing", "line-height",  "text-align",
    "text-indent", "text-lang",    "text-transform", "unicode-bidi", "white-space",    "word-spacing", "writing-mode",
};
// A name added out of order stops the build instead of making lookups miss.
static_assert(std::ranges::is_sorted(InheritedProperties));

// A condition named hover gives "$hover", and its negation gives "$!hover".
std::string stateKey(const css::StateCondition& condition)
{
    return (condition.negated ? "$!" : "$") + condition.name;
}

// Whether a declaration replaces the value a node holds. There is no
// specificity: importance, then the universal rule, then source order.
bool replaces(const HtmlStyleValue& stored, const css::Declaration& declaration, bool universal)
{
    // Between universal rules the later one wins, unless the stored value is important and the new
    // one is not.
    if (stored.fromUniversal)
        return !stored.important || declaration.important;
    if (stored.important)
        return false;
    // An ordinary "*" declaration leaves a value from a more specific rule alone, even when it
    // comes later in the sheet.
    return !universal || declaration.important;
}

}

bool HtmlManager::isInheritedProperty(std::string_view name)
{
    // One leading star is ignored for the lookup only: "*color" counts as inherited like "color",
    // but is stored under its full name.
    if (name.starts_with('*'))
        name.remove_prefix(1);
    return std::binary_search(InheritedProperties.begin(), InheritedProperties.end(), name);
}

void HtmlManager::applyStyleSheet(const HtmlNodePtr& root, const css::StyleSheet& sheet)
{
    for (const css::Rule& rule : sheet.rules) {
        const std::string selectors = stdext::join(rule.selectors, ",");
        // Only a lone "*" counts; a list such as "*,div" is treated as an ordinary rule.
        const bool universal = selectors == "*";
        const HtmlNodeList nodes = root->querySelectorAll(selectors);
        if (nodes.empty())
            continue;
        // The states of every selector of the list go to every node the rule selects.
        const bool hasStates = std::ranges::any_of(rule.states, [](const auto& states) { return !states.empty(); });
        for (const HtmlNodePtr& node : nodes) {
            const UIWidgetPtr& widget = node->getWidget();
            // A node skipped here can still receive values handed down from an ancestor.
            if (!widget || node->isProcessed())
                continue;
            if (!hasStates) {
                const std::string key(PlainKey);
                for (const css::Declaration& declaration : rule.declarations)
                    applyDeclaration(*node, *widget, key, declaration, universal);
                continue;
            }
            for (const auto& states : rule.states) {
                for (const css::StateCondition& condition : states) {
                    const std::string key = stateKey(condition);
                    for (const css::Declaration& declaration : rule.declarations)
                        applyDeclaration(*node, *widget, key, declaration, universal);
                }
            }
        }
    }
}

void HtmlManager::applyDeclaration(HtmlNode& node, const UIWidget& widget, const std::string& key,
                                   const css::Declaration& declaration, bool universal)
{
    HtmlNode::StyleMap& group = node.getRuleStyles()[key];
    const auto it = group.find(declaration.property);
    if (it != group.end() && !replaces(it->second, declaration, universal))
        return;
    group.insert_or_assign(declaration.property,
                           HtmlStyleValue{declaration.value, {}, declaration.important, universal});
    // Every element receives the universal values itself; text nodes do not.
    if (!universal && isInheritedProperty(declaration.property))
        propagateInheritedStyle(widget.getHtmlId(), node, key, declaration.property, declaration.value);
}

// The starting node gets only the inherited record, since its rule style is already stored by the
// caller. Descendants get both, except that text nodes keep no record.
void HtmlManager::propagateInheritedStyle(const std::string& origin, HtmlNode& node, const std::string& key,
                                          const std::string& property, const std::string& value)
{
    // An explicit stack: a hand-down walks whole subtrees.
    std::vector<HtmlNode*> pending{&node};
    while (!pending.empty()) {
        HtmlNode* current = pending.back();
        pending.pop_back();
        if (current->isElement())
            current->getInheritedStyles()[key].insert_or_assign(property, value);
        const HtmlNodeList& children = current->getChildren();
        // Reversed, so that children are visited in order.
        for (auto child = children.rbegin(); child != children.rend(); ++child) {
            HtmlNode::StyleMap& group = (*child)->getRuleStyles()[key];
            const auto it = group.find(property);
            // A child that keeps a value of its own stops the hand-down for its subtree.
            if (it != group.end() && !it->second.isReplaceable())
                continue;
            // Importance is not handed down: a child of a node with an important color holds an
            // ordinary value, which a later rule matching the child can replace.
            group.insert_or_assign(property, HtmlStyleValue{value, origin, false, false});
            pending.push_back(child->get());
        }
    }
}

void HtmlManager::seedInheritedStyles(const HtmlNodePtr& parentNode, const UIWidget& parentWidget,
                                      const HtmlNodePtr& node)
{
    // The walk below takes key, property and value by reference; they point into this copy, so
    // writing the node's own maps cannot invalidate them.
    const HtmlNode::InheritedStyles inherited = parentNode->getInheritedStyles();
    node->getInheritedStyles() = inherited;
    const std::string& origin = parentWidget.getHtmlId();
    for (const auto& [key, properties] : inherited) {
        for (const auto& [property, value] : properties) {
            HtmlNode::StyleMap& group = node->getRuleStyles()[key];
            const auto it = group.find(property);
            // A value the node keeps also shields its descendants, because the walk for this
            // property is never started.
            if (it != group.end() && !it->second.isReplaceable())
                continue;
            group.insert_or_assign(property, HtmlStyleValue{value, origin, false, false});
            propagateInheritedStyle(origin, *node, key, property, value);
        }
    }
}
