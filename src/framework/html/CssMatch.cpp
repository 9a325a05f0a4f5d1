/*
 * Decides whether a node satisfies one compound of a selector. compilePseudoClass turns a
 * pseudo-class text into a test; matchesCompound checks tag, id, classes and attributes first and
 * leaves the pseudo-classes, which may walk a whole subtree, for last. The arguments of :not, :is
 * and :has are compiled and matched through the same functions, so matching can recurse, and a
 * counter per thread bounds that recursion. Compounds without ready tests take a second path that
 * compiles each text on the spot.
 */
#include <algorithm>
#include <limits>

#include "framework/html/CssSelector.h"
#include "framework/html/HtmlLimits.h"
#include "framework/html/HtmlNode.h"
#include "framework/html/HtmlText.h"
#include "framework/html/HtmlTreeWalk.h"

namespace css {

namespace {

// Tag and class names are short: compared in place, with no library call.
bool sameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i] != b[i])
            return false;
    }
    return true;
}

bool isNodesMarker(std::string_view pseudoClass)
{
    // The same three spellings stand in the table of compilePseudoClass; text nodes match
    // differently on the two paths if the lists drift apart.
    return pseudoClass == "node-all" || pseudoClass == "all-node" || pseudoClass == "nodes";
}

bool isTrueOrOne(const HtmlNode& node, std::string_view attribute)
{
    const std::string value = node.getAttribute(attribute);
    return value == "true" || value == "1";
}

bool isDisabled(const HtmlNode& node)
{
    // The plain attribute counts by its presence, whatever its value; the aria one must say "true"
    // or "1".
    return node.hasAttribute("disabled") || isTrueOrOne(node, "aria-disabled");
}

bool isEmpty(const HtmlNode& node)
{
    // Only child elements and non-empty text count. Text made of blanks alone is not empty, so it
    // keeps the node from matching.
    return std::none_of(node.getChildren().begin(), node.getChildren().end(), [](const HtmlNodePtr& child) {
        return child->isElement() || (child->getType() == HtmlNodeType::Text && !child->getTextContent().empty());
    });
}

bool anyFocusedBelow(const HtmlNode& node)
{
    // The visitor returns false at a focused element, which stops the walk; the negation turns
    // that into a find.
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
    // A lone sign ends here as well, since it has already been stepped over.
    if (i == text.size() || !html::isAsciiDigit(text[i]))
        return false;
    int64_t magnitude = 0;
    for (; i < text.size() && html::isAsciiDigit(text[i]); ++i) {
        magnitude = magnitude * 10 + (text[i] - '0');
        // Checked after each digit, so the 64-bit magnitude cannot overflow however long the text
        // is. The extra 1 lets 2147483648 through for the sake of -2147483648.
        if (magnitude > int64_t{std::numeric_limits<int32_t>::max()} + 1)
            return false;
    }
    value = negative ? -magnitude : magnitude;
    // Refuses 2147483648 without a minus sign. The value has been written by then, so callers have
    // to go by the result.
    return value >= std::numeric_limits<int32_t>::min() && value <= std::numeric_limits<int32_t>::max();
}

// Bounds the recursion of selectors nested inside pseudo-class arguments, which
// a quoted parenthesis can hide from the depth check at compile time.
thread_local int t_nesting = 0;
// Holds one level for as long as it lives, so each way out of matchesSelectorList, an exception
// included, gives the level back.
struct NestingGuard
{
    NestingGuard() { ++t_nesting; }
    ~NestingGuard() { --t_nesting; }
    // The guard has already counted itself: MaxNesting levels pass and the next one is refused.
    bool tooDeep() const { return t_nesting > html::MaxNesting; }
};

