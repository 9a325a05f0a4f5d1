/*
 * Edits the tree, looks up styles, writes nodes out as HTML and answers sibling positions.
 * Insertion, removal and clearing keep four things in step: the child list, the plain parent and
 * sibling links, the indexes held by the root, and the cached positions, which childListChanged
 * marks stale and the position getters recompute on demand. Each edit holds its own reference to a
 * child while unlinking it, since the list may own the last one. Taking a child out can leave an
 * empty slot in m_children, so code here reads the list through getChildren or deals with null
 * slots itself.
 */
#include "framework/html/HtmlNode.h"
#include "framework/html/HtmlAttributeChanges.h"

#include <algorithm>

#include "framework/html/HtmlText.h"
#include "framework/html/HtmlTreeWalk.h"

namespace {

// Made on first use, so hooks can be installed while other statics are still being set up. Until
// then the function in it is empty and has to be tested before a call, as insertChild does.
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
    // The view returned points into storage here and into the caller's name otherwise, so both
    // have to outlive it: "ID" gives a view of "id" in storage, "id" comes back as it is.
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
    // Children that outlive this node lose their links to it and to each other.
    // Those that die with it are taken apart here, one level after the other,
    // rather than by nested destructors as deep as the tree.
    HtmlNodeList pending = std::move(m_children);
    while (!pending.empty()) {
        HtmlNodePtr node = std::move(pending.back());
        pending.pop_back();
        // Slots that unlinkChild left empty come along with the moved lists.
        if (!node)
            continue;
        // One reference is the local one; a second means something else holds the node. It becomes
        // the root of its own subtree, which stays whole.
        if (node.use_count() > 1) {
            node->m_parent = node->m_previous = node->m_next = nullptr;
            continue;
        }
        // Emptied before it dies at the end of this turn, the node leaves its own destructor
        // nothing to descend into. For a chain a, b, c below this node, pending holds a, then b,
        // then c, and the destructors do not nest along the chain.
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
    // Locking gives null, where shared_from_this would throw, when the parent is not owned by a
    // shared pointer or is already being destroyed.
    return m_parent ? m_parent->weak_from_this().lock() : nullptr;
}

std::string HtmlNode::getAttribute(std::string_view name) const
{
    std::string storage;
    const std::string* value = m_attributes.find(lowerName(name, storage));
    // A missing attribute and one with an empty value look alike here; hasAttribute tells them
    // apart.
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
    // Raised before the caller writes through the reference, so answers stored so far stop
    // matching. A getStyle call between taking the reference and writing through it would store an
    // answer that the write does not outdate.
    ++m_styles->version;
    return *m_styles;
}

std::string HtmlNode::getStyle(std::string_view property) const
{
    if (!m_styles)
        return {};
    const Styles& styles = *m_styles;
    // Unused answers carry version 0 while the count starts at 1, so they match no property, not
    // even an empty name.
    for (const Styles::Answer& answer : styles.answers) {
        if (answer.version == styles.version && answer.property == property)
            return answer.value;
    }
    std::string value = findStyle(property);
    // The slots are overwritten in turn: 0, 1, 0. Two properties asked alternately both stay
    // stored, while three asked in rotation miss every time. An empty result is stored as well,
    // which spares a repeated search for a property the node lacks.
    Styles::Answer& answer = styles.answers[styles.nextAnswer];
    styles.nextAnswer = static_cast<uint8_t>((styles.nextAnswer + 1) % styles.answers.size());
    answer.property.assign(property);
    answer.value = value;
    answer.version = styles.version;
    return value;
}

std::string HtmlNode::findStyle(std::string_view property) const
{
    // Needs m_styles to exist, which getStyle checks first. An inline entry wins even when its
    // value is empty.
    const ValueMap& inlineStyle = m_styles->inlineStyle;
    if (!inlineStyle.empty()) {
        if (const auto it = inlineStyle.find(property); it != inlineStyle.end())
            return it->second;
    }
    const RuleStyles& rule = m_styles->rule;
    // Stepping back from end() below needs at least one group.
    if (rule.empty())
        return {};
    static constexpr std::string_view BaseKey = "styles";
    // State keys begin with "$", so the base group is mostly the last one,
    // which the map reaches without a search.
    auto base = std::prev(rule.end());
    // With the keys "$hover" and "styles" the last group is the base. With "$hover" alone the
    // search finds nothing, base becomes end() and only the state groups are left to try.
    if (base->first != BaseKey)
        base = rule.find(BaseKey);
    if (base != rule.end()) {
        if (const auto it = base->second.find(property); it != base->second.end())
            return it->second.value;
        // The base was the only group, so the loop below would meet nothing but the key it skips.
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
        // Comments and declarations keep their content in the same field, but it is not counted as
        // text.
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
    // An explicit stack instead of recursion, so a deep tree costs heap memory and not call depth.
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
        // An element tagged "root" writes neither tags nor its own text, and its children follow
        // even when includeChildren is false.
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
            // The short form depends on what the node holds, not on what is written: an empty p
            // gives "<p />", while a p with children gives "<p></p>" when includeChildren is
            // false.
            if (node.getChildren().empty() && node.m_text.empty()) {
                out += " />";
                continue;
            }
            out += '>';
            steps.push_back({&node, true});
        }
        if (root || includeChildren) {
            const HtmlNodeList& children = node.getChildren();
            // Pushed last to first because the stack is popped from its end. For a p holding a and
            // b it contains close p, b, a, so a is written first, then b, then the end tag.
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
    // Throws std::bad_weak_ptr when the root is not owned by a shared pointer.
    return rootNode()->shared_from_this();
}

void HtmlNode::unlinkChild(HtmlNode& child)
{
    // Empty slots keep the other children where they were, so the stored slot is right without a
    // search. The caller must hold its own reference to the child, as the list may drop the last
    // one below.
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
        // From a, b, c, d, taking out b and then c leaves two holes in four slots, not yet enough
        // to close up. Taking out d then drops all three trailing slots and the hole count returns
        // to 0.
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
        // Written for unmoved children too, so afterwards each child's slot equals its place in
        // the list.
        m_children[kept]->m_childSlot = static_cast<uint32_t>(kept);
        ++kept;
    }
    m_children.resize(kept);
    m_childHoles = 0;
}

void HtmlNode::linkChildAt(HtmlNodePtr child, size_t index)
{
    // The index counts children only, so it names the right slot only once the holes are gone.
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
    // The links are set before this, as the move empties the local pointer.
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
    // The raw list is enough for this test: it never ends in an empty slot, so a list that is not
    // empty holds a child.
    if (!child->m_children.empty()) {
        for (const HtmlNode* node = m_parent; node; node = node->m_parent) {
            if (node == child.get())
                return;
        }
    }
    const HtmlNodePtr keep = child; // the caller's pointer may live in the list we change
    HtmlNode* const root = rootNode();
    HtmlNode* const oldParent = keep->m_parent;
    // Moved within its tree it stays listed; from another tree it leaves
    // that tree's indexes for these.
    const bool changesTree = !oldParent || oldParent->rootNode() != root;
    // Compared before the child is unlinked, while its old parent and that parent's root can still
    // be reached from it.
    if (oldParent) {
        if (changesTree)
            oldParent->rootNode()->unregisterSubtree(*keep);
        oldParent->unlinkChild(*keep);
        oldParent->childListChanged();
    }
    // A root no more: its tree's elements are its new root's to list.
    keep->m_indexes.reset();
    // The index applies to the list after the child has left it. Moving a to index 2 in a, b, c
    // inserts it into b, c and gives b, c, a. An append within the same parent passes 3, which is
    // clamped to 2.
    linkChildAt(keep, std::min(index, getChildren().size()));
    if (changesTree && root->m_indexes)
        root->registerSubtree(*keep);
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
    // Reading through getChildren also closes the holes, so the list moved away below has no null
    // entries and the hole count is already 0.
    for (const HtmlNodePtr& child : getChildren())
        root->unregisterSubtree(*child);
    HtmlNodeList children = std::move(m_children);
    m_children.clear();
    // The local list keeps the children alive until their links are cleared; those held by nothing
    // else die when it goes out of scope.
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

void HtmlNode::computeElementPositions() const
{
    int32_t count = 0;
    for (const HtmlNodePtr& child : getChildren()) {
        if (child->m_type == HtmlNodeType::Element)
            ++count;
        // Other nodes get the count of elements before them: li, text, li gives 1, 1, 2 and a
        // total of 2.
        child->m_elementPosition = count;
    }
    m_elementChildCount = count;
    m_elementPositionsValid = true;
}

void HtmlNode::computeTypePositions() const
{
    // The keys are views of the children's tags, which the parent keeps alive for the length of
    // the call.
    std::unordered_map<std::string_view, int32_t> counts;
    const HtmlNodeList& children = getChildren();
    for (const HtmlNodePtr& child : children) {
        int32_t& count = counts[child->m_tag];
        if (child->m_type == HtmlNodeType::Element)
            ++count;
        child->m_typePosition = count;
    }
    // A second pass, as the totals are known only after the first. For p, div, p the positions are
    // 1, 1, 2 and the counts 2, 1, 2.
    for (const HtmlNodePtr& child : children)
        child->m_typeCount = counts[child->m_tag];
    m_typePositionsValid = true;
}

const HtmlNode* HtmlNode::parentWithPositions(bool ofType) const
{
    // The values sit in the children but the flags in the parent, so one stale flag recomputes the
    // whole sibling list once. A detached node may still carry old values, which is why the
    // getters answer 0 without a parent.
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
