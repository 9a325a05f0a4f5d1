#include "framework/markup/ZRMLNode.h"

#include <algorithm>

#include "framework/markup/ZRMLText.h"

std::atomic<uint64_t> ZRMLNode::s_tagEpoch{1};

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
    m_sourceName = source.empty() ? nullptr : std::make_shared<const std::string>(std::move(source));
    m_sourceLine = -1;
}

bool ZRMLNode::hasChildren() const
{
    return std::any_of(m_children.begin(), m_children.end(), [](const ZRMLNodePtr& child) { return !child->m_null; });
}

ZRMLNodeList ZRMLNode::getChildren() const
{
    ZRMLNodeList children;
    children.reserve(m_children.size());
    for (const ZRMLNodePtr& child : m_children) {
        if (!child->m_null)
            children.push_back(child);
    }
    return children;
}

ZRMLNodePtr ZRMLNode::getChildByIndex(int index) const
{
    if (index < 0 || index >= getChildCount())
        throw ZRMLException(*this, fmt::format("child node with index '{}' not found", index));
    return m_children[static_cast<size_t>(index)];
}

ZRMLNodePtr ZRMLNode::findChild(std::string_view tag) const
{
    for (const ZRMLNodePtr& child : m_children) {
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
    return m_childTagEpoch == s_tagEpoch.load(std::memory_order_relaxed) && m_indexedChildren == m_children.size();
}

void ZRMLNode::indexLastChild()
{
    const size_t place = m_indexedChildren++;
    const ZRMLNode& child = *m_children[place];
    TagPlaces& places = m_childTagPlaces.try_emplace(tagHash(child.m_tag), TagPlaces{place, std::string::npos}).first->second;
    if (child.m_unique && places.firstUnique == std::string::npos)
        places.firstUnique = place;
}

void ZRMLNode::rebuildTagIndex()
{
    m_childTagPlaces.clear();
    m_indexedChildren = 0;
    while (m_indexedChildren < m_children.size())
        indexLastChild();
    m_childTagEpoch = s_tagEpoch.load(std::memory_order_relaxed);
}

ZRMLNodeList::iterator ZRMLNode::findEntry(const ZRMLNodePtr& newChild)
{
    const auto matches = [&](const ZRMLNodePtr& existing) {
        return existing->m_tag == newChild->m_tag && (existing->m_unique || newChild->m_unique);
    };
    if (m_children.size() < TagIndexMinimum)
        return std::find_if(m_children.begin(), m_children.end(), matches);

    if (!tagIndexIsCurrent())
        rebuildTagIndex();
    const auto places = m_childTagPlaces.find(tagHash(newChild->m_tag));
    if (places == m_childTagPlaces.end())
        return m_children.end();
    // A unique new child meets any child of its tag, another only a unique one;
    // none stands before the first of its hash.
    const size_t start = newChild->m_unique ? places->second.first : places->second.firstUnique;
    if (start == std::string::npos)
        return m_children.end();
    return std::find_if(m_children.begin() + static_cast<ptrdiff_t>(start), m_children.end(), matches);
}

void ZRMLNode::addChild(const ZRMLNodePtr& newChild)
{
    if (!newChild)
        return;
    const auto entry = newChild->hasTag() ? findEntry(newChild) : m_children.end();
    if (entry == m_children.end()) {
        const bool indexed = m_children.size() >= TagIndexMinimum && tagIndexIsCurrent();
        m_children.push_back(newChild);
        if (indexed)
            indexLastChild();
        return;
    }

    const size_t place = static_cast<size_t>(entry - m_children.begin());
    const ZRMLNodePtr existing = *entry;
    newChild->setUnique();
    if (existing->hasChildren() && newChild->hasChildren()) {
        const ZRMLNodePtr merged = existing->clone();
        merged->merge(newChild);
        newChild->copyFrom(merged);
    }
    m_children[place] = newChild;
    // Only one entry of a key stays, wherever the others stand.
    size_t kept = 0;
    for (size_t j = 0; j < m_children.size(); ++j) {
        const bool duplicate = j != place && m_children[j]->m_tag == newChild->m_tag;
        if (!duplicate)
            m_children[kept++] = std::move(m_children[j]);
    }
    // The entry keeps its place and tag: the index stays right unless others moved.
    if (kept != m_children.size()) {
        m_childTagEpoch = 0;
    } else if (tagIndexIsCurrent()) {
        size_t& firstUnique = m_childTagPlaces.find(tagHash(newChild->m_tag))->second.firstUnique;
        firstUnique = std::min(firstUnique, place);
    }
    m_children.resize(kept);
}

void ZRMLNode::appendValue(std::string value)
{
    auto item = create();
    item->m_value = std::move(value);
    addChild(item);
}

void ZRMLNode::setChildValue(std::string tag, std::string value)
{
    addChild(create(std::move(tag), std::move(value)));
}

bool ZRMLNode::removeChild(const ZRMLNodePtr& child)
{
    const auto it = std::find(m_children.begin(), m_children.end(), child);
    if (it == m_children.end())
        return false;
    m_children.erase(it);
    m_childTagEpoch = 0;
    return true;
}

bool ZRMLNode::replaceChild(const ZRMLNodePtr& oldChild, const ZRMLNodePtr& newChild)
{
    const auto it = std::find(m_children.begin(), m_children.end(), oldChild);
    if (it == m_children.end())
        return false;
    *it = newChild;
    m_childTagEpoch = 0;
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
    for (const ZRMLNodePtr& child : m_children)
        copy->addChild(child->clone());
    return copy;
}

void ZRMLNode::merge(const ZRMLNodePtr& other)
{
    // Clone first: other may be this node or hold it.
    ZRMLNodeList clones;
    clones.reserve(other->m_children.size());
    for (const ZRMLNodePtr& child : other->m_children)
        clones.push_back(child->clone());
    for (const ZRMLNodePtr& child : clones)
        addChild(child);
    m_tag = other->m_tag;
    m_sourceName = other->m_sourceName;
    m_sourceLine = other->m_sourceLine;
    tagsChanged();
}

void ZRMLNode::copyFrom(const ZRMLNodePtr& other)
{
    ZRMLNodeList clones;
    clones.reserve(other->m_children.size());
    for (const ZRMLNodePtr& child : other->m_children)
        clones.push_back(child->clone());
    m_tag = other->m_tag;
    tagsChanged();
    m_value = other->m_value;
    m_unique = other->m_unique;
    m_null = other->m_null;
    m_sourceName = other->m_sourceName;
    m_sourceLine = other->m_sourceLine;
    clear();
    for (const ZRMLNodePtr& child : clones)
        addChild(child);
}

template<>
std::string ZRMLNode::valueAs<std::string>() const
{
    if (!zrml::isSurroundedByQuotes(m_value))
        return m_value;
    if (m_value.size() < 2)
        return {};
    return zrml::unescape(std::string_view(m_value).substr(1, m_value.size() - 2));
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
    for (const ZRMLNode* node = this; !node->m_children.empty(); node = last)
        last = node->m_children.back().get();
    return last;
}

void ZRMLNode::writeText(std::string& out, int depth, const ZRMLNode* lastNode) const
{
    if (depth >= 0) {
        out.append(2 * static_cast<size_t>(depth), ' ');
        const size_t tagStart = out.size();
        const bool plainTag = zrml::isPlainTag(m_tag);
        if (hasTag()) {
            out += plainTag ? m_tag : zrml::quote(m_tag);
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
        if (hasTag() && plainTag && zrml::isUrl(m_tag) && out.ends_with(':') && out.size() > tagStart + m_tag.size() + 1)
            out.replace(tagStart, m_tag.size(), zrml::quote(m_tag));
    }
    bool first = true;
    for (const ZRMLNodePtr& child : m_children) {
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
    const bool blockReadsBack = zrml::canWriteAsBlock(text) && m_children.empty()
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
