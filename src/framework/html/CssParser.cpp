/*
 * Turns style sheet text into ordered rules. parse removes comments and splits the text into
 * blocks, and addRules goes through them, descending into the bodies of at-rules. For ordinary
 * blocks buildRule runs two passes over each selector: collectStates gathers states such as hover,
 * and structuralSelector keeps what depends on the document's structure. Both passes rest on
 * scanSelector and share one Nesting, whose mark discards a selector nested too deeply. Group,
 * list and value scans step over quoted texts, so delimiters inside quotes do not end them.
 */
#include "framework/html/CssParser.h"

#include <algorithm>
#include <array>

#include "framework/core/ByteReader.h"
#include "framework/core/Logger.h"
#include "framework/html/CssSelector.h"
#include "framework/html/HtmlLimits.h"
#include "framework/html/HtmlText.h"

namespace css {

namespace {

using html::isControlOrSpace;
using stdext::ByteReader;

std::string_view trimmedCss(std::string_view text)
{
    return html::trimmed(text, isControlOrSpace);
}

char peek(const ByteReader& reader)
{
    return static_cast<char>(reader.peekU8());
}

// collectStates turns these into conditions, while the structural names below stay in the
// selector. A plain name in neither group is dropped by both passes, and the selector applies as
// if it were not there.
constexpr std::array<std::string_view, 10> StateNames{"hover",   "focus",    "active",  "focus-visible", "focus-within",
                                                      "checked", "disabled", "enabled", "pressed",       "dragging"};
constexpr std::array<std::string_view, 9> PlainStructural{"first-child",  "last-child",    "only-child",
                                                          "only-of-type", "first-of-type", "last-of-type",
                                                          "empty",        "root",          "scope"};
constexpr std::array<std::string_view, 4> NthNames{"nth-child", "nth-last-child", "nth-of-type", "nth-last-of-type"};

bool isStateName(std::string_view name)
{
    return std::find(StateNames.begin(), StateNames.end(), name) != StateNames.end();
}

bool isNthName(std::string_view name)
{
    return std::any_of(NthNames.begin(), NthNames.end(), [&](std::string_view nth) { return name.starts_with(nth); });
}

bool takesSelectorList(std::string_view name)
{
    return name == "not" || name == "is" || name == "has" || name == "where";
}

// At a quote: the quoted text with its quotes; a backslash keeps the byte after it.
std::string_view readQuoted(ByteReader& reader)
{
    const std::string_view rest = html::unread(reader);
    const char quote = rest.front();
    size_t i = 1;
    // Stepping two bytes over a backslash keeps an escaped quote from ending the text. It can also
    // step past the end, which the minimum below makes good.
    while (i < rest.size() && rest[i] != quote)
        i += rest[i] == '\\' ? 2 : 1;
    return reader.readView(std::min(i + 1, rest.size()));
}

// Steps over the next byte and returns it, or over a whole quoted text and
// returns 0.
char stepOutsideQuotes(ByteReader& reader)
{
    const char c = peek(reader);
    if (c == '"' || c == '\'') {
        readQuoted(reader);
        // Zero equals none of the delimiters callers look for, so quoted text can neither open,
        // close nor separate anything.
        return 0;
    }
    reader.skip(1);
    return c;
}

// The open parentheses, brackets and braces of a scan, each counted on its own;
// a stray closing one counts nothing.
struct Depths
{
    int parentheses = 0;
    int brackets = 0;
    int braces = 0;

