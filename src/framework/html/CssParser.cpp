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

constexpr std::array<std::string_view, 10> StateNames{
    "hover", "focus", "active", "focus-visible", "focus-within", "checked", "disabled", "enabled", "pressed", "dragging"};
constexpr std::array<std::string_view, 9> PlainStructural{
    "first-child", "last-child", "only-child", "only-of-type", "first-of-type", "last-of-type", "empty", "root", "scope"};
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
    while (i < rest.size() && rest[i] != quote)
        i += rest[i] == '\\' ? 2 : 1;
    return reader.readView(std::min(i + 1, rest.size()));
}

// At an opening bracket or parenthesis: the group up to its matching close,
// quoted texts skipped, nested groups counted; the rest of the text when unclosed.
std::string_view readGroup(ByteReader& reader, char open, char close)
{
    const size_t start = reader.position();
    int depth = 0;
    while (!reader.atEnd()) {
        const char c = peek(reader);
        if (c == '"' || c == '\'') {
            readQuoted(reader);
            continue;
        }
        reader.skip(1);
        if (c == open)
            ++depth;
        else if (c == close && --depth == 0)
            break;
    }
    return html::between(reader, start, reader.position());
}

// The argument of a group read by readGroup, without its parentheses.
std::string_view groupContent(std::string_view group)
{
    group.remove_prefix(1);
    if (group.ends_with(')'))
        group.remove_suffix(1);
    return group;
}

// At a colon (not a double one): the lower-case name and, when a parenthesis
// follows, its argument.
struct PseudoClass
{
    std::string name;
    bool hasArgument = false;
    std::string_view argument;
};

PseudoClass readPseudoClass(ByteReader& reader)
{
    reader.skip(1);
    PseudoClass pseudo;
    pseudo.name = html::toAsciiLower(html::readWhile(reader, html::isIdentifierChar));
    if (!reader.atEnd() && peek(reader) == '(') {
        pseudo.hasArgument = true;
        pseudo.argument = groupContent(readGroup(reader, '(', ')'));
    }
    return pseudo;
}

// Selectors nested in pseudo-class arguments deeper than the limit mark the
// whole selector as too deep.
struct Nesting
{
    int depth = 0;
    bool tooDeep = false;
};

std::string structuralSelector(std::string_view selector, Nesting& nesting)
{
    std::string out;
    ByteReader reader(selector);
    while (!reader.atEnd()) {
        const std::string_view rest = html::unread(reader);
        const char c = rest.front();
        if (c == '"' || c == '\'') {
            out += readQuoted(reader);
        } else if (c == '[') {
            out += readGroup(reader, '[', ']');
        } else if (rest.starts_with("::")) {
            reader.skip(2); // the name after a pseudo-element stays as plain text
        } else if (c == ':') {
            const PseudoClass pseudo = readPseudoClass(reader);
            if (pseudo.hasArgument && takesSelectorList(pseudo.name)) {
                if (nesting.depth >= html::MaxNesting) {
                    nesting.tooDeep = true;
                    continue;
                }
                ++nesting.depth;
                std::string joined;
                for (const std::string& part : detail::splitSelectorList(pseudo.argument)) {
                    std::string reduced(trimmedCss(structuralSelector(part, nesting)));
                    if (reduced.empty() || reduced == "*")
                        continue;
                    if (!joined.empty())
                        joined += ',';
                    joined += reduced;
                }
                --nesting.depth;
                if (!joined.empty())
                    out += ":" + pseudo.name + "(" + joined + ")";
            } else if (pseudo.hasArgument && isNthName(pseudo.name)) {
                out += ":" + pseudo.name + "(" + std::string(pseudo.argument) + ")";
            } else if (!pseudo.hasArgument && (isNthName(pseudo.name) ||
                                               std::find(PlainStructural.begin(), PlainStructural.end(), pseudo.name) !=
                                                   PlainStructural.end())) {
                out += ":" + pseudo.name;
            }
        } else {
            out += c;
            reader.skip(1);
        }
    }
    std::string result(trimmedCss(out));
    return result.empty() ? "*" : result;
}

void collectStates(std::string_view selector, std::vector<StateCondition>& conditions, bool negated, Nesting& nesting)
{
    ByteReader reader(selector);
    while (!reader.atEnd()) {
        const std::string_view rest = html::unread(reader);
        const char c = rest.front();
        if (c == '"' || c == '\'') {
            readQuoted(reader);
        } else if (c == '[') {
            readGroup(reader, '[', ']');
        } else if (rest.starts_with("::")) {
            reader.skip(2);
            html::readWhile(reader, html::isIdentifierChar);
        } else if (c == ':') {
            const PseudoClass pseudo = readPseudoClass(reader);
            if (pseudo.hasArgument && takesSelectorList(pseudo.name)) {
                if (nesting.depth >= html::MaxNesting) {
                    nesting.tooDeep = true;
                    continue;
                }
                ++nesting.depth;
                for (const std::string& part : detail::splitSelectorList(pseudo.argument))
                    collectStates(part, conditions, negated || pseudo.name == "not", nesting);
                --nesting.depth;
            } else if (isStateName(pseudo.name)) {
                conditions.push_back({pseudo.name, negated});
            }
        } else {
            reader.skip(1);
        }
    }
}

