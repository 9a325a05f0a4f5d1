/*
 * Builds a tree of nodes from ZRML text, then replaces variable references with their values. For
 * each line, parseLine turns the indentation into a parent and parseNode splits the text into tag
 * and value, calling readBlock when the value is a block mark. These steps share currentDepth,
 * currentParent, previousNode and m_parents, the place reached in the tree, so lines must be
 * handled in order. The variable stage is static and works on a finished tree through a chain of
 * scopes.
 */
#include "framework/markup/ZRMLParser.h"

#include <algorithm>
#include <unordered_set>

#include <fmt/format.h>

#include "framework/core/Logger.h"
#include "framework/markup/ZRMLText.h"

using zrml::trimmed;

// The document must not be null, and text and scope must outlive the parse, which refers to both
// without copying them. m_parents starts with the document, the parent of lines at depth 0.
ZRMLParser::ZRMLParser(const ZRMLDocumentPtr& document, std::string_view text, bool inputGood,
                       const ZRMLVariableMap& scope)
    : m_document(document)
    , currentParent(document.get())
    , m_parents{document.get()}
    , m_inputGood(inputGood)
    , m_cursor(inputGood ? text : std::string_view())
    , m_scope(scope)
    , m_sourceName(document->m_sourceName)
    , m_arena(ZRMLArena::open(m_inputGood ? text.size() : 0))
{
}

void ZRMLParser::parse()
{
    if (!m_inputGood)
        throw ZRMLException(m_document, "cannot read from input stream");
    while (!m_cursor.atEnd())
        parseLine(readLine());
    // Without a definition or a reference there is nothing to resolve, and the
    // walk over the whole tree is spared.
    if (m_mayHoldVariables)
        resolveVariables(m_document, m_scope, m_document.get());
}

void ZRMLParser::fail(std::string_view message) const
{
    throw ZRMLException(m_document, message, currentLine);
}

std::string_view ZRMLParser::readLine()
{
    ++currentLine;
    return m_cursor.readLine();
}

int ZRMLParser::getLineDepth(std::string_view line, bool inBlock) const
{
    // A blank line counts as depth 0, so tabs or odd spaces in it raise no error.
    if (trimmed(line).empty())
        return 0;
    return getTextLineDepth(line, inBlock);
}

int ZRMLParser::getTextLineDepth(std::string_view line, bool inBlock) const
{
    size_t spaces = 0;
    while (spaces < line.size() && line[spaces] == ' ')
        ++spaces;
    // A document cannot hold enough spaces to overflow an int: each level costs two bytes.
    const int depth = static_cast<int>(spaces / 2);
    // Inside a block, a line deeper than the block's node is free text and skips these checks:
    // with currentDepth 0, five spaces give depth 2 and pass, while outside a block they fail.
    if (!(inBlock && depth > currentDepth)) {
        if (spaces < line.size() && line[spaces] == '\t')
            fail("indentation with tabs are not allowed");
        if (spaces % 2 != 0)
            fail("must indent every 2 spaces");
    }
    return depth;
}

void ZRMLParser::parseLine(std::string_view line)
{
    const std::string_view text = trimmed(line);
    if (text.empty())
        return;
    // Before the comment test: a comment line must be indented rightly too.
    const int depth = getTextLineDepth(line, false);
    if (text.starts_with("//") || text.starts_with('#'))
        return;

    // One level deeper, the node read last becomes the parent. For depth 2, resize keeps the
    // entries of depths 0 and 1, dropping those of an earlier branch, and push_back fills index 2.
    // If the first node line is indented, previousNode is still null and parseNode reports an
    // orphan.
    if (depth == currentDepth + 1) {
        if (depth > MaxDepth)
            fail(fmt::format("nodes nested deeper than {} levels are not allowed", MaxDepth));
        currentParent = previousNode;
        m_parents.resize(static_cast<size_t>(depth));
        m_parents.push_back(currentParent);
    } else if (depth < currentDepth) {
        currentParent = m_parents[static_cast<size_t>(depth)];
    } else if (depth > currentDepth + 1) {
        fail("invalid indentation depth, are you indenting correctly?");
    }
    // Set before parseNode, because readBlock measures the block against this node's depth.
    currentDepth = depth;
    parseNode(text);
}

