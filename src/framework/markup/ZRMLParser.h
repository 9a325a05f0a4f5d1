#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <absl/container/flat_hash_map.h>

#include "framework/markup/ZRMLArena.h"
#include "framework/markup/ZRMLDocument.h"
#include "framework/markup/ZRMLLineCursor.h"

// Turns ZRML text into the tree of a document: one node per line, nested by
// indentation of two spaces a level, then resolves the document's variables.
// One parser serves one parse.
class ZRMLParser
{
public:
    // Reads the text where it lies; inputGood false stands for an input that
    // could not be read at all.
    ZRMLParser(const ZRMLDocumentPtr& document, std::string_view text, bool inputGood, const ZRMLVariableMap& scope);

    // Throws ZRMLException at the first malformed line.
    void parse();

    // The deepest level a node line may stand at. Reading, copying, merging,
    // writing and freeing a tree recurse once per level (and merging clones
    // the subtree at every level), so a document may not nest without bound.
    static constexpr int MaxDepth = 256;

    // Resolves the variables of the children of node with the given outer scope,
    // then of their subtrees. With a document given (when node is that
    // document), the node's definitions also become the document's globals.
    static void resolveVariables(const ZRMLNodePtr& node, const ZRMLVariableMap& scope, ZRMLDocument* document = nullptr);

private:
    // The variables a block sees: those it defines over those of the blocks
    // around it, which are shared, never copied. A block that defines nothing
    // uses the scope around it as it is; a lookup walks at most MaxDepth scopes.
    class Scope
    {
    public:
        explicit Scope(const ZRMLVariableMap& outermost) : m_outermost(&outermost) {}
        explicit Scope(const Scope& outer) : m_outer(&outer) {}
        const std::string* find(const std::string& name) const;
        void define(const std::string& name, std::string value) { m_own[name] = std::move(value); }

    private:
        const Scope* m_outer = nullptr;
        const ZRMLVariableMap* m_outermost = nullptr;
        ZRMLVariableMap m_own;
    };

    static void resolveScope(const ZRMLNodePtr& node, const Scope& outerScope, ZRMLDocument* document);

    enum class Reference { None, Unresolved, Resolved };
    struct Resolution
    {
        Reference kind = Reference::None;
        std::string value;
    };

    std::string_view readLine();
    int getLineDepth(std::string_view line, bool inBlock) const;
    // getLineDepth of a line known to hold more than white space.
    int getTextLineDepth(std::string_view line, bool inBlock) const;
    void parseLine(std::string_view line);
    void parseNode(std::string_view line);
    // Sets a text of a node drawn from this parse's arena, its bytes in the
    // arena too when they do not fit inline.
    void keepText(CompactText& target, std::string_view text);
    std::string readBlock(std::string_view mark);
    [[noreturn]] void fail(std::string_view message) const;

    static bool isVariableTag(std::string_view tag) { return tag.starts_with('&'); }
    static std::string variableName(std::string_view tag);
    static std::string normalizeValue(std::string_view value);
    static std::string_view stripQuotes(std::string_view value);
    static Resolution resolveReference(std::string_view value, const Scope& scope);
    static std::optional<std::string> lookupVariable(std::string name, const Scope& scope);

    int currentDepth = 0;
    int currentLine = 0;
    ZRMLDocumentPtr m_document;
    ZRMLNode* currentParent;
    ZRMLNode* previousNode = nullptr;
    // The parent of each node is the parent of the lines at its depth when it
    // was read: the parents of the current line, one per depth, stand in for a
    // map from every node to its parent. The tree holds them, and drops no node
    // that is still an ancestor of the current line.
    std::vector<ZRMLNode*> m_parents;
    bool m_inputGood;
    bool m_mayHoldVariables = false; // a line defined or referred to a variable
    ZRMLLineCursor m_cursor;
    const ZRMLVariableMap& m_scope;
    const std::string* m_sourceName; // the document's source, shared by its nodes
    // Every node read is drawn from it, and every child list but the document's.
    ZRMLOpenArena m_arena;
};
