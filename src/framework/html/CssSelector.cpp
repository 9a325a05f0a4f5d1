/*
 * Turns selector text into compounds that can be matched against nodes. compileSelector cuts one
 * complex selector at its combinators and hands each piece to parseCompound, which walks a byte
 * reader over the tag, classes, ids, attribute tests and pseudo-classes. Unusable bytes are
 * skipped rather than reported. getCompiledSelector keeps the results in a shared cache keyed by
 * the exact text, so two spellings of one selector are compiled separately. The query scope at the
 * end is per-thread state that a QueryScope object sets and puts back.
 */
#include "framework/html/CssSelector.h"

#include <algorithm>
#include <functional>
#include <unordered_map>

#include "framework/html/HtmlLimits.h"
#include "framework/html/HtmlText.h"

namespace css {

namespace {

using html::isSelectorSpace;

constexpr bool isOperatorChar(char c)
{
    return c == '=' || c == '~' || c == '^' || c == '$' || c == '*' || c == '|';
}

AttributeOperator operatorFor(char c)
{
    switch (c) {
        case '~': return AttributeOperator::Includes;
        case '^': return AttributeOperator::Prefix;
        case '$': return AttributeOperator::Suffix;
        case '*': return AttributeOperator::Substring;
        case '|': return AttributeOperator::DashMatch;
        default: return AttributeOperator::Exists; // "==" is no operator
    }
}

char peek(const stdext::ByteReader& reader)
{
    return static_cast<char>(reader.peekU8());
}

// Moves the cursor past the next occurrence of the byte, or to the end.
void skipPast(stdext::ByteReader& reader, char c)
{
    const size_t at = html::findFrom(reader, std::string_view(&c, 1));
    reader.seek(at < reader.size() ? at + 1 : at);
}

// After "[": the name, an optional operator and the value; ends after the next "]".
AttributeTest readAttributeTest(stdext::ByteReader& reader)
{
    AttributeTest test;
    html::readWhile(reader, isSelectorSpace);
    test.name = html::toAsciiLower(
        html::readWhile(reader, [](char c) { return !isSelectorSpace(c) && c != ']' && !isOperatorChar(c); }));
    // For "~=" the first byte picks the operator once "=" follows, giving Includes. A lone "="
    // gives Equals, and any other lone operator byte is consumed and leaves the default, Exists.
    html::readWhile(reader, isSelectorSpace);
    if (!reader.atEnd() && isOperatorChar(peek(reader))) {
        const char first = static_cast<char>(reader.readU8());
        if (!reader.atEnd() && peek(reader) == '=') {
            reader.skip(1);
            test.op = operatorFor(first);
        } else if (first == '=') {
            test.op = AttributeOperator::Equals;
        }
    }
    html::readWhile(reader, isSelectorSpace);
    if (!reader.atEnd() && (peek(reader) == '"' || peek(reader) == '\'')) {
        const char quote = static_cast<char>(reader.readU8());
        test.value = html::readWhile(reader, [quote](char c) { return c != quote; });
        if (!reader.atEnd())
            reader.skip(1);
    } else {
        // An unquoted value runs up to "]", so the blanks before the bracket have to be trimmed; a
        // quoted value keeps its blanks.
        test.value = html::trimmed(html::readWhile(reader, [](char c) { return c != ']'; }), isSelectorSpace);
    }
    // Whatever stands between the value and "]" is dropped, so the caller resumes right after the
    // bracket.
    skipPast(reader, ']');
    return test;
}

// After ":": the name and, when a parenthesis follows, the argument up to its
// matching parenthesis (quoted strings skipped); returns the whole text.
std::string_view readPseudoClass(stdext::ByteReader& reader, std::string_view text)
{
    const size_t start = reader.position();
    html::readWhile(reader, html::isIdentifierChar);
    if (!reader.atEnd() && peek(reader) == '(') {
        // The opening parenthesis is still unread, so the loop's first byte raises the depth to 1.
        // In "not(a:is(b)) c" the depth goes 1, 2, 1, 0 and reading stops before " c".
        int depth = 0;
        while (!reader.atEnd()) {
            const char c = static_cast<char>(reader.readU8());
            if (c == '"' || c == '\'') {
                skipPast(reader, c);
            } else if (c == '(') {
                ++depth;
            } else if (c == ')' && --depth == 0) {
                break;
            }
        }
    }
    // Reader positions serve as offsets into the text, so the reader must have been made over this
    // same text.
    return text.substr(start, reader.position() - start);
}

}

// "a,,b" gives "a" and "b", and ":is(a,b),c" gives ":is(a,b)" and "c". An unmatched closing
// bracket leaves the depth at 0, so later commas still split.
std::vector<std::string> splitQueryList(std::string_view text)
{
    std::vector<std::string> parts;
    int depth = 0;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '(' || c == '[') {
            ++depth;
        } else if ((c == ')' || c == ']') && depth > 0) {
            --depth;
        } else if (c == ',' && depth == 0) {
            if (i > start)
                parts.emplace_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    if (text.size() > start)
        parts.emplace_back(text.substr(start));
    return parts;
}

Compound parseCompound(std::string_view text)
{
    Compound compound;
    stdext::ByteReader reader(text);
    // A tag name can only stand first. "*" leaves the tag empty, the same as a compound written
    // without one.
    if (!reader.atEnd()) {
        if (peek(reader) == '*')
            reader.skip(1);
        else if (html::isAsciiLetter(peek(reader)))
            compound.tag = html::toAsciiLower(html::readWhile(reader, html::isIdentifierChar));
    }
    // Each turn consumes at least one byte, so the loop ends on any input.
    while (!reader.atEnd()) {
        switch (static_cast<char>(reader.readU8())) {
            case '.':
                if (const std::string_view name = html::readWhile(reader, html::isIdentifierChar); !name.empty())
                    compound.classes.emplace_back(name);
                break;
            // A later id replaces an earlier one, while classes add up.
            case '#': compound.id = html::readWhile(reader, html::isIdentifierChar); break;
            case '[': compound.attributes.push_back(readAttributeTest(reader)); break;
            case ':': {
                const std::string_view pseudoClass = readPseudoClass(reader, text);
                compound.pseudoClasses.emplace_back(pseudoClass);
                // Pushed together with the text above, so both lists stay parallel by index.
                compound.pseudoTests.push_back(compilePseudoClass(pseudoClass));
                break;
            }
            default: break;
        }
    }
    return compound;
}

Selector compileSelector(std::string_view text)
{
    if (detail::parenthesesDepth(text) > html::MaxNesting)
        return {};

    // Compound texts and combinators in written order; a compound carries the
    // combinator written before it.
    std::vector<std::pair<std::string_view, char>> parts;
    char pending = ' ';
    int depth = 0;
    size_t start = 0;
    // An empty token leaves the pending combinator alone. In "a > b" the blank ends "a", ">"
    // becomes pending, the next blank ends nothing, and "b" is stored with ">". Storing a token
    // resets it to the descendant blank.
    const auto endToken = [&](size_t end) {
        if (end > start) {
            parts.emplace_back(text.substr(start, end - start), pending);
            pending = ' ';
        }
    };
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Only depth 0 splits, so ":not(a > b)" and "[x~=y]" stay whole.
        if (depth == 0 && (isSelectorSpace(c) || c == '>' || c == '+' || c == '~')) {
            endToken(i);
            if (!isSelectorSpace(c))
                pending = c;
            start = i + 1;
        } else if (c == '(' || c == '[') {
            ++depth;
        } else if ((c == ')' || c == ']') && depth > 0) {
            --depth;
        }
    }
    endToken(text.size());