namespace {

// A tag written between double quotes, as the writer does for tags the plain
// form cannot carry ('"127.0.0.1:7171": x'). Gives the end of the closing
// quote, or npos when the line does not start with a complete quoted tag
// followed by nothing or by a colon.
size_t findQuotedTagEnd(std::string_view text)
{
    if (!text.starts_with('"'))
        return std::string_view::npos;
    for (size_t i = 1; i < text.size(); ++i) {
        if (text[i] == '\\') {
            ++i;
        } else if (text[i] == '"') {
            const std::string_view rest = trimmed(text.substr(i + 1));
            // In '"a" b: c' other text follows the closing quote, so the caller splits the line at
            // its first colon instead.
            if (rest.empty() || rest.front() == ':')
                return i + 1;
            return std::string_view::npos;
        }
    }
    return std::string_view::npos;
}

}

void ZRMLParser::parseNode(std::string_view text)
{
    // Kept now, as readBlock moves currentLine past the block.
    const int nodeLine = currentLine;
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);

    const bool isUrl = zrml::isUrl(text);
    const bool urlTag = isUrl && text.ends_with(':');

    std::string_view tag;
    // Owns the text that tag views, so it must last until keepText has taken it; blockValue does
    // the same for value.
    std::string unquotedTag;
    std::string_view value;
    size_t colon = std::string_view::npos;
    if (urlTag) {
        tag = trimmed(text.substr(0, text.size() - 1));
    } else if (const size_t quoteEnd = findQuotedTagEnd(text); quoteEnd != std::string_view::npos) {
        // quoteEnd is one past the closing quote: for '"a:b": x' it is 5, and the 3 characters
        // from index 1 are the tag. Searching for the colon from there skips those inside the
        // quotes.
        unquotedTag = zrml::unescape(text.substr(1, quoteEnd - 2));
        tag = unquotedTag;
        colon = text.find(':', quoteEnd);
        if (colon != std::string_view::npos)
            value = trimmed(text.substr(colon + 1));
    } else {
        if (isUrl) {
            const size_t start = text.find("://") + 3;
            colon = text.find(": ", start);
            if (colon == std::string_view::npos)
                colon = text.find(":\t", start);
        } else {
            colon = text.find(':');
        }

        if (text.starts_with('-')) {
            value = trimmed(text.substr(1));
        } else if (colon == std::string_view::npos) {
            tag = trimmed(text);
        } else {
            tag = trimmed(text.substr(0, colon));
            value = trimmed(text.substr(colon + 1));
        }
    }

    std::string blockValue;
    // The block's text then passes through the same tests as a value on the line, so '[a,b]' below
    // '|-' also becomes a list.
    if (value == "|" || value == "|-" || value == "|+") {
        blockValue = readBlock(value);
        value = blockValue;
    }

    // A definition's tag starts with '&', a reference starts a value or a list item with '$'.
    if (isVariableTag(tag) || value.find('$') != std::string_view::npos)
        m_mayHoldVariables = true;

    auto node = ZRMLNode::createIn(*m_arena);
    keepText(node->m_tag, tag);
    // 'name:' is unique even with an empty value, while a bare 'name' is not.
    node->m_unique = urlTag || colon != std::string_view::npos; // a new node: no index knows it yet
    node->setSource(m_sourceName, nodeLine);

    if (value == "~") {
        node->setNull();
    } else if (value.starts_with('[') && value.ends_with(']') && value.size() >= 2) {
        std::string_view items = value.substr(1, value.size() - 2);
        while (true) {
            const size_t comma = items.find(',');
            const std::string_view item = items.substr(0, comma);
            // Empty pieces are dropped, so '[]' has no items and '[a,,b]' has two; a piece of
            // blanks alone still makes an item with an empty value.
            if (!item.empty()) {
                // As appendValue does, in the arena.
                auto itemNode = ZRMLNode::createIn(*m_arena);
                keepText(itemNode->m_value, trimmed(item));
                node->childListIn(*m_arena);
                node->addChild(std::move(itemNode));
            }
            if (comma == std::string_view::npos)
                break;
            items.remove_prefix(comma + 1);
        }
    } else {
        keepText(node->m_value, value);
    }

    if (!currentParent)
        fail(fmt::format("orphaned node detected (indentation error?): '{}'", node->tag()));

    // Every parent but the document was read here, from the arena.
    if (currentParent != m_document.get())
        currentParent->childListIn(*m_arena);
    // The tree holds the node from here on, as long as it is the previous one.
    previousNode = node.get();
    currentParent->addChild(std::move(node));
}

