#include "framework/html/HtmlNode.h"
#include "framework/html/HtmlAttributeChanges.h"

#include <algorithm>
#include <atomic>
#include <unordered_set>

#include "framework/html/HtmlText.h"
#include "framework/html/HtmlTreeWalk.h"

namespace {

HtmlNode::WidgetHooks& widgetHooks()
{
    static HtmlNode::WidgetHooks hooks;
    return hooks;
}

// Names usually arrive lower-case already: copy only when one does not.
std::string_view lowerName(std::string_view name, std::string& storage)
{
    if (std::none_of(name.begin(), name.end(), [](char c) { return c >= 'A' && c <= 'Z'; }))
        return name;
    storage = html::toAsciiLower(name);
    return storage;
}

}

void HtmlNode::setWidgetHooks(WidgetHooks hooks)
{
    widgetHooks() = std::move(hooks);
}

HtmlNode::~HtmlNode()
{
    noteHtmlAttributeChange();
    // The indexes' weak entries would keep every dead node's memory until the
    // end; dropped first, each node's memory goes back as the node dies.
    m_indexes.reset();
    // Children that outlive this node lose their links to it and to each other.
    // Those that die with it are taken apart here, one level after the other,
    // rather than by nested destructors as deep as the tree.
    HtmlNodeList pending = std::move(m_children);
    while (!pending.empty()) {
        HtmlNodePtr node = std::move(pending.back());
        pending.pop_back();
        if (!node)
            continue;
        if (node.use_count() > 1) {
            node->m_parent = node->m_previous = node->m_next = nullptr;
            continue;
        }
        for (HtmlNodePtr& child : node->m_children)
            pending.push_back(std::move(child));
        node->m_children.clear();
    }
}

HtmlNodePtr HtmlNode::createElement(std::string tag)
{
    auto node = std::make_shared<HtmlNode>(HtmlNodeType::Element);
    node->m_tag = html::toAsciiLower(tag);
    return node;
}

HtmlNodePtr HtmlNode::createText(std::string text, bool expression)
{
    auto node = std::make_shared<HtmlNode>(HtmlNodeType::Text);
    node->m_text = std::move(text);
    node->m_expression = expression;
    return node;
}

HtmlNodePtr HtmlNode::getParent() const
{
    return m_parent ? m_parent->weak_from_this().lock() : nullptr;
}

std::string HtmlNode::getAttribute(std::string_view name) const
{
    std::string storage;
    const std::string* value = m_attributes.find(lowerName(name, storage));
    return value ? *value : std::string();
}

bool HtmlNode::hasAttribute(std::string_view name) const
{
    std::string storage;
    return m_attributes.contains(lowerName(name, storage));
}

void HtmlNode::setAttribute(std::string_view name, std::string value)
{
    std::string storage;
    m_attributes.set(lowerName(name, storage), std::move(value));
}

bool HtmlNode::removeAttribute(std::string_view name)
{
    std::string storage;
    return m_attributes.erase(lowerName(name, storage));
}

HtmlNode::Styles& HtmlNode::styles()
{
    if (!m_styles)
        m_styles = std::make_unique<Styles>();
    ++m_styles->version;
    return *m_styles;
}

std::string HtmlNode::getStyle(std::string_view property) const
{
    if (!m_styles)
        return {};
    const Styles& styles = *m_styles;
    for (const Styles::Answer& answer : styles.answers) {
        if (answer.version == styles.version && answer.property == property)
            return answer.value;
    }
    std::string value = findStyle(property);
    Styles::Answer& answer = styles.answers[styles.nextAnswer];
    styles.nextAnswer = static_cast<uint8_t>((styles.nextAnswer + 1) % styles.answers.size());
    answer.property.assign(property);
    answer.value = value;
    answer.version = styles.version;
    return value;
}

