#include "framework/markup/ZRMLNode.h"

#include <algorithm>
#include <functional>
#include <mutex>
#include <unordered_set>

#include <absl/container/flat_hash_map.h>

#include "framework/core/stdext/Hash.h"
#include "framework/markup/ZRMLArena.h"
#include "framework/markup/ZRMLText.h"

std::atomic<uint64_t> ZRMLNode::s_tagEpoch{1};

namespace {

// A place in a child list. A node cannot hold 2^32 children: each takes more
// than a hundred bytes.
using Place = uint32_t;
constexpr Place NoPlace = UINT32_MAX;

}

struct ZRMLNode::TagIndex
{
    struct TagPlaces
    {
        Place first;
        Place firstUnique; // NoPlace when none
    };
    // By the low half of the tag hash: two tags that share it share an entry
    // whose places are the earlier of theirs, where a search of the list for
    // either may start. Small slots: a node of thousands of keys probes it once
    // for each, all over the table.
    using Key = uint32_t;
    // The tag hash is mixed already: the table takes it as it is.
    struct KeyHash
    {
        size_t operator()(Key key) const { return key; }
    };
    absl::flat_hash_map<Key, TagPlaces, KeyHash> places;
    static Key keyOf(std::string_view tag) { return static_cast<Key>(tagHash(tag)); }
    size_t indexedChildren = 0; // the children it covers
    uint64_t epoch = 0;         // the tag epoch it was made in
};

ZRMLNode::Children::Children(ZRMLArena* arena) : list(ZRMLListAllocator<ZRMLNodePtr>(arena)) {}
ZRMLNode::Children::~Children() = default;

void ZRMLNode::ChildrenDeleter::operator()(Children* children) const
{
    // The arena's memory goes back with the arena.
    if (children->inArena)
        children->~Children();
    else
        delete children;
}

void ZRMLNode::dropTagIndex()
{
    if (m_children)
        m_children->index.reset();
}

const ZRMLNodeList& ZRMLNode::noChildren()
{
    static const ZRMLNodeList none;
    return none;
}

ZRMLNodeList& ZRMLNode::childList()
{
    if (!m_children) {
        m_children.reset(new Children);
        // Room for several at once spares the growing list its first reallocations.
        m_children->list.reserve(FirstChildrenRoom);
    }
    return m_children->list;
}

ZRMLNodeList& ZRMLNode::childListIn(ZRMLArena& arena)
{
    if (!m_children) {
        m_children.reset(new (arena.allocate(sizeof(Children), alignof(Children))) Children(&arena));
        m_children->inArena = true;
        m_children->list.reserve(FirstChildrenRoom);
    }
    return m_children->list;
}

ZRMLNodePtr ZRMLNode::createIn(ZRMLArena& arena)
{
    return std::allocate_shared<ZRMLNode>(ZRMLNodeAllocator<ZRMLNode>(&arena));
}

const std::string* ZRMLNode::internSourceName(std::string_view name)
{
    if (name.empty())
        return nullptr;
    // Never destroyed: nodes may be released during static destruction. The
    // names are the files a run reads, a bounded set.
    static auto* names = new std::unordered_set<std::string>;
    static auto* mutex = new std::mutex;
    std::lock_guard lock(*mutex);
    return &*names->emplace(name).first;
}

ZRMLNodePtr ZRMLNode::create(std::string tag, bool unique)
{
    auto node = std::make_shared<ZRMLNode>();
    node->m_tag = std::move(tag);
    node->m_unique = unique;
    return node;
}

ZRMLNodePtr ZRMLNode::create(std::string tag, std::string value)
{
    auto node = std::make_shared<ZRMLNode>();
    node->m_tag = std::move(tag);
    node->m_value = std::move(value);
    node->m_unique = true;
    return node;
}

std::string ZRMLNode::source() const
{
    if (!m_sourceName)
        return {};
    if (m_sourceLine < 0)
        return *m_sourceName;
    return *m_sourceName + ':' + std::to_string(m_sourceLine);
}

void ZRMLNode::setSource(std::string source)
{
    m_sourceName = internSourceName(source);
    m_sourceLine = -1;
    edited();
}

