/*
 * Lists a tree's elements by id, tag and class at its root, and answers lookups from those lists.
 * Inserting a subtree registers its elements and removing it takes them out, each node remembering
 * its slot in every list so that removal needs no search. Lookups start from the root, so they
 * answer for the whole tree whichever node is asked; a root without indexes is walked instead. The
 * entries are plain pointers, so an element has to be taken out before it leaves the tree.
 */
#include "framework/html/HtmlNode.h"

#include <algorithm>

#include "framework/html/HtmlText.h"
#include "framework/html/HtmlTreeWalk.h"

namespace {

// Used both to register and to take out, so the two agree that an empty id is not listed.
const std::string* listedId(const HtmlAttributes& attributes)
{
    // Most elements have no attribute to look through.
    const std::string* id = attributes.empty() ? nullptr : attributes.find("id");
    return id && !id->empty() ? id : nullptr;
}

}

HtmlNode::Indexes& HtmlNode::indexes()
{
    if (!m_indexes)
        m_indexes = std::make_unique<Indexes>();
    return *m_indexes;
}

uint32_t& HtmlNode::indexSlot(IndexKind kind, std::string_view key)
{
    if (kind == IndexKind::Id)
        return m_idSlot;
    if (kind == IndexKind::Tag)
        return m_tagSlot;
    // Each class once: the name tells the slot.
    const auto it = std::find(m_classes.begin(), m_classes.end(), key);
    // The key has to be one of the node's classes: the search result is used without a test for
    // end().
    return m_classSlots[static_cast<size_t>(it - m_classes.begin())];
}

void HtmlNode::registerNode(HtmlNode& node, IndexList* tagList)
{
    if (node.m_type != HtmlNodeType::Element)
        return;
    Indexes& index = indexes();
    // The slot is the list's size before the push, so the first element of a tag gets 0 and the
    // next 1.
    const auto add = [&node](IndexList& list, uint32_t& slot) {
        slot = static_cast<uint32_t>(list.entries.size());
        list.entries.push_back(&node);
    };
    // A list passed in must be the one for this node's tag. Adding other keys to the map does not
    // move it, but takeOut erases it once it is empty.
    add(tagList ? *tagList : index.byTag[node.m_tag], node.m_tagSlot);
    if (const std::string* id = listedId(node.m_attributes))
        add(index.byId[*id], node.m_idSlot);
    // Kept parallel to m_classes, as indexSlot uses a class's place there to find its slot here.
    node.m_classSlots.resize(node.m_classes.size());
    for (size_t k = 0; k < node.m_classes.size(); ++k)
        add(index.byClass[node.m_classes[k]], node.m_classSlots[k]);
}

void HtmlNode::registerSubtree(HtmlNode& top)
{
    html::walkSubtree(top, [&](HtmlNode& node) {
        registerNode(node);
        return true;
    });
}