std::vector<SelectorPtr> compiledList(std::string_view list)
{
    std::vector<SelectorPtr> selectors;
    for (const std::string& part : splitQueryList(list)) {
        // Leaving out empty selectors here is what lets anySubjectMatches take the first compound
        // without checking that there is one.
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
    // Without a usable selector nothing can match, so the subtree is not walked.
    if (selectors.empty())
        return false;
    return !html::walkSubtree(node, [&](const HtmlNode& n) {
        // Returning true keeps the walk going. The node itself is passed over because :has asks
        // about descendants only.
        if (&n == &node || !n.isElement())
            return true;
        return std::none_of(selectors.begin(), selectors.end(),
                            [&](const SelectorPtr& s) { return n.matchesSelector(*s, 0); });
    });
}

bool matchesSelectorList(const HtmlNode& node, PseudoKind kind, std::string_view argument)
{
    const NestingGuard nesting;
    // Comes before the kind is looked at, so past the limit :not gives false too.
    if (nesting.tooDeep())
        return false;
    // A list without usable selectors matches nothing, which makes :not true and :is false.
    if (kind == PseudoKind::Not)
        return !anySubjectMatches(node, argument);
    if (kind == PseudoKind::Is)
        return anySubjectMatches(node, argument);
    return anyDescendantMatches(node, argument);
}

bool matchesPseudo(const HtmlNode& node, const PseudoClassTest& test)
{
    const bool hasParent = node.parentNode() != nullptr;
    switch (test.kind) {
        case PseudoKind::Ignored:
        // Neither narrows the match of an element; the marker matters for text nodes, which
        // matchesCompound handles itself.
        case PseudoKind::NodesMarker: return true;
        case PseudoKind::Hover: return node.isHovered();
        case PseudoKind::Focus: return node.isFocused();
        case PseudoKind::Active: return node.isActive();
        case PseudoKind::FocusWithin: return anyFocusedBelow(node);
        case PseudoKind::Disabled: return isDisabled(node);
        case PseudoKind::Enabled: return !isDisabled(node);
        case PseudoKind::Checked: return isTrueOrOne(node, "aria-checked") || node.hasAttribute("checked");
        case PseudoKind::Root: return !hasParent;
        case PseudoKind::Scope: return queryScope() == &node;
        case PseudoKind::Empty: return isEmpty(node);
        // The first, last and only tests fail without a parent, while the formulas for :nth-child
        // and :nth-of-type treat such a node as standing at position 1.
        case PseudoKind::FirstChild: return hasParent && node.getElementPosition() == 1;
        case PseudoKind::LastChild: return hasParent && node.getElementPosition() == node.getElementSiblingCount();
        case PseudoKind::OnlyChild: return hasParent && node.getElementSiblingCount() == 1;
        case PseudoKind::FirstOfType: return hasParent && node.getTypePosition() == 1;
        case PseudoKind::LastOfType: return hasParent && node.getTypePosition() == node.getTypeSiblingCount();
        case PseudoKind::OnlyOfType: return hasParent && node.getTypeSiblingCount() == 1;
        case PseudoKind::NthChild: return test.nth.matches(hasParent ? node.getElementPosition() : 1);
        case PseudoKind::NthLastChild:
            // Counts from the end, starting at 1: position 4 of 5 siblings gives 5 - 4 + 1 = 2.
            return test.nth.matches(node.getElementSiblingCount() - node.getElementPosition() + 1);
        case PseudoKind::NthOfType: return test.nth.matches(hasParent ? node.getTypePosition() : 1);
        case PseudoKind::NthLastOfType:
            return test.nth.matches(node.getTypeSiblingCount() - node.getTypePosition() + 1);
        case PseudoKind::Not:
        case PseudoKind::Is:
        case PseudoKind::Has: return matchesSelectorList(node, test.kind, test.argument);
    }
    return true;
}

}

