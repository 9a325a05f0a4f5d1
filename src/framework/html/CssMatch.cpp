#include <algorithm>
#include <limits>

#include "framework/html/CssSelector.h"
#include "framework/html/HtmlLimits.h"
#include "framework/html/HtmlNode.h"
#include "framework/html/HtmlText.h"
#include "framework/html/HtmlTreeWalk.h"

namespace css {

namespace {

bool isNodesMarker(std::string_view pseudoClass)
{
    return pseudoClass == "node-all" || pseudoClass == "all-node" || pseudoClass == "nodes";
}

bool isTrueOrOne(const HtmlNode& node, std::string_view attribute)
{
    const std::string value = node.getAttribute(attribute);
    return value == "true" || value == "1";
}

bool isDisabled(const HtmlNode& node)
{
    return node.hasAttribute("disabled") || isTrueOrOne(node, "aria-disabled");
}

bool isEmpty(const HtmlNode& node)
{
    return std::none_of(node.getChildren().begin(), node.getChildren().end(), [](const HtmlNodePtr& child) {
        return child->isElement() || (child->getType() == HtmlNodeType::Text && !child->getTextContent().empty());
    });
}

bool anyFocusedBelow(const HtmlNode& node)
{
    return !html::walkSubtree(node, [](const HtmlNode& n) { return !(n.isElement() && n.isFocused()); });
}

// The leading decimal integer of the text (sign allowed, the rest ignored); false
// when there is no digit or the number leaves the 32-bit range.
bool readInt32(std::string_view text, int64_t& value)
{
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    if (i == text.size() || !html::isAsciiDigit(text[i]))
        return false;
    int64_t magnitude = 0;
    for (; i < text.size() && html::isAsciiDigit(text[i]); ++i) {
        magnitude = magnitude * 10 + (text[i] - '0');
        if (magnitude > int64_t{std::numeric_limits<int32_t>::max()} + 1)
            return false;
    }
    value = negative ? -magnitude : magnitude;
    return value >= std::numeric_limits<int32_t>::min() && value <= std::numeric_limits<int32_t>::max();
}

// Bounds the recursion of selectors nested inside pseudo-class arguments, which
// a quoted parenthesis can hide from the depth check at compile time.
thread_local int t_nesting = 0;
struct NestingGuard
{
    NestingGuard() { ++t_nesting; }
    ~NestingGuard() { --t_nesting; }
    bool tooDeep() const { return t_nesting > html::MaxNesting; }
};

std::vector<SelectorPtr> compiledList(std::string_view list)
{
    std::vector<SelectorPtr> selectors;
    for (const std::string& part : splitQueryList(list)) {
        if (SelectorPtr selector = getCompiledSelector(part); !selector->empty())
            selectors.push_back(std::move(selector));
    }
    return selectors;
}

bool anySubjectMatches(const HtmlNode& node, std::string_view list)
{
    const std::vector<SelectorPtr> selectors = compiledList(list);
    return std::any_of(selectors.begin(), selectors.end(),
                       [&](const SelectorPtr& s) { return matchesCompound(node, s->compounds.front()); });
}

bool anyDescendantMatches(const HtmlNode& node, std::string_view list)
{
    const std::vector<SelectorPtr> selectors = compiledList(list);
    if (selectors.empty())
        return false;
    return !html::walkSubtree(node, [&](const HtmlNode& n) {
        if (&n == &node || !n.isElement())
            return true;
        return std::none_of(selectors.begin(), selectors.end(),
                            [&](const SelectorPtr& s) { return n.matchesSelector(*s, 0); });
    });
}

bool matchesFunctional(const HtmlNode& node, std::string_view name, std::string_view argument)
{
    const bool hasParent = node.parentNode() != nullptr;
    if (name == "nth-child")
        return matchesNth(hasParent ? node.getElementPosition() : 1, argument);
    if (name == "nth-last-child")
        return matchesNth(node.getElementSiblingCount() - node.getElementPosition() + 1, argument);
    if (name == "nth-of-type")
        return matchesNth(hasParent ? node.getTypePosition() : 1, argument);
    if (name == "nth-last-of-type")
        return matchesNth(node.getTypeSiblingCount() - node.getTypePosition() + 1, argument);
    const bool negation = name == "not";
    const bool anyOf = name == "is" || name == "where";
    if (!negation && !anyOf && name != "has")
        return true;
    const NestingGuard nesting;
    if (nesting.tooDeep())
        return false;
    if (negation)
        return !anySubjectMatches(node, argument);
    if (anyOf)
        return anySubjectMatches(node, argument);
    return anyDescendantMatches(node, argument);
}

}

bool matchesNth(int32_t position, std::string_view formula)
{
    std::string text; // a formula is short: this stays in the string's own buffer
    for (const char c : formula) {
        if (!html::isSelectorSpace(c))
            text += html::toAsciiLower(c);
    }
    if (text == "odd")
        return position % 2 == 1;
    if (text == "even")
        return position % 2 == 0;
    const size_t n = text.find('n');
    int64_t a = 0;
    int64_t b = 0;
    if (n == std::string::npos)
        return readInt32(text, b) && position == b;
    const std::string_view before = std::string_view(text).substr(0, n);
    const std::string_view after = std::string_view(text).substr(n + 1);
    if (before.empty() || before == "+")
        a = 1;
    else if (before == "-")
        a = -1;
    else if (!readInt32(before, a))
        return false;
    if (!after.empty() && !readInt32(after, b))
        return false;
    const int64_t offset = int64_t{position} - b;
    if (a == 0)
        return offset == 0;
    return offset % a == 0 && offset / a >= 0;
}

bool matchesAttribute(std::string_view value, const AttributeTest& test)
{
    const std::string_view wanted = test.value;
    switch (test.op) {
        case AttributeOperator::Exists: return true;
        case AttributeOperator::Equals: return value == wanted;
        case AttributeOperator::Includes: {
            size_t i = 0;
            while (i < value.size()) {
                while (i < value.size() && html::isSelectorSpace(value[i]))
                    ++i;
                const size_t start = i;
                while (i < value.size() && !html::isSelectorSpace(value[i]))
                    ++i;
                if (i > start && value.substr(start, i - start) == wanted)
                    return true;
            }
            return false;
        }
        case AttributeOperator::Prefix: return value.starts_with(wanted);
        case AttributeOperator::Suffix: return value.ends_with(wanted);
        case AttributeOperator::Substring: return value.find(wanted) != std::string_view::npos;
        case AttributeOperator::DashMatch:
            return value == wanted ||
                (value.size() > wanted.size() && value.starts_with(wanted) && value[wanted.size()] == '-');
    }
    return false;
}

bool matchesPseudoClass(const HtmlNode& node, std::string_view text)
{
    if (isNodesMarker(text))
        return true;
    if (text == "hover")
        return node.isHovered();
    if (text == "focus" || text == "focus-visible")
        return node.isFocused();
    if (text == "active")
        return node.isActive();
    if (text == "focus-within")
        return anyFocusedBelow(node);
    if (text == "disabled")
        return isDisabled(node);
    if (text == "enabled")
        return !isDisabled(node);
    if (text == "checked")
        return isTrueOrOne(node, "aria-checked") || node.hasAttribute("checked");
    if (text == "root")
        return !node.parentNode();
    if (text == "scope")
        return queryScope() == &node;
    if (text == "empty")
        return isEmpty(node);
    const bool hasParent = node.parentNode() != nullptr;
    if (text == "first-child")
        return hasParent && node.getElementPosition() == 1;
    if (text == "last-child")
        return hasParent && node.getElementPosition() == node.getElementSiblingCount();
    if (text == "only-child")
        return hasParent && node.getElementSiblingCount() == 1;
    if (text == "first-of-type")
        return hasParent && node.getTypePosition() == 1;
    if (text == "last-of-type")
        return hasParent && node.getTypePosition() == node.getTypeSiblingCount();
    if (text == "only-of-type")
        return hasParent && node.getTypeSiblingCount() == 1;
    const size_t open = text.find('(');
    if (open != std::string_view::npos && text.ends_with(')'))
        return matchesFunctional(node, text.substr(0, open), text.substr(open + 1, text.size() - open - 2));
    return true; // unsupported pseudo-classes are ignored
}

bool matchesCompound(const HtmlNode& node, const Compound& compound)
{
    if (node.getType() == HtmlNodeType::Text) {
        return (compound.tag.empty() || compound.tag == "*") && compound.id.empty() && compound.classes.empty() &&
            compound.attributes.empty() &&
            std::any_of(compound.pseudoClasses.begin(), compound.pseudoClasses.end(), isNodesMarker);
    }
    if (!node.isElement())
        return false;
    if (!compound.tag.empty() && compound.tag != "*" && compound.tag != node.getTag())
        return false;
    if (!compound.id.empty()) {
        const std::string* id = node.getAttributes().find("id");
        if (!id || *id != compound.id)
            return false;
    }
    const std::vector<std::string>& classes = node.getClasses();
    for (const std::string& name : compound.classes) {
        if (std::find(classes.begin(), classes.end(), name) == classes.end())
            return false;
    }
    for (const AttributeTest& test : compound.attributes) {
        const std::string* value = node.getAttributes().find(test.name);
        if (test.op == AttributeOperator::Exists ? !value
                                                 : !matchesAttribute(value ? *value : std::string_view(), test))
            return false;
    }
    return std::all_of(compound.pseudoClasses.begin(), compound.pseudoClasses.end(),
                       [&](const std::string& text) { return matchesPseudoClass(node, text); });
}

}