    Selector selector;
    selector.compounds.reserve(parts.size());
    // Walked backwards to put the subject first: "ul > li a" becomes "a" (Descendant), "li"
    // (Child), "ul" (Descendant). Each relation thus leads to the compound after it in the list.
    for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
        Compound compound = parseCompound(it->first);
        switch (it->second) {
            case '>': compound.relation = Relation::Child; break;
            case '+': compound.relation = Relation::Adjacent; break;
            case '~': compound.relation = Relation::Sibling; break;
            default: compound.relation = Relation::Descendant; break;
        }
        selector.compounds.push_back(std::move(compound));
    }
    return selector;
}

SelectorPtr getCompiledSelector(std::string_view text)
{
    struct TextHash
    {
        using is_transparent = void;
        // Hashing a view, with the transparent equality, lets a hit be found without building a
        // string.
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    // Scripts build selectors from ids and names, so the distinct texts have no
    // end: the cache starts over when full. Selectors in use are shared and
    // outlive the clearing.
    static std::unordered_map<std::string, SelectorPtr, TextHash, std::equal_to<>> cache;
    if (const auto it = cache.find(text); it != cache.end())
        return it->second;
    if (cache.size() >= html::MaxCachedSelectors)
        cache.clear();
    // Empty selectors are cached too, so a text nested too deeply is not scanned again while its
    // entry lasts.
    auto selector = std::make_shared<const Selector>(compileSelector(text));
    cache.emplace(std::string(text), selector);
    return selector;
}

// "a(b(c))" gives 2. Unclosed parentheses count, as do those inside quotes, and an unmatched ")"
// is ignored.
int detail::parenthesesDepth(std::string_view text)
{
    int depth = 0;
    int deepest = 0;
    for (const char c : text) {
        if (c == '(')
            deepest = std::max(deepest, ++depth);
        else if (c == ')' && depth > 0)
            --depth;
    }
    return deepest;
}

namespace {
thread_local const HtmlNode* t_queryScope = nullptr;
}

const HtmlNode* queryScope()
{
    return t_queryScope;
}

// The old scope is saved before the body overwrites it, so a query started within another can
// restore the outer one.
QueryScope::QueryScope(const HtmlNode* scope) : m_previous(t_queryScope)
{
    t_queryScope = scope;
}

// Scopes must end in the reverse order of their creation, on the thread that made them; otherwise
// a stale node would be put back.
QueryScope::~QueryScope()
{
    t_queryScope = m_previous;
}

}