// Drops blanks and lowers case first, so "2N + 1" is read as "2n+1", with a = 2 and b = 1. A
// formula that does not read returns before the kind is set and so keeps the kind a new NthFormula
// starts with.
NthFormula readNthFormula(std::string_view formula)
{
    std::string text; // a formula is short: this stays in the string's own buffer
    for (const char c : formula) {
        if (!html::isSelectorSpace(c))
            text += html::toAsciiLower(c);
    }
    NthFormula nth;
    if (text == "odd") {
        nth.kind = NthFormula::Kind::Odd;
        return nth;
    }
    if (text == "even") {
        nth.kind = NthFormula::Kind::Even;
        return nth;
    }
    const size_t n = text.find('n');
    if (n == std::string::npos) {
        if (readInt32(text, nth.b))
            nth.kind = NthFormula::Kind::Step;
        return nth;
    }
    const std::string_view before = std::string_view(text).substr(0, n);
    const std::string_view after = std::string_view(text).substr(n + 1);
    // A bare sign or nothing before the n stands for 1 or -1. It needs its own cases because
    // readInt32 refuses text without a digit.
    if (before.empty() || before == "+")
        nth.a = 1;
    else if (before == "-")
        nth.a = -1;
    else if (!readInt32(before, nth.a))
        return nth;
    // The sign belongs to the number, so "+1" reads as 1. Nothing after the n is fine and leaves b
    // untouched.
    if (!after.empty() && !readInt32(after, nth.b))
        return nth;
    nth.kind = NthFormula::Kind::Step;
    return nth;
}

bool NthFormula::matches(int32_t position) const
{
    switch (kind) {
        case Kind::Never: return false;
        case Kind::Odd: return position % 2 == 1;
        case Kind::Even: return position % 2 == 0;
        case Kind::Step: break;
    }
    // Widened first, because subtracting a b near the 32-bit limits would overflow in 32 bits.
    const int64_t offset = int64_t{position} - b;
    // No step means one exact position; it also keeps zero out of the division below.
    if (a == 0)
        return offset == 0;
    // Looks for a whole k of at least 0 with a * k + b equal to the position. For 2n+1, position 5
    // has offset 4 and k = 2, a match. For -n+3, position 2 gives k = 1 and matches, while
    // position 5 gives k = -2 and does not.
    return offset % a == 0 && offset / a >= 0;
}

// Tries the plain names first, then a name with a parenthesised argument. Comparison is exact, so
// names must arrive in lower case; a text found in neither table returns the test as constructed.
PseudoClassTest compilePseudoClass(std::string_view text)
{
    static constexpr std::pair<std::string_view, PseudoKind> Plain[] = {
        {"node-all", PseudoKind::NodesMarker},
        {"all-node", PseudoKind::NodesMarker},
        {"nodes", PseudoKind::NodesMarker},
        {"hover", PseudoKind::Hover},
        {"focus", PseudoKind::Focus},
        {"focus-visible", PseudoKind::Focus},
        {"active", PseudoKind::Active},
        {"focus-within", PseudoKind::FocusWithin},
        {"disabled", PseudoKind::Disabled},
        {"enabled", PseudoKind::Enabled},
        {"checked", PseudoKind::Checked},
        {"root", PseudoKind::Root},
        {"scope", PseudoKind::Scope},
        {"empty", PseudoKind::Empty},
        {"first-child", PseudoKind::FirstChild},
        {"last-child", PseudoKind::LastChild},
        {"only-child", PseudoKind::OnlyChild},
        {"first-of-type", PseudoKind::FirstOfType},
        {"last-of-type", PseudoKind::LastOfType},
        {"only-of-type", PseudoKind::OnlyOfType},
    };
    // "where" shares the kind of "is": in CSS they differ in specificity only, which plays no part
    // in matching.
    static constexpr std::pair<std::string_view, PseudoKind> Functional[] = {
        {"nth-child", PseudoKind::NthChild},
        {"nth-last-child", PseudoKind::NthLastChild},
        {"nth-of-type", PseudoKind::NthOfType},
        {"nth-last-of-type", PseudoKind::NthLastOfType},
        {"not", PseudoKind::Not},
        {"is", PseudoKind::Is},
        {"where", PseudoKind::Is},
        {"has", PseudoKind::Has},
    };
    PseudoClassTest test;
    for (const auto& [name, kind] : Plain) {
        if (text == name) {
            test.kind = kind;
            return test;
        }
    }
    const size_t open = text.find('(');
    if (open == std::string_view::npos || !text.ends_with(')'))
        return test;
    const std::string_view name = text.substr(0, open);
    // Leaves out both parentheses: in "nth-child(2n)" the opening one is at 9 of 13 bytes, so 13 -
    // 9 - 2 = 2 bytes remain, "2n".
    const std::string_view argument = text.substr(open + 1, text.size() - open - 2);
    for (const auto& [functional, kind] : Functional) {
        if (name != functional)
            continue;
        test.kind = kind;
        // Selector lists stay text and are compiled when matched; formulas are read right here, so
        // matching an element only does arithmetic.
        if (kind == PseudoKind::Not || kind == PseudoKind::Is || kind == PseudoKind::Has)
            test.argument = argument;
        else
            test.nth = readNthFormula(argument);
        break;
    }
    return test;
}