// Builds the rule of one ordinary block; false when no selector of its list is usable.
bool buildRule(const detail::RawBlock& block, uint32_t order, Rule& rule)
{
    for (const std::string& selector : detail::splitSelectorList(block.selector)) {
        if (detail::parenthesesDepth(selector) > html::MaxNesting)
            continue;
        Nesting nesting;
        std::vector<StateCondition> states;
        collectStates(selector, states, false, nesting);
        std::string structural = structuralSelector(selector, nesting);
        if (nesting.tooDeep)
            continue;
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
            ++counter;
            sheet.rules.push_back(std::move(rule));
        }
    }
}

}

StyleSheet parse(std::string_view text)
{
    StyleSheet sheet;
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
        if (close == std::string_view::npos)
            break;
        position = close + 2;
    }
    return out;
}

namespace {

// After an opening brace: the body up to the brace that closes it (quoted texts
// skipped), then past that brace; the rest of the text when it never closes.
std::string_view readBody(ByteReader& reader)
{
    const size_t start = reader.position();
    int depth = 1;
    while (!reader.atEnd()) {
        const char c = peek(reader);
        if (c == '"' || c == '\'') {
            readQuoted(reader);
            continue;
        }
        reader.skip(1);
        if (c == '{') {
            ++depth;
        } else if (c == '}' && --depth == 0) {
            return html::between(reader, start, reader.position() - 1);
        }
    }
    return html::between(reader, start, reader.size());
}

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
        const size_t end = text.find_first_of(atRule ? ";{" : "{", start);
        if (end == std::string_view::npos)
            break; // an unterminated statement or text without a block
        reader.seek(end + 1);
        if (text[end] == ';')
            continue; // statement at-rules have no effect
        RawBlock block;
        block.isAtRule = atRule;
        if (atRule)
            block.atRule = trimmedCss(text.substr(start, end - start));
        else
            block.selector = text.substr(start, end - start);
        block.body = readBody(reader);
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
        if (name.empty() || reader.atEnd() || peek(reader) != ':') {
            const size_t semicolon = body.find(';', reader.position());
            reader.seek(semicolon == std::string_view::npos ? body.size() : semicolon + 1);
            continue;
        }
        reader.skip(1);
        const size_t start = reader.position();
        int parentheses = 0, brackets = 0, braces = 0;
        while (!reader.atEnd()) {
            const char c = peek(reader);
            if (c == '"' || c == '\'') {
                readQuoted(reader);
                continue;
            }
            if (c == ';' && parentheses == 0 && brackets == 0 && braces == 0)
                break;
            reader.skip(1);
            const auto count = [c](char open, char close, int& depth) {
                if (c == open)
                    ++depth;
                else if (c == close && depth > 0)
                    --depth;
            };
            count('(', ')', parentheses);
            count('[', ']', brackets);
            count('{', '}', braces);
        }
        Declaration declaration;
        std::string_view value = trimmedCss(body.substr(start, reader.position() - start));
        static constexpr std::string_view Important = "!important";
        if (value.size() >= Important.size() &&
            html::equalsAsciiCaseless(value.substr(value.size() - Important.size()), Important)) {
            declaration.important = true;
            value = trimmedCss(value.substr(0, value.rfind('!')));
        }
        if (name.starts_with("--"))
            name.erase(0, 2);
        declaration.property = std::move(name);
        declaration.value = value;
        declarations.push_back(std::move(declaration));
        if (!reader.atEnd())
            reader.skip(1);
    }
    return declarations;
}

std::vector<std::string> detail::splitSelectorList(std::string_view text)
{
    std::vector<std::string> selectors;
    const auto add = [&](std::string_view selector) {
        if (const std::string_view t = trimmedCss(selector); !t.empty())
            selectors.emplace_back(t);
    };
    ByteReader reader(text);
    size_t start = 0;
    int parentheses = 0, brackets = 0, braces = 0;
    while (!reader.atEnd()) {
        const char c = peek(reader);
        if (c == '"' || c == '\'') {
            readQuoted(reader);
            continue;
        }
        reader.skip(1);
        switch (c) {
        case '(': ++parentheses; break;
        case ')': parentheses -= parentheses > 0; break;
        case '[': ++brackets; break;
        case ']': brackets -= brackets > 0; break;
        case '{': ++braces; break;
        case '}': braces -= braces > 0; break;
        case ',':
            if (parentheses == 0 && brackets == 0 && braces == 0) {
                add(text.substr(start, reader.position() - 1 - start));
                start = reader.position();
            }
            break;
        default: break;
        }
    }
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