void ZRMLParser::keepText(CompactText& target, std::string_view text)
{
    // Borrowing a short text copies it inline, without the temporary an assignment makes.
    if (CompactText::fitsInline(text.size()))
        target.borrow(text);
    else
        target.borrow({m_arena->copyText(text), text.size()});
}

// Collects lines until one that is neither blank nor deeper than the current node. With
// currentDepth 1 cut is 4, so a line with 6 leading spaces keeps 2 of them.
std::string ZRMLParser::readBlock(std::string_view mark)
{
    const size_t cut = 2 * (static_cast<size_t>(currentDepth) + 1);
    std::string text;
    do {
        // Remembered so that the first line after the block can be put back, with its line number,
        // and read as a node.
        const ZRMLLineCursor::Position position = m_cursor.position();
        const std::string_view line = readLine();
        const int depth = getLineDepth(line, true);
        if (depth > currentDepth) {
            // depth > currentDepth guarantees at least cut leading spaces.
            text += line.substr(cut);
            text += '\n';
        } else if (trimmed(line).empty()) {
            text += '\n';
        } else {
            m_cursor.restore(position);
            --currentLine;
            break;
        }
    } while (!m_cursor.atEnd());

    // When 'a' is followed by two line breaks, '|+' keeps both, '|' keeps one and '|-' none.
    if (mark != "|+") {
        while (!text.empty() && text.back() == '\n')
            text.pop_back();
        if (mark == "|")
            text += '\n';
    }
    return text;
}

const std::string* ZRMLParser::Scope::find(const std::string& name) const
{
    for (const Scope* scope = this; scope; scope = scope->m_outer) {
        if (const auto it = scope->m_own.find(name); it != scope->m_own.end())
            return &it->second;
        if (scope->m_outermost) {
            if (const auto it = scope->m_outermost->find(name); it != scope->m_outermost->end())
                return &it->second;
        }
    }
    return nullptr;
}

void ZRMLParser::resolveVariables(const ZRMLNodePtr& node, const ZRMLVariableMap& scope, ZRMLDocument* document)
{
    resolveScope(node, Scope(scope), document);
}