void HtmlNode::compactIndexList(IndexList& list, IndexKind kind, std::string_view key)
{
    size_t kept = 0;
    for (size_t i = 0; i < list.entries.size(); ++i) {
        HtmlNode* node = list.entries[i];
        if (!node)
            continue;
        // Kept never passes i, so entries move only towards the front and none is overwritten
        // unread. With two holes before c, c goes from slot 2 to slot 0 and its stored slot
        // follows.
        if (kept != i) {
            node->indexSlot(kind, key) = static_cast<uint32_t>(kept);
            list.entries[kept] = node;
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
    // A list left mostly holes is closed up at once: the slots of the entries
    // still to be taken out move with them, and each entry moves a bounded
    // number of times however the subtree is taken apart.
    const auto takeOut = [&](HtmlNode& node, auto& lists, const std::string& key, uint32_t slot, IndexKind kind) {
        const auto it = lists.find(key);
        // Only an entry that holds this very node is cleared, so a slot that does not fit the key
        // takes out no other element.
        if (it == lists.end() || slot >= it->second.entries.size() || it->second.entries[slot] != &node)
            return;
        IndexList& list = it->second;
        list.entries[slot] = nullptr;
        ++list.holes;
        while (!list.entries.empty() && !list.entries.back()) {
            list.entries.pop_back();
            --list.holes;
        }
        // From a, b, c, taking out a leaves one hole in three entries, which stays. Taking out b
        // makes two, so the list closes up to c alone, now at slot 0.
        if (list.holes * 2 > list.entries.size())
            compactIndexList(list, kind, key);
        // No empty list stays in the maps, which getElementById relies on when it takes the last
        // entry.
        if (list.entries.empty())
            lists.erase(it);
    };
    html::walkSubtree(top, [&](HtmlNode& node) {
        if (node.m_type != HtmlNodeType::Element)
            return true;
        if (const std::string* id = listedId(node.m_attributes))
            takeOut(node, index.byId, *id, node.m_idSlot, IndexKind::Id);
        takeOut(node, index.byTag, node.m_tag, node.m_tagSlot, IndexKind::Tag);
        // Slots are read afresh for each call, since closing up a list may have moved them. The
        // smaller size covers a node that was never registered and has no class slots.
        for (size_t k = 0; k < std::min(node.m_classes.size(), node.m_classSlots.size()); ++k)
            takeOut(node, index.byClass, node.m_classes[k], node.m_classSlots[k], IndexKind::Class);
        return true;
    });
}

namespace {

// The elements below the root, the root left out as its indexes leave it out.
template<typename Wanted>
HtmlNodeList walkElements(const HtmlNode& root, Wanted&& wanted)
{
    HtmlNodeList nodes;
    html::walkSubtree(root, [&](const HtmlNode& node) {
        // The cast is needed because shared_from_this on a const node gives a pointer to const.
        if (&node != &root && node.isElement() && wanted(node))
            nodes.push_back(const_cast<HtmlNode&>(node).shared_from_this());
        return true;
    });
    return nodes;
}

HtmlNodeList listedElements(const auto& lists, const std::string& key)
{
    HtmlNodeList nodes;
    const auto it = lists.find(key);
    if (it == lists.end())
        return nodes;
    // Five entries with two holes make room for three nodes.
    nodes.reserve(it->second.entries.size() - it->second.holes);
    // The result follows registration order, which can differ from document order: an element
    // moved within its tree keeps its entry. The list owns its nodes, so a caller may edit the
    // tree while going through it.
    for (HtmlNode* node : it->second.entries) {
        if (node)
            nodes.push_back(node->shared_from_this());
    }
    return nodes;
}

}

HtmlNodePtr HtmlNode::getElementById(std::string_view id) const
{
    const HtmlNode* root = rootNode();
    if (!root->m_indexes) {
        const HtmlNodeList found = walkElements(*root, [id](const HtmlNode& node) {
            const std::string* held = node.m_attributes.find("id");
            return held && *held == id;
        });
        return found.empty() ? nullptr : found.back();
    }
    const auto it = root->m_indexes->byId.find(std::string(id));
    // The last entry is never null, as takeOut drops trailing holes.
    return it == root->m_indexes->byId.end() ? nullptr : it->second.entries.back()->shared_from_this();
}

HtmlNodeList HtmlNode::getElementsByClassName(std::string_view name) const
{
    const HtmlNode* root = rootNode();
    if (!root->m_indexes) {
        return walkElements(*root, [name](const HtmlNode& node) {
            // Class names are compared as written, while the tag lookup lower-cases its argument.
            return std::find(node.m_classes.begin(), node.m_classes.end(), name) != node.m_classes.end();
        });
    }
    return listedElements(root->m_indexes->byClass, std::string(name));
}

HtmlNodeList HtmlNode::getElementsByTagName(std::string_view tag) const
{
    const HtmlNode* root = rootNode();
    const std::string lowered = html::toAsciiLower(tag);
    if (!root->m_indexes)
        return walkElements(*root, [&lowered](const HtmlNode& node) { return node.m_tag == lowered; });
    return listedElements(root->m_indexes->byTag, lowered);
}