bool ZRMLNode::hasChildren() const
{
    const ZRMLNodeList& list = children();
    return std::any_of(list.begin(), list.end(), [](const ZRMLNodePtr& child) { return !child->m_null; });
}

ZRMLNodeList ZRMLNode::getChildren() const
{
    const ZRMLNodeList& list = children();
    ZRMLNodeList result;
    result.reserve(list.size());
    for (const ZRMLNodePtr& child : list) {
        if (!child->m_null)
            result.push_back(child);
    }
    return result;
}

ZRMLNodePtr ZRMLNode::getChildByIndex(int index) const
{
    if (index < 0 || index >= getChildCount())
        throw ZRMLException(*this, fmt::format("child node with index '{}' not found", index));
    return children()[static_cast<size_t>(index)];
}

ZRMLNodePtr ZRMLNode::findChild(std::string_view tag) const
{
    for (const ZRMLNodePtr& child : children()) {
        if (child->m_tag == tag && !child->m_null)
            return child;
    }
    return nullptr;
}

ZRMLNodePtr ZRMLNode::getChildByTag(std::string_view tag) const
{
    if (ZRMLNodePtr child = findChild(tag))
        return child;
    throw ZRMLException(*this, fmt::format("child node with tag '{}' not found", tag));
}

uint64_t ZRMLNode::tagHash(std::string_view tag)
{
    return std::hash<std::string_view>{}(tag);
}

bool ZRMLNode::tagIndexIsCurrent() const
{
    return m_children && m_children->index && m_children->index->epoch == s_tagEpoch.load(std::memory_order_relaxed) &&
           m_children->index->indexedChildren == m_children->list.size();
}

void ZRMLNode::indexLastChild()
{
    TagIndex& index = *m_children->index;
    const auto place = static_cast<Place>(index.indexedChildren++);
    const ZRMLNode& child = *m_children->list[place];
    TagIndex::TagPlaces& places =
        index.places.try_emplace(TagIndex::keyOf(child.m_tag), TagIndex::TagPlaces{place, NoPlace}).first->second;
    if (child.m_unique && places.firstUnique == NoPlace)
        places.firstUnique = place;
}

void ZRMLNode::rebuildTagIndex()
{
    if (!m_children->index)
        m_children->index = std::make_unique<TagIndex>();
    TagIndex& index = *m_children->index;
    index.places.clear();
    index.indexedChildren = 0;
    while (index.indexedChildren < m_children->list.size())
        indexLastChild();
    index.epoch = s_tagEpoch.load(std::memory_order_relaxed);
}

ZRMLNodeList::iterator ZRMLNode::findEntry(const ZRMLNodePtr& newChild)
{
    ZRMLNodeList& list = childList();
    const auto matches = [&](const ZRMLNodePtr& existing) {
        return existing->m_tag == newChild->m_tag && (existing->m_unique || newChild->m_unique);
    };
    if (list.size() < TagIndexMinimum)
        return std::find_if(list.begin(), list.end(), matches);

    if (!tagIndexIsCurrent())
        rebuildTagIndex();
    // A tag met for the first time is entered at once, at the place the child
    // is appended to, and counted as covered: one probe of a large index
    // rather than a search and an insert. addChild then sees the index one
    // child ahead and leaves it as it is.
    TagIndex& index = *m_children->index;
    const auto end = static_cast<Place>(list.size());
    const auto [places, isNew] = index.places.try_emplace(
        TagIndex::keyOf(newChild->m_tag), TagIndex::TagPlaces{end, newChild->m_unique ? end : NoPlace});
    if (isNew) {
        ++index.indexedChildren;
        return list.end();
    }
    // A unique new child meets any child of its tag, another only a unique one;
    // none stands before the first of its hash.
    const Place start = newChild->m_unique ? places->second.first : places->second.firstUnique;
    if (start == NoPlace)
        return list.end();
    return std::find_if(list.begin() + static_cast<ptrdiff_t>(start), list.end(), matches);
}