bool matchesNth(int32_t position, std::string_view formula)
{
    return readNthFormula(formula).matches(position);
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
                // Compares whole words, so "tab" is not found in "table row". Empty words are
                // never compared, so an empty wanted value cannot match.
                if (i > start && value.substr(start, i - start) == wanted)
                    return true;
            }
            return false;
        }
        case AttributeOperator::Prefix: return value.starts_with(wanted);
        case AttributeOperator::Suffix: return value.ends_with(wanted);
        case AttributeOperator::Substring: return value.find(wanted) != std::string_view::npos;
        case AttributeOperator::DashMatch:
            // "en" accepts "en" and "en-US" but not "english". The size test keeps the index of
            // the following byte inside the value.
            return value == wanted ||
                (value.size() > wanted.size() && value.starts_with(wanted) && value[wanted.size()] == '-');
    }
    return false;
}

bool matchesPseudoClass(const HtmlNode& node, std::string_view text)
{
    return matchesPseudo(node, compilePseudoClass(text));
}

bool matchesCompound(const HtmlNode& node, const Compound& compound)
{
    // The two lists run in parallel, so equal sizes mean each text has its test. A compound
    // without pseudo-classes counts as compiled too.
    const bool compiled = compound.pseudoTests.size() == compound.pseudoClasses.size();
    if (node.getType() == HtmlNodeType::Text) {
        // A text node has no tag, id, class or attribute to compare, so only a bare or "*"
        // compound with a nodes marker selects it.
        return (compound.tag.empty() || compound.tag == "*") && compound.id.empty() && compound.classes.empty() &&
            compound.attributes.empty() &&
            (compiled ? std::any_of(compound.pseudoTests.begin(), compound.pseudoTests.end(),
                                    [](const PseudoClassTest& test) { return test.kind == PseudoKind::NodesMarker; })
                      : std::any_of(compound.pseudoClasses.begin(), compound.pseudoClasses.end(), isNodesMarker));
    }
    if (!node.isElement())
        return false;
    if (!compound.tag.empty() && !sameName(compound.tag, node.getTag()) && compound.tag != "*")
        return false;
    if (!compound.id.empty()) {
        const std::string* id = node.getAttributes().find("id");
        if (!id || *id != compound.id)
            return false;
    }
    const std::vector<std::string>& classes = node.getClasses();
    // Each wanted class must be among those of the node; their order makes no difference.
    for (const std::string& name : compound.classes) {
        if (std::none_of(classes.begin(), classes.end(), [&](const std::string& held) { return sameName(held, name); }))
            return false;
    }
    for (const AttributeTest& test : compound.attributes) {
        const std::string* value = node.getAttributes().find(test.name);
        // Exists looks only at whether the attribute was found, so one with an empty value passes.
        if (test.op == AttributeOperator::Exists ? !value
                                                 : !matchesAttribute(value ? *value : std::string_view(), test))
            return false;
    }
    if (compiled) {
        return std::all_of(compound.pseudoTests.begin(), compound.pseudoTests.end(),
                           [&](const PseudoClassTest& test) { return matchesPseudo(node, test); });
    }
    return std::all_of(compound.pseudoClasses.begin(), compound.pseudoClasses.end(),
                       [&](const std::string& text) { return matchesPseudoClass(node, text); });
}

}