std::string HtmlNode::findStyle(std::string_view property) const
{
    const ValueMap& inlineStyle = m_styles->inlineStyle;
    if (!inlineStyle.empty()) {
        if (const auto it = inlineStyle.find(property); it != inlineStyle.end())
            return it->second;
    }
    const RuleStyles& rule = m_styles->rule;
    if (rule.empty())
        return {};
    static constexpr std::string_view BaseKey = "styles";
    // State keys begin with "$", so the base group is mostly the last one,
    // which the map reaches without a search.
    auto base = std::prev(rule.end());
    if (base->first != BaseKey)
        base = rule.find(BaseKey);
    if (base != rule.end()) {
        if (const auto it = base->second.find(property); it != base->second.end())
            return it->second.value;
        if (rule.size() == 1)
            return {};
    }
    for (const auto& [key, group] : rule) {
        if (key == BaseKey)
            continue;
        if (const auto it = group.find(property); it != group.end())
            return it->second.value;
    }
    return {};
}

std::string HtmlNode::getTextContent() const
{
    std::string content;
    html::walkSubtree(*this, [&](const HtmlNode& node) {
        if (node.m_type == HtmlNodeType::Element || node.m_type == HtmlNodeType::Text)
            content += node.m_text;
        return true;
    });
    return content;
}

std::string HtmlNode::getOuterHtml(bool includeChildren) const
{
    // Each step either opens a node or closes an element whose children were
    // written; closing writes the element's own text and its end tag.
    struct Step
    {
        const HtmlNode* node;
        bool close;
    };
    std::string out;
    std::vector<Step> steps{{this, false}};
    while (!steps.empty()) {
        const Step step = steps.back();
        steps.pop_back();
        const HtmlNode& node = *step.node;
        if (step.close) {
            out += node.m_text;
            out += "</";
            out += node.m_tag;
            out += '>';
            continue;
        }
        switch (node.m_type) {
            case HtmlNodeType::Text:
                if (node.m_expression) {
                    out += "{{";
                    out += node.m_text;
                    out += "}}";
                } else {
                    out += node.m_text;
                }
                continue;
            case HtmlNodeType::Comment:
                out += "<!--";
                out += node.m_text;
                out += "-->";
                continue;
            case HtmlNodeType::Declaration:
                out += "<!";
                out += node.m_text;
                out += '>';
                continue;
            case HtmlNodeType::Element: break;
        }
        const bool root = node.m_tag == "root";
        if (!root) {
            out += '<';
            out += node.m_tag;
            for (const auto& [name, value] : node.m_attributes) {
                out += ' ';
                out += name;
                if (!value.empty()) {
                    out += "=\"";
                    out += value;
                    out += '"';
                }
            }
            if (node.getChildren().empty() && node.m_text.empty()) {
                out += " />";
                continue;
            }
            out += '>';
            steps.push_back({&node, true});
        }
        if (root || includeChildren) {
            const HtmlNodeList& children = node.getChildren();
            for (auto it = children.rbegin(); it != children.rend(); ++it)
                steps.push_back({it->get(), false});
        }
    }
    return out;
}

HtmlNode* HtmlNode::rootNode() const
{
    const HtmlNode* node = this;
    while (node->m_parent)
        node = node->m_parent;
    return const_cast<HtmlNode*>(node);
}

HtmlNodePtr HtmlNode::getRoot()
{
    return rootNode()->shared_from_this();
}

void HtmlNode::unlinkChild(HtmlNode& child)
{
    const size_t slot = child.m_childSlot;
    if (child.m_previous)
        child.m_previous->m_next = child.m_next;
    if (child.m_next)
        child.m_next->m_previous = child.m_previous;
    child.m_parent = child.m_previous = child.m_next = nullptr;
    // The last child goes at once, and the empty slots before it: the list
    // never ends in one.
    if (slot + 1 == m_children.size()) {
        m_children.pop_back();
        while (!m_children.empty() && !m_children.back()) {
            m_children.pop_back();
            --m_childHoles;
        }
        return;
    }
    m_children[slot].reset();
    ++m_childHoles;
    // Closed up once mostly empty: each child moves a bounded number of times
    // however many are taken out.
    if (m_childHoles * 2 > m_children.size())
        closeChildHoles();
}