void ZRMLNode::addChild(ZRMLNodePtr newChild)
{
    if (!newChild)
        return;
    edited();
    ZRMLNodeList& list = childList();
    const auto entry = newChild->hasTag() ? findEntry(newChild) : list.end();
    if (entry == list.end()) {
        // False too when findEntry has already entered the child.
        const bool indexed = list.size() >= TagIndexMinimum && tagIndexIsCurrent();
        list.push_back(std::move(newChild));
        if (indexed)
            indexLastChild();
        return;
    }

    const size_t place = static_cast<size_t>(entry - list.begin());
    const ZRMLNodePtr existing = *entry;
    newChild->setUnique();
    if (existing->hasChildren() && newChild->hasChildren()) {
        const ZRMLNodePtr merged = existing->clone();
        merged->merge(newChild);
        newChild->copyFrom(merged);
    }
    list[place] = newChild;
    // Only one entry of a key stays, wherever the others stand.
    size_t kept = 0;
    for (size_t j = 0; j < list.size(); ++j) {
        const bool duplicate = j != place && list[j]->m_tag == newChild->m_tag;
        if (!duplicate)
            list[kept++] = std::move(list[j]);
    }
    // The entry keeps its place and tag: the index stays right unless others moved.
    if (kept != list.size()) {
        dropTagIndex();
    } else if (tagIndexIsCurrent()) {
        Place& firstUnique = m_children->index->places.find(TagIndex::keyOf(newChild->m_tag))->second.firstUnique;
        firstUnique = std::min(firstUnique, static_cast<Place>(place));
    }
    list.resize(kept);
}

void ZRMLNode::appendValue(std::string value)
{
    auto item = create();
    item->m_value = value;
    addChild(std::move(item));
}

void ZRMLNode::setChildValue(std::string tag, std::string value)
{
    addChild(create(std::move(tag), std::move(value)));
}

bool ZRMLNode::removeChild(const ZRMLNodePtr& child)
{
    if (!m_children)
        return false;
    ZRMLNodeList& list = m_children->list;
    const auto it = std::find(list.begin(), list.end(), child);
    if (it == list.end())
        return false;
    list.erase(it);
    dropTagIndex();
    edited();
    return true;
}

bool ZRMLNode::replaceChild(const ZRMLNodePtr& oldChild, const ZRMLNodePtr& newChild)
{
    if (!m_children)
        return false;
    ZRMLNodeList& list = m_children->list;
    const auto it = std::find(list.begin(), list.end(), oldChild);
    if (it == list.end())
        return false;
    *it = newChild;
    dropTagIndex();
    edited();
    return true;
}

uint64_t ZRMLNode::contentHash() const
{
    uint64_t hash = 0;
    stdext::hash_combine(hash, std::hash<std::string_view>()(m_tag.view()));
    stdext::hash_combine(hash, std::hash<std::string_view>()(m_value.view()));
    stdext::hash_combine(hash, std::hash<const void*>()(m_sourceName));
    stdext::hashCombine(hash, m_sourceLine);
    stdext::hashCombine(hash, (m_unique ? 1 : 0) | (m_null ? 2 : 0));
    stdext::hashCombine(hash, children().size());
    for (const ZRMLNodePtr& child : children())
        stdext::hash_combine(hash, child ? child->contentHash() : 0);
    return hash;
}

bool ZRMLNode::sameContent(const ZRMLNode& other) const
{
    if (m_tag.view() != other.m_tag.view() || m_value.view() != other.m_value.view() ||
        m_sourceName != other.m_sourceName || m_sourceLine != other.m_sourceLine || m_unique != other.m_unique ||
        m_null != other.m_null || children().size() != other.children().size())
        return false;
    const ZRMLNodeList& mine = children();
    const ZRMLNodeList& theirs = other.children();
    for (size_t i = 0; i < mine.size(); ++i) {
        if (!mine[i] || !theirs[i] ? mine[i] != theirs[i] : !mine[i]->sameContent(*theirs[i]))
            return false;
    }
    return true;
}

ZRMLNodePtr ZRMLNode::clone() const
{
    auto copy = std::make_shared<ZRMLNode>();
    copy->m_tag = m_tag;
    copy->m_value = m_value;
    copy->m_sourceName = m_sourceName;
    copy->m_sourceLine = m_sourceLine;
    copy->m_unique = m_unique;
    copy->m_null = m_null;
    for (const ZRMLNodePtr& child : children())
        copy->addChild(child->clone());
    return copy;
}