// Works in two passes, definitions first, so that a value may refer to a variable defined by a
// later sibling. Subtrees are entered from the second pass and thus see all definitions of this
// block.
void ZRMLParser::resolveScope(const ZRMLNodePtr& node, const Scope& outerScope, ZRMLDocument* document)
{
    if (!node)
        return;
    // Made at the first definition only: most nodes define nothing.
    std::optional<Scope> localScope;
    const auto lookupScope = [&]() -> const Scope& { return localScope ? *localScope : outerScope; };
    const auto define = [&](const std::string& name, const std::string& value) {
        // This constructor links to outerScope instead of copying its variables, so that scope
        // must stay alive; it belongs to a calling frame.
        if (!localScope)
            localScope.emplace(outerScope);
        localScope->define(name, value);
    };

    // Resolving changes values and flags, never the lists of children.
    const ZRMLNodeList& children = node->children();

    for (const ZRMLNodePtr& child : children) {
        const std::string_view tag = child->m_tag;
        if (child->m_null || !isVariableTag(tag))
            continue;
        const std::string name = variableName(tag);
        child->setUnique();
        if (name.empty()) {
            g_logger.error("Malformed ZRML variable: {}", tag);
            continue;
        }
        std::string value = normalizeValue(child->m_value);
        // Resolved before the name is defined, so '&a: $a' in an inner block takes the value of
        // the outer a.
        Resolution resolution = resolveReference(value, lookupScope());
        // The reference text is kept and does not become a global. With '&a: $b' above '&b: 1' and
        // no outer b, a is stored as '$b', and lookupVariable follows it to 1 when the second pass
        // meets '$a'.
        if (resolution.kind == Reference::Unresolved) {
            define(name, value);
            continue;
        }
        if (resolution.kind == Reference::Resolved)
            value = std::move(resolution.value);
        define(name, value);
        // The recursion below passes null, so definitions deeper down stay local to their block.
        if (document) {
            if (document->getGlobalVariables().contains(name))
                g_logger.warning("Overriding global ZRML variable: {}", name);
            document->setGlobalVariable(name, value);
        }
    }

    for (const ZRMLNodePtr& child : children) {
        if (child->m_null)
            continue;
        if (!isVariableTag(child->m_tag)) {
            // Tested with its quotes on, so '"$a"' stays plain text. An unresolved reference is
            // left as written.
            Resolution resolution = resolveReference(child->m_value, lookupScope());
            if (resolution.kind == Reference::Resolved) {
                child->m_value = normalizeValue(resolution.value);
                ZRMLNode::edited();
            }
        }
        if (!child->children().empty())
            resolveScope(child, lookupScope(), nullptr);
    }
}

// The tag must start with '&', since substr(1) throws on an empty one.
std::string ZRMLParser::variableName(std::string_view tag)
{
    return std::string(trimmed(tag.substr(1)));
}

// Takes off one matching pair and undoes no escapes; the size test keeps a lone quote from
// counting as a pair.
std::string_view ZRMLParser::stripQuotes(std::string_view value)
{
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

std::string ZRMLParser::normalizeValue(std::string_view value)
{
    return std::string(stripQuotes(trimmed(value)));
}

// The whole value has to be the reference: 'x$a' is None, and '$a b' asks for a variable named 'a
// b'. '$&a' means the same as '$a'.
ZRMLParser::Resolution ZRMLParser::resolveReference(std::string_view value, const Scope& scope)
{
    value = trimmed(value);
    if (!value.starts_with('$'))
        return {};
    std::string_view name = value.substr(1);
    if (name.starts_with('&'))
        name.remove_prefix(1);
    const std::string key(trimmed(name));
    if (key.empty())
        return {};
    if (!scope.find(key)) {
        g_logger.error("Undefined ZRML variable: {}", key);
        return {Reference::Unresolved, {}};
    }
    std::optional<std::string> result = lookupVariable(key, scope);
    if (!result)
        return {Reference::Unresolved, {}};
    return {Reference::Resolved, std::move(*result)};
}

// Each lookup starts at the same scope, so an inner definition can take effect in the middle of an
// outer chain. With a as '$b' and b as '$a', visited holds both when a comes up again, and the
// search gives up.
std::optional<std::string> ZRMLParser::lookupVariable(std::string name, const Scope& scope)
{
    // A chain of references is followed in a loop: definitions that failed to
    // resolve keep their reference text, so a document can make one as long as
    // it has lines.
    std::unordered_set<std::string> visited;
    while (true) {
        if (name.empty()) {
            g_logger.error("Undefined ZRML variable: {}", name);
            return std::nullopt;
        }
        if (visited.contains(name)) {
            g_logger.error("Circular ZRML variable reference: {}", name);
            return std::nullopt;
        }
        const std::string* defined = scope.find(name);
        if (!defined) {
            g_logger.error("Undefined ZRML variable: {}", name);
            return std::nullopt;
        }
        std::string value = normalizeValue(*defined);
        if (!value.starts_with('$'))
            return value;
        // name can be moved away because it is set again below; value must last until then, as
        // next views it.
        visited.insert(std::move(name));
        std::string_view next = std::string_view(value).substr(1);
        if (next.starts_with('&'))
            next.remove_prefix(1);
        name = std::string(trimmed(next));
    }
}
