#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "framework/core/stdext/Cast.h"
#include "framework/core/stdext/Demangle.h"
#include "framework/markup/CompactText.h"
#include "framework/markup/ZRMLArena.h"
#include "framework/markup/ZRMLException.h"

class ZRMLNode;
class ZRMLDocument;
using ZRMLNodePtr = std::shared_ptr<ZRMLNode>;
using ZRMLDocumentPtr = std::shared_ptr<ZRMLDocument>;
// A parsed node's list lies in its document's arena until it outgrows the
// room the parse gave it; any other list is on the heap.
using ZRMLNodeList = std::vector<ZRMLNodePtr, ZRMLListAllocator<ZRMLNodePtr>>;

// One node of a ZRML tree: an optional tag, a raw value as written (quotes
// and escapes included) and ordered children. A node knows no parent; trees
// are copied with clone.
class ZRMLNode
{
public:
    virtual ~ZRMLNode() = default;

    static ZRMLNodePtr create(std::string tag = {}, bool unique = false);
    // A keyed entry 'tag: value'.
    static ZRMLNodePtr create(std::string tag, std::string value);
    static ZRMLNodePtr create(std::string tag, const char* value) { return create(std::move(tag), std::string(value)); }

    std::string tag() const { return m_tag.str(); }
    std::string rawValue() const { return m_value.str(); }
    // The raw value where it lies, valid until the value changes.
    std::string_view rawValueView() const { return m_value.view(); }
    std::string source() const;
    bool isUnique() const { return m_unique; }
    bool isNull() const { return m_null; }
    bool hasTag() const { return !m_tag.empty(); }
    bool hasValue() const { return !m_value.empty(); }

    void setTag(std::string tag)
    {
        m_tag = std::move(tag);
        tagsChanged();
        edited();
    }
    void setValue(std::string value)
    {
        m_value = std::move(value);
        edited();
    }
    void setSource(std::string source);
    void setUnique(bool unique = true)
    {
        // A sibling search skips the places before a tag's first unique child.
        if (unique && !m_unique)
            tagsChanged();
        m_unique = unique;
        edited();
    }
    void setNull(bool null = true)
    {
        m_null = null;
        edited();
    }

    // Children. Null children count for the index and the count only.
    int getChildCount() const { return static_cast<int>(children().size()); }
    bool hasChildren() const;
    ZRMLNodeList getChildren() const;
    // Every child in document order, null ones included.
    const ZRMLNodeList& children() const { return m_children ? m_children->list : noChildren(); }
    ZRMLNodePtr getChildByIndex(int index) const;
    ZRMLNodePtr findChild(std::string_view tag) const;
    ZRMLNodePtr getChildByTag(std::string_view tag) const;
    bool hasChild(std::string_view tag) const { return findChild(tag) != nullptr; }

    // A tagged child replaces the first sibling of its tag when either is
    // unique, absorbing that sibling's children when both have some; anything
    // else is appended.
    void addChild(ZRMLNodePtr newChild);
    void appendValue(std::string value);
    void setChildValue(std::string tag, std::string value);
    // A text literal is text: without this it would take the bool form.
    void setChildValue(std::string tag, const char* value) { setChildValue(std::move(tag), std::string(value)); }
    // Stores "true" or "false".
    void setChildValue(std::string tag, bool value) { setChildValue(std::move(tag), std::string(value ? "true" : "false")); }
    bool removeChild(const ZRMLNodePtr& child);
    bool replaceChild(const ZRMLNodePtr& oldChild, const ZRMLNodePtr& newChild);
    void clear()
    {
        m_children.reset();
        edited();
    }

    ZRMLNodePtr clone() const;
    void merge(const ZRMLNodePtr& other);
    void copyFrom(const ZRMLNodePtr& other);

    // The value read as T; text drops surrounding double quotes and undoes the
    // escapes, other types go through stdext::tryCast of the raw value.
    template<typename T = std::string>
    T valueAs() const;
    template<typename T = std::string>
    T value() const
    {
        return valueAs<T>();
    }
    template<typename T = std::string>
    T valueAt(std::string_view tag) const;
    template<typename T = std::string>
    T valueAt(std::string_view tag, const T& defaultValue) const;
    std::string valueAt(std::string_view tag, const char* defaultValue) const
    {
        return valueAt<std::string>(tag, std::string(defaultValue));
    }
    // The text of the child with the tag; a missing child throws.
    std::string stringAt(std::string_view tag) const { return valueAt<std::string>(tag); }
    // A missing or null child gives the default; a value other than "true" or
    // "false" throws.
    bool boolAt(std::string_view tag, bool defaultValue) const { return valueAt<bool>(tag, defaultValue); }