void HtmlNode::closeChildHoles() const
{
    size_t kept = 0;
    for (size_t i = 0; i < m_children.size(); ++i) {
        if (!m_children[i])
            continue;
        if (kept != i)
            m_children[kept] = std::move(m_children[i]);
        m_children[kept]->m_childSlot = static_cast<uint32_t>(kept);
        ++kept;
    }
    m_children.resize(kept);
    m_childHoles = 0;
}

void HtmlNode::linkChildAt(HtmlNodePtr child, size_t index)
{
    if (m_childHoles > 0)
        closeChildHoles();
    // Appended, the usual case: nothing after it to renumber.
    if (index == m_children.size()) {
        HtmlNode* previous = m_children.empty() ? nullptr : m_children.back().get();
        child->m_previous = previous;
        child->m_next = nullptr;
        if (previous)
            previous->m_next = child.get();
        child->m_parent = this;
        child->m_childSlot = static_cast<uint32_t>(index);
        // Most parents hold a few children: room for them at once spares
        // the list two or three moves as it grows.
        if (m_children.capacity() == 0)
            m_children.reserve(4);
        m_children.push_back(std::move(child));
        return;
    }
    HtmlNode* previous = index > 0 ? m_children[index - 1].get() : nullptr;
    HtmlNode* next = index < m_children.size() ? m_children[index].get() : nullptr;
    child->m_previous = previous;
    child->m_next = next;
    if (previous)
        previous->m_next = child.get();
    if (next)
        next->m_previous = child.get();
    child->m_parent = this;
    m_children.insert(m_children.begin() + static_cast<std::ptrdiff_t>(index), std::move(child));
    for (size_t i = index; i < m_children.size(); ++i)
        m_children[i]->m_childSlot = static_cast<uint32_t>(i);
}

void HtmlNode::insertChild(const HtmlNodePtr& child, size_t index)
{
    if (!child)
        return;
    // A node placed inside itself would make the tree a loop that no walk leaves.
    // Only a node with children can be an ancestor of another.
    if (child.get() == this)
        return;
    if (!child->m_children.empty()) {
        for (const HtmlNode* node = m_parent; node; node = node->m_parent) {
            if (node == child.get())
                return;
        }
    }
    const HtmlNodePtr keep = child; // the caller's pointer may live in the list we change
    if (HtmlNode* oldParent = keep->m_parent) {
        if (HtmlNode* oldRoot = oldParent->rootNode(); oldRoot != rootNode() && oldRoot->m_indexes)
            oldRoot->m_indexes->mayHoldStrangers = true;
        oldParent->unlinkChild(*keep);
        oldParent->childListChanged();
    }
    linkChildAt(keep, std::min(index, getChildren().size()));
    rootNode()->registerSubtree(*keep);
    childListChanged();
    if (m_widget && widgetHooks().assignHtmlId)
        widgetHooks().assignHtmlId(m_widget);
}

void HtmlNode::removeChild(const HtmlNodePtr& child)
{
    if (!child || child->m_parent != this)
        return;
    const HtmlNodePtr keep = child;
    rootNode()->unregisterSubtree(*keep);
    unlinkChild(*keep);
    childListChanged();
}

void HtmlNode::clearChildren()
{
    HtmlNode* root = rootNode();
    for (const HtmlNodePtr& child : getChildren())
        root->unregisterSubtree(*child);
    HtmlNodeList children = std::move(m_children);
    m_children.clear();
    for (const HtmlNodePtr& child : children)
        child->m_parent = child->m_previous = child->m_next = nullptr;
    childListChanged();
}

void HtmlNode::remove()
{
    if (!m_parent)
        return;
    const HtmlNodePtr self = shared_from_this(); // the parent may hold the last reference
    m_parent->removeChild(self);
}

HtmlNode::Indexes& HtmlNode::indexes()
{
    // Index serials are handed out to trees built on any thread.
    static std::atomic<uint64_t> lastSerial{0};
    if (!m_indexes) {
        m_indexes = std::make_unique<Indexes>();
        m_indexes->serial = lastSerial.fetch_add(1, std::memory_order_relaxed) + 1;
    }
    return *m_indexes;
}

void HtmlNode::addIndexSlot(const IndexSlot& slot)
{
    if (m_indexSlot.indexes == 0)
        m_indexSlot = slot;
    else
        m_moreIndexSlots.push_back(slot);
}