void ZRMLNode::merge(const ZRMLNodePtr& other)
{
    // Clone first: other may be this node or hold it.
    ZRMLNodeList clones;
    clones.reserve(other->children().size());
    for (const ZRMLNodePtr& child : other->children())
        clones.push_back(child->clone());
    for (const ZRMLNodePtr& child : clones)
        addChild(child);
    m_tag = other->m_tag;
    m_sourceName = other->m_sourceName;
    m_sourceLine = other->m_sourceLine;
    tagsChanged();
    edited();
}

void ZRMLNode::copyFrom(const ZRMLNodePtr& other)
{
    ZRMLNodeList clones;
    clones.reserve(other->children().size());
    for (const ZRMLNodePtr& child : other->children())
        clones.push_back(child->clone());
    m_tag = other->m_tag;
    tagsChanged();
    m_value = other->m_value;
    m_unique = other->m_unique;
    m_null = other->m_null;
    m_sourceName = other->m_sourceName;
    m_sourceLine = other->m_sourceLine;
    clear(); // counts as the edit
    for (const ZRMLNodePtr& child : clones)
        addChild(child);
}

template<>
std::string ZRMLNode::valueAs<std::string>() const
{
    const std::string_view value = m_value;
    if (!zrml::isSurroundedByQuotes(value))
        return std::string(value);
    if (value.size() < 2)
        return {};
    return zrml::unescape(value.substr(1, value.size() - 2));
}

std::string ZRMLNode::toText() const
{
    std::string out;
    writeText(out, 0, nullptr);
    return out;
}

const ZRMLNode* ZRMLNode::lastDescendant() const
{
    const ZRMLNode* last = nullptr;
    for (const ZRMLNode* node = this; !node->children().empty(); node = last)
        last = node->children().back().get();
    return last;
}

void ZRMLNode::writeText(std::string& out, int depth, const ZRMLNode* lastNode) const
{
    if (depth >= 0) {
        out.append(2 * static_cast<size_t>(depth), ' ');
        const size_t tagStart = out.size();
        const std::string_view tag = m_tag;
        const bool plainTag = zrml::isPlainTag(tag);
        if (hasTag()) {
            if (plainTag)
                out += tag;
            else
                out += zrml::quote(tag);
            if (hasValue() || m_unique || m_null)
                out += ':';
        } else {
            out += '-';
        }
        if (m_null)
            out += " ~";
        else if (hasValue())
            writeValue(out, depth, lastNode);
        // A line that starts with a URL and ends with a colon reads as a URL tag
        // alone, so such a tag goes in quotes when its value ends with a colon.
        if (hasTag() && plainTag && zrml::isUrl(tag) && out.ends_with(':') && out.size() > tagStart + tag.size() + 1)
            out.replace(tagStart, tag.size(), zrml::quote(tag));
    }
    bool first = true;
    for (const ZRMLNodePtr& child : children()) {
        if (!first || depth >= 0)
            out += '\n';
        first = false;
        child->writeText(out, depth + 1, lastNode);
    }
}

void ZRMLNode::writeValue(std::string& out, int depth, const ZRMLNode* lastNode) const
{
    const std::string text = valueAs<std::string>();
    out += ' ';
    if (text.find('\n') == std::string::npos) {
        if (zrml::isPlainValue(text))
            out += text;
        else
            out += zrml::quote(text);
        return;
    }

    const char* mark = text.ends_with("\n\n") ? "|+" : text.ends_with('\n') ? "|" : "|-";
    // A block swallows the deeper lines that follow it, so a node with children
    // cannot hold one; and a "|+" block that ends the file would gain the empty
    // line that the reader meets at the end.
    const bool blockReadsBack = zrml::canWriteAsBlock(text) && children().empty()
                                && !(this == lastNode && mark[1] == '+');
    if (!blockReadsBack) {
        out += zrml::quote(text);
        return;
    }

    out += mark;
    std::string_view rest = text;
    if (rest.ends_with('\n'))
        rest.remove_suffix(1);
    const size_t indent = 2 * (static_cast<size_t>(depth) + 1);
    while (true) {
        const size_t lineFeed = rest.find('\n');
        out += '\n';
        out.append(indent, ' ');
        out += rest.substr(0, lineFeed);
        if (lineFeed == std::string_view::npos)
            break;
        rest.remove_prefix(lineFeed + 1);
    }
}