    void count(char c)
    {
        switch (c) {
            case '(': ++parentheses; break;
            // The comparison yields 1 or 0, so the count never drops below zero and a stray close
            // cannot hide a later separator.
            case ')': parentheses -= parentheses > 0; break;
            case '[': ++brackets; break;
            case ']': brackets -= brackets > 0; break;
            case '{': ++braces; break;
            case '}': braces -= braces > 0; break;
            default: break;
        }
    }
    bool atTop() const { return parentheses == 0 && brackets == 0 && braces == 0; }
};

// At an opening bracket, parenthesis or brace: moves past the matching close,
// quoted texts skipped and nested groups counted, or to the end of the text
// when the group never closes. True when it closed.
bool skipGroup(ByteReader& reader, char open, char close)
{
    // The first step reads the opening byte itself and raises this to 1. Over "(a(b)c)" it runs 1,
    // 2, 1, 0 and stops at the last byte.
    int depth = 0;
    while (!reader.atEnd()) {
        const char c = stepOutsideQuotes(reader);
        if (c == open)
            ++depth;
        else if (c == close && --depth == 0)
            return true;
    }
    return false;
}

// At an opening bracket, parenthesis or brace: the text inside the group.
std::string_view readGroupContent(ByteReader& reader, char open, char close)
{
    const size_t start = reader.position() + 1;
    const bool closed = skipGroup(reader, open, close);
    // After a closed group the reader stands one past the closing byte, which is left out. An
    // unclosed group yields everything to the end.
    return html::between(reader, start, reader.position() - (closed ? 1 : 0));
}

// At a colon (not a double one): the lower-case name and, when a parenthesis
// follows, its argument.
struct PseudoClass
{
    std::string name;
    bool hasArgument = false;
    // A view into the scanned text, so it must not outlive that text.
    std::string_view argument;
};

PseudoClass readPseudoClass(ByteReader& reader)
{
    reader.skip(1);
    PseudoClass pseudo;
    // Only the name is lowered; the argument keeps its case, since it may hold class names or
    // quoted values.
    pseudo.name = html::toAsciiLower(html::readWhile(reader, html::isIdentifierChar));
    if (!reader.atEnd() && peek(reader) == '(') {
        pseudo.hasArgument = true;
        pseudo.argument = readGroupContent(reader, '(', ')');
    }
    return pseudo;
}

// Selectors nested in pseudo-class arguments deeper than the limit mark the
// whole selector as too deep.
struct Nesting
{
    int depth = 0;
    // Stays set once raised, so buildRule can look at it after both passes; each selector there
    // starts with a fresh Nesting.
    bool tooDeep = false;
};

// Walks a selector piece by piece: quoted texts and bracket groups whole, other
// bytes one at a time, each pseudo-class with its argument; the two colons of a
// pseudo-element are dropped and its name reads as plain bytes.
template<typename Verbatim, typename OnPseudoClass>
void scanSelector(std::string_view selector, Verbatim&& verbatim, OnPseudoClass&& onPseudoClass)
{
    ByteReader reader(selector);
    while (!reader.atEnd()) {
        const std::string_view rest = html::unread(reader);
        const size_t start = reader.position();
        // Must come before the single colon, or the first colon of "::before" would be read as a
        // pseudo-class with an empty name.
        if (rest.starts_with("::")) {
            reader.skip(2);
            continue;
        }
        if (rest.front() == ':') {
            onPseudoClass(readPseudoClass(reader));
            continue;
        }
        // Taken whole, so the colon in [href="a:b"] does not start a pseudo-class.
        if (rest.front() == '"' || rest.front() == '\'')
            readQuoted(reader);
        else if (rest.front() == '[')
            skipGroup(reader, '[', ']');
        else
            reader.skip(1);
        verbatim(html::between(reader, start, reader.position()));
    }
}

// Visits each selector of a pseudo-class's argument list one level deeper; past
// the limit the selector is marked too deep and nothing is visited.
template<typename Visit>
void forEachNested(const PseudoClass& pseudo, Nesting& nesting, Visit&& visit)
{
    if (nesting.depth >= html::MaxNesting) {
        nesting.tooDeep = true;
        return;
    }
    ++nesting.depth;
    for (const std::string& part : detail::splitSelectorList(pseudo.argument))
        visit(part);
    // Given back after the list: the limit bounds how deep selectors nest, not how many there are.
    --nesting.depth;
}

bool isStructural(const PseudoClass& pseudo)
{
    return isNthName(pseudo.name) ||
        std::find(PlainStructural.begin(), PlainStructural.end(), pseudo.name) != PlainStructural.end();
}

// Rebuilds the selector without its states: "a:hover:first-child" becomes "a:first-child".
// Arguments that are selector lists are reduced the same way by recursion.
std::string structuralSelector(std::string_view selector, Nesting& nesting)
{
    std::string out;
    scanSelector(
        selector, [&](std::string_view text) { out += text; },
        [&](const PseudoClass& pseudo) {
            if (pseudo.hasArgument && takesSelectorList(pseudo.name)) {
                std::string joined;
                forEachNested(pseudo, nesting, [&](const std::string& part) {
                    const std::string reduced(trimmedCss(structuralSelector(part, nesting)));
                    // A part made only of states reduces to "*". Keeping it would turn
                    // ":not(:hover)" into ":not(*)", which matches nothing, although the state is
                    // already held as a condition.
                    if (reduced.empty() || reduced == "*")
                        return;
                    if (!joined.empty())
                        joined += ',';
                    joined += reduced;
                });
                if (!joined.empty())
                    out += ":" + pseudo.name + "(" + joined + ")";
            } else if (pseudo.hasArgument && isNthName(pseudo.name)) {
                out += ":" + pseudo.name + "(" + std::string(pseudo.argument) + ")";
            } else if (!pseudo.hasArgument && isStructural(pseudo)) {
                out += ":" + pseudo.name;
            }
        });
    std::string result(trimmedCss(out));
    // A selector such as ":hover" leaves nothing behind; "*" lets it still select any element,
    // with the state as its condition.
    return result.empty() ? "*" : result;
}

// Ignores all but pseudo-classes and passes the negation on to nested selectors:
// "a:hover:not(:disabled)" gives hover as it is and disabled negated.
void collectStates(std::string_view selector, std::vector<StateCondition>& conditions, bool negated, Nesting& nesting)
{
    scanSelector(
        selector, [](std::string_view) {},
        [&](const PseudoClass& pseudo) {
            if (pseudo.hasArgument && takesSelectorList(pseudo.name)) {
                forEachNested(pseudo, nesting, [&](const std::string& part) {
                    collectStates(part, conditions, negated || pseudo.name == "not", nesting);
                });
            } else if (isStateName(pseudo.name)) {
                conditions.push_back({pseudo.name, negated});
            }
        });
}

// Builds the rule of one ordinary block; false when no selector of its list is usable.
bool buildRule(const detail::RawBlock& block, uint32_t order, Rule& rule)
{
    for (const std::string& selector : detail::splitSelectorList(block.selector)) {
        // Tested before the recursive passes. Here and after them only this selector is skipped;
        // the others of the list keep the rule alive.
        if (detail::parenthesesDepth(selector) > html::MaxNesting)
            continue;
        Nesting nesting;
        std::vector<StateCondition> states;
        collectStates(selector, states, false, nesting);
        std::string structural = structuralSelector(selector, nesting);
        if (nesting.tooDeep)
            continue;
        // selectors and states grow together, so the same index in both belongs to one selector.
        rule.selectors.push_back(std::move(structural));
        rule.states.push_back(std::move(states));
    }
    if (rule.selectors.empty())
        return false;
    rule.declarations = detail::parseDeclarations(block.body);
    rule.order = order;
    return true;
}

void addRules(const std::vector<detail::RawBlock>& blocks, int level, uint32_t& counter, StyleSheet& sheet)
{
    for (const detail::RawBlock& block : blocks) {
        if (block.isAtRule) {
            // The at-rule's condition is not evaluated: its rules apply as if it were absent.
            if (level < html::MaxNesting)
                addRules(detail::splitBlocks(block.body), level + 1, counter, sheet);
            continue;
        }
        Rule rule;
        if (buildRule(block, counter, rule)) {
            // Rises only for a rule that is kept and is shared by all levels through the
            // reference, so order follows the document across at-rules.
            ++counter;
            sheet.rules.push_back(std::move(rule));
        }
    }
}

}

StyleSheet parse(std::string_view text)
{
    StyleSheet sheet;
    // Refused before anything is copied or scanned; the caller gets an empty sheet.
    if (text.size() > html::MaxTextSize) {
        g_logger.error("style sheet of {} bytes refused: the limit is {} bytes", text.size(), html::MaxTextSize);
        return sheet;
    }
    const std::string stripped = detail::stripComments(text);
    uint32_t counter = 0;
    addRules(detail::splitBlocks(stripped), 0, counter, sheet);
    return sheet;
}

std::string detail::stripComments(std::string_view text)
{
    std::string out;
    // The result is never longer than the input, so one allocation is enough.
    out.reserve(text.size());
    size_t position = 0;
    while (position < text.size()) {
        const size_t open = text.find("/*", position);
        if (open == std::string_view::npos) {
            out.append(text.substr(position));
            break;
        }
        out.append(text.substr(position, open - position));
        const size_t close = text.find("*/", open + 2);
        // A comment that never closes swallows the rest of the text.
        if (close == std::string_view::npos)
            break;
        position = close + 2;
    }
    return out;
}

std::vector<detail::RawBlock> detail::splitBlocks(std::string_view text)
{
    std::vector<RawBlock> blocks;
    ByteReader reader(text);
    for (;;) {
        html::readWhile(reader, isControlOrSpace);
        if (reader.atEnd())
            break;
        const size_t start = reader.position();
        const bool atRule = peek(reader) == '@';
        // Only an at-rule may end at a semicolon, as "@import" does, so an ordinary selector is
        // searched for the brace alone.
        const size_t end = text.find_first_of(atRule ? ";{" : "{", start);
        if (end == std::string_view::npos)
            break; // an unterminated statement or text without a block
        if (text[end] == ';') {
            reader.seek(end + 1);
            continue; // statement at-rules have no effect
        }
        reader.seek(end);
        RawBlock block;
        block.isAtRule = atRule;
        if (atRule)
            block.atRule = trimmedCss(text.substr(start, end - start));
        else
            block.selector = text.substr(start, end - start);
        // Leaves the reader behind the closing brace, where the next block begins. Nested blocks
        // stay inside the body, and addRules splits them later.
        block.body = readGroupContent(reader, '{', '}');
        blocks.push_back(block);
    }
    return blocks;
}

std::vector<Declaration> detail::parseDeclarations(std::string_view body)
{
    std::vector<Declaration> declarations;
    ByteReader reader(body);
    for (;;) {
        html::readWhile(reader, isControlOrSpace);
        if (reader.atEnd())
            break;
        const std::string_view rawName =
            html::readWhile(reader, [](char c) { return c != ':' && c != ';' && c != '{' && c != '}'; });
        std::string name = html::toAsciiLower(trimmedCss(rawName));
        // Without a name and a colon the text up to the next semicolon is dropped: "color red;
        // width: 1px" keeps only width. The seek also guarantees progress when the name scan
        // stopped at a brace.
        if (name.empty() || reader.atEnd() || peek(reader) != ':') {
            const size_t semicolon = body.find(';', reader.position());
            reader.seek(semicolon == std::string_view::npos ? body.size() : semicolon + 1);
            continue;
        }
        reader.skip(1);
        const size_t start = reader.position();
        // Stands when no semicolon follows, so the last declaration needs none.
        size_t end = body.size();
        Depths depths;
        while (!reader.atEnd()) {
            const size_t at = reader.position();
            const char c = stepOutsideQuotes(reader);
            // A semicolon inside a group belongs to the value, as in "url(data:a;b)".
            if (c == ';' && depths.atTop()) {
                end = at;
                break;
            }
            depths.count(c);
        }
        Declaration declaration;
        std::string_view value = trimmedCss(body.substr(start, end - start));
        static constexpr std::string_view Important = "!important";
        // The size test comes first because the unsigned subtraction would wrap for a shorter
        // value.
        if (value.size() >= Important.size() &&
            html::equalsAsciiCaseless(value.substr(value.size() - Important.size()), Important)) {
            declaration.important = true;
            // The suffix holds just one exclamation mark, its first byte, so the last one in the
            // value is where to cut: "red !important" leaves "red".
            value = trimmedCss(value.substr(0, value.rfind('!')));
        }
        // Custom properties are stored without their dashes, "--gap" as "gap".
        if (name.starts_with("--"))
            name.erase(0, 2);
        declaration.property = std::move(name);
        declaration.value = value;
        declarations.push_back(std::move(declaration));
    }
    return declarations;
}

std::vector<std::string> detail::splitSelectorList(std::string_view text)
{
    std::vector<std::string> selectors;
    const auto add = [&](std::string_view selector) {
        // Items that are empty after trimming are dropped, so "a, ,b" gives two selectors.
        if (const std::string_view t = trimmedCss(selector); !t.empty())
            selectors.emplace_back(t);
    };
    ByteReader reader(text);
    size_t start = 0;
    Depths depths;
    while (!reader.atEnd()) {
        const size_t at = reader.position();
        const char c = stepOutsideQuotes(reader);
        // Only commas outside groups separate: ":is(a, b), c" gives ":is(a, b)" and "c".
        if (c == ',' && depths.atTop()) {
            add(text.substr(start, at - start));
            start = reader.position();
        } else {
            depths.count(c);
        }
    }
    // The last selector has no comma behind it and is added here; after a trailing comma the rest
    // is empty and add drops it.
    add(text.substr(start));
    return selectors;
}

std::string detail::structuralSelector(std::string_view selector)
{
    Nesting nesting;
    return css::structuralSelector(selector, nesting);
}

void detail::collectStates(std::string_view selector, std::vector<StateCondition>& conditions, bool negated)
{
    Nesting nesting;
    css::collectStates(selector, conditions, negated, nesting);
}

}