HtmlNode::IndexSlot* HtmlNode::findIndexSlot(uint64_t indexes, bool tagList, std::string_view key, uint32_t position)
{
    const auto matches = [&](const IndexSlot& slot) {
        if (slot.indexes != indexes || slot.position != position || (slot.list < 0) != tagList)
            return false;
        return tagList || (static_cast<size_t>(slot.list) < m_classes.size() && m_classes[slot.list] == key);
    };
    if (matches(m_indexSlot))
        return &m_indexSlot;
    const auto it = std::find_if(m_moreIndexSlots.begin(), m_moreIndexSlots.end(), matches);
    return it == m_moreIndexSlots.end() ? nullptr : &*it;
}

void HtmlNode::registerNode(HtmlNode& node, IndexList* tagList)
{
    if (node.m_type != HtmlNodeType::Element)
        return;
    Indexes& index = indexes();
    const IndexEntry entry{&node, node.weak_from_this()};
    const auto inTheseIndexes = [&](const IndexSlot& slot) { return slot.indexes == index.serial; };
    const bool registeredHere = inTheseIndexes(node.m_indexSlot) ||
        std::any_of(node.m_moreIndexSlots.begin(), node.m_moreIndexSlots.end(), inTheseIndexes);
    const auto add = [&](IndexList& list, int32_t listIndex) {
        list.mayRepeat = list.mayRepeat || registeredHere;
        node.addIndexSlot({index.serial, listIndex, static_cast<uint32_t>(list.entries.size())});
        list.entries.push_back(entry);
    };
    // One slot of the node holds its first entry; the rest go to its list of
    // more, made with room for all of them at once.
    const size_t slots = node.m_classes.size() + (node.m_indexSlot.indexes == 0 ? 0 : 1);
    if (slots > 0 && node.m_moreIndexSlots.empty())
        node.m_moreIndexSlots.reserve(slots);
    if (tagList)
        add(*tagList, -1);
    else if (!node.m_tag.empty() && node.m_tag != "root")
        add(index.byTag[node.m_tag], -1);
    // Most elements have no attribute to look through.
    if (const std::string* id = node.m_attributes.empty() ? nullptr : node.m_attributes.find("id"); id && !id->empty())
        index.byId.insert_or_assign(*id, entry);
    for (size_t k = 0; k < node.m_classes.size(); ++k)
        add(index.byClass[node.m_classes[k]], static_cast<int32_t>(k));
}

void HtmlNode::registerSubtree(HtmlNode& top)
{
    html::walkSubtree(top, [&](HtmlNode& node) {
        registerNode(node);
        return true;
    });
}

void HtmlNode::compactIndexList(IndexList& list, uint64_t serial, bool tagList, std::string_view key)
{
    size_t kept = 0;
    for (size_t i = 0; i < list.entries.size(); ++i) {
        IndexEntry& entry = list.entries[i];
        // Holes, and nodes that died without leaving the tree.
        if (entry.alive.expired())
            continue;
        if (kept != i) {
            if (IndexSlot* slot =
                    entry.node->findIndexSlot(serial, tagList, key, static_cast<uint32_t>(i)))
                slot->position = static_cast<uint32_t>(kept);
            list.entries[kept] = std::move(entry);
        }
        ++kept;
    }
    list.entries.resize(kept);
    list.holes = 0;
}