    // Counts the edits of every node made on the calling thread, so that what
    // was derived from a tree can tell cheaply that it may be out of date.
    static uint64_t editCount() { return s_edits; }
    // The node and its subtree's tags, values, flags and sources, hashed.
    uint64_t contentHash() const;
    // Whether the subtrees hold the same tags, values, flags and sources.
    bool sameContent(const ZRMLNode& other) const;

    // The node and its subtree as ZRML text, without a final line feed.
    virtual std::string toText() const;

protected:
    // Writes the node's line at depth (none when depth is negative), then its
    // children one level deeper. The node given as lastNode ends the document.
    void writeText(std::string& out, int depth, const ZRMLNode* lastNode) const;
    // The node that writeText writes last below this one; null without children.
    const ZRMLNode* lastDescendant() const;

private:
    friend class ZRMLParser;

    // addChild looks for an earlier sibling of the new child's tag; in a node with
    // many children it keeps, for each tag hash, the place of its first child and
    // of its first unique child, so that neither a new key nor one more of many
    // bare tags costs a search. Any change of a tag, or a node made unique,
    // anywhere makes every such index stale, since a node does not know its parent.
    // Below this many children a search of the list costs less than keeping
    // the index: comparing short tags is a few loads each.
    static constexpr size_t TagIndexMinimum = 16;
    // A node that has one child mostly has several (a widget's keys).
    static constexpr size_t FirstChildrenRoom = 8;
    struct TagIndex; // kept to ZRMLNode.cpp
    // Most nodes are leaves: the list and the index exist only once a child does.
    struct Children
    {
        explicit Children(ZRMLArena* arena = nullptr);
        ~Children();
        ZRMLNodeList list; // drawn from the arena while it is open
        std::unique_ptr<TagIndex> index;
        bool inArena = false; // drawn from the arena of the node that has it
    };
    struct ChildrenDeleter
    {
        void operator()(Children* children) const;
    };

    static const ZRMLNodeList& noChildren();
    ZRMLNodeList& childList();
    // A node whose memory, with its child list and long texts, is drawn from
    // the open arena; see ZRMLArena for how long it stays.
    static ZRMLNodePtr createIn(ZRMLArena& arena);
    ZRMLNodeList& childListIn(ZRMLArena& arena);
    void dropTagIndex();

    static uint64_t tagHash(std::string_view tag);
    static void tagsChanged() { s_tagEpoch.fetch_add(1, std::memory_order_relaxed); }
    static void edited() { ++s_edits; }
    bool tagIndexIsCurrent() const;
    void rebuildTagIndex();
    void indexLastChild();
    ZRMLNodeList::iterator findEntry(const ZRMLNodePtr& newChild);

    // Source names are kept once for the whole program: every node of a file
    // points at the same text.
    static const std::string* internSourceName(std::string_view name);
    void setSource(const std::string* name, int line)
    {
        m_sourceName = name;
        m_sourceLine = line;
    }

    void writeValue(std::string& out, int depth, const ZRMLNode* lastNode) const;

    std::unique_ptr<Children, ChildrenDeleter> m_children;
    CompactText m_tag;
    CompactText m_value;
    // The source is "<file>:<line>" for parsed nodes, put together only when
    // asked for.
    const std::string* m_sourceName = nullptr;
    int32_t m_sourceLine = -1; // none when negative
    bool m_unique = false;
    bool m_null = false;

    static std::atomic<uint64_t> s_tagEpoch;
    // Per thread: a tree a reader derives from is edited only on the reader's thread.
    static inline thread_local uint64_t s_edits = 0;
};

template<>
std::string ZRMLNode::valueAs<std::string>() const;

template<typename T>
T ZRMLNode::valueAs() const
{
    T out{};
    if (!stdext::tryCast(m_value.str(), out))
        throw ZRMLException(*this, fmt::format("failed to cast node value '{}' to type '{}'", m_value.view(), stdext::demangleType<T>()));
    return out;
}

template<typename T>
T ZRMLNode::valueAt(std::string_view tag) const
{
    return getChildByTag(tag)->valueAs<T>();
}

template<typename T>
T ZRMLNode::valueAt(std::string_view tag, const T& defaultValue) const
{
    if (const ZRMLNodePtr child = findChild(tag))
        return child->valueAs<T>();
    return defaultValue;
}