void HtmlNode::unregisterSubtree(HtmlNode& top)
{
    if (!m_indexes)
        return;
    Indexes& index = *m_indexes;
    html::walkSubtree(top, [&](HtmlNode& node) {
        if (node.m_type != HtmlNodeType::Element)
            return true;
        if (const std::string* id = node.m_attributes.find("id"); id && !id->empty()) {
            const auto it = index.byId.find(*id);
            if (it != index.byId.end() && it->second.node == &node)
                index.byId.erase(it);
        }
        // Every slot of these indexes goes, duplicates included. A list left
        // mostly holes is closed up at once: the slots of the entries still to
        // be taken out move with them, and each entry moves a bounded number
        // of times however the subtree is taken apart.
        const auto takeOut = [&](const IndexSlot& slot) {
            if (slot.indexes != index.serial)
                return false;
            const bool tagList = slot.list < 0;
            if (!tagList && static_cast<size_t>(slot.list) >= node.m_classes.size())
                return true;
            const std::string& key = tagList ? node.m_tag : node.m_classes[slot.list];
            auto& lists = tagList ? index.byTag : index.byClass;
            const auto it = lists.find(key);
            if (it == lists.end() || slot.position >= it->second.entries.size() ||
                it->second.entries[slot.position].node != &node)
                return true;
            IndexList& list = it->second;
            list.entries[slot.position] = {nullptr, {}};
            ++list.holes;
            if (list.holes * 2 > list.entries.size()) {
                compactIndexList(list, index.serial, tagList, key);
                if (list.entries.empty())
                    lists.erase(it);
            }
            return true;
        };
        if (takeOut(node.m_indexSlot))
            node.m_indexSlot = {};
        std::erase_if(node.m_moreIndexSlots, takeOut);
        return true;
    });
}

HtmlNodePtr HtmlNode::getElementById(std::string_view id) const
{
    const HtmlNode* root = rootNode();
    if (!root->m_indexes)
        return nullptr;
    const auto it = root->m_indexes->byId.find(std::string(id));
    return it == root->m_indexes->byId.end() ? nullptr : it->second.alive.lock();
}

namespace {

HtmlNodeList liveEntries(const auto& lists, const std::string& key)
{
    HtmlNodeList nodes;
    const auto it = lists.find(key);
    if (it == lists.end())
        return nodes;
    for (const auto& entry : it->second.entries) {
        if (HtmlNodePtr node = entry.alive.lock())
            nodes.push_back(std::move(node));
    }
    return nodes;
}

}

HtmlNodeList HtmlNode::getElementsByClassName(std::string_view name) const
{
    const HtmlNode* root = rootNode();
    return root->m_indexes ? liveEntries(root->m_indexes->byClass, std::string(name)) : HtmlNodeList{};
}

HtmlNodeList HtmlNode::getElementsByTagName(std::string_view tag) const
{
    const HtmlNode* root = rootNode();
    return root->m_indexes ? liveEntries(root->m_indexes->byTag, html::toAsciiLower(tag)) : HtmlNodeList{};
}

void HtmlNode::computeElementPositions() const
{
    int32_t count = 0;
    for (const HtmlNodePtr& child : getChildren()) {
        if (child->m_type == HtmlNodeType::Element)
            ++count;
        child->m_elementPosition = count;
    }
    m_elementChildCount = count;
    m_elementPositionsValid = true;
}

void HtmlNode::computeTypePositions() const
{
    std::unordered_map<std::string_view, int32_t> counts;
    const HtmlNodeList& children = getChildren();
    for (const HtmlNodePtr& child : children) {
        int32_t& count = counts[child->m_tag];
        if (child->m_type == HtmlNodeType::Element)
            ++count;
        child->m_typePosition = count;
    }
    for (const HtmlNodePtr& child : children)
        child->m_typeCount = counts[child->m_tag];
    m_typePositionsValid = true;
}

const HtmlNode* HtmlNode::parentWithPositions(bool ofType) const
{
    if (m_parent && ofType && !m_parent->m_typePositionsValid)
        m_parent->computeTypePositions();
    else if (m_parent && !ofType && !m_parent->m_elementPositionsValid)
        m_parent->computeElementPositions();
    return m_parent;
}

int32_t HtmlNode::getElementPosition() const
{
    return parentWithPositions(false) ? m_elementPosition : 0;
}

int32_t HtmlNode::getElementSiblingCount() const
{
    const HtmlNode* parent = parentWithPositions(false);
    return parent ? parent->m_elementChildCount : 0;
}

int32_t HtmlNode::getTypePosition() const
{
    return parentWithPositions(true) ? m_typePosition : 0;
}

int32_t HtmlNode::getTypeSiblingCount() const
{
    return parentWithPositions(true) ? m_typeCount : 0;
}
