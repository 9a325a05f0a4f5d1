#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <absl/container/inlined_vector.h>

#include "framework/core/BlockCache.h"
#include "framework/html/HtmlAttributes.h"
#include "framework/html/HtmlStyleValue.h"

namespace css {
struct Selector;
}

// The widget made for a node belongs to the interface area above this one: a
// node only holds it, and reaches it through the hooks that area installs.
class UIWidget;

class HtmlNode;
using HtmlNodePtr = std::shared_ptr<HtmlNode>;
using HtmlNodeWeakPtr = std::weak_ptr<HtmlNode>;
using HtmlNodeList = std::vector<HtmlNodePtr>;

enum class HtmlNodeType : int32_t {
    Element = 0,
    Text = 1,
    Comment = 2,
    Declaration = 3,
};

// One node of an HTML document. A parent owns its children; sibling and parent
// links are plain pointers that the tree keeps current (a dying parent clears
// them in the children that outlive it). The root of a parsed document keeps
// indexes of the elements below it by id, class and tag that the selector
// queries start from; a tree whose root has none is walked.
// A child knows its slot in the parent's list, so taking it out is no search;
// the slot is left empty until the list is next read or mostly empty, so that
// children taken out first to last (a parent torn down) cost no shifting.
class HtmlNode : public std::enable_shared_from_this<HtmlNode>
{
public:
    using WidgetPtr = std::shared_ptr<UIWidget>;
    using StyleMap = std::map<std::string, HtmlStyleValue, std::less<>>;
    // State key ("styles", or "$" and a state name) to properties; kept sorted so
    // that getStyle searches the state groups in a fixed order.
    using RuleStyles = std::map<std::string, StyleMap, std::less<>>;
    using ValueMap = std::map<std::string, std::string, std::less<>>;
    using InheritedStyles = std::unordered_map<std::string, ValueMap>;

    struct WidgetHooks
    {
        // Assigns the HTML id of the widget of a node whose child list grew.
        std::function<void(const WidgetPtr&)> assignHtmlId;
    };
    // Installed once by the interface area at start-up.
    static void setWidgetHooks(WidgetHooks hooks);

    explicit HtmlNode(HtmlNodeType type = HtmlNodeType::Element) : m_type(type) {}
    ~HtmlNode();
    HtmlNode(const HtmlNode&) = delete;
    HtmlNode& operator=(const HtmlNode&) = delete;

    static HtmlNodePtr createElement(std::string tag);
    static HtmlNodePtr createText(std::string text, bool expression = false);

    HtmlNodeType getType() const { return m_type; }
    bool isElement() const { return m_type == HtmlNodeType::Element; }
    const std::string& getTag() const { return m_tag; }
    std::string getText() const { return m_text; }
    // Each class once, in the order the class attribute first names it.
    const std::vector<std::string>& getClasses() const { return m_classes; }
    const HtmlNodeList& getChildren() const
    {
        if (m_childHoles > 0)
            closeChildHoles();
        return m_children;
    }
    // Empty for a root.
    HtmlNodePtr getParent() const;
    const WidgetPtr& getWidget() const { return m_widget; }
    void setWidget(WidgetPtr widget) { m_widget = std::move(widget); }
    bool isExpression() const { return m_expression; }
    void setExpression(bool expression) { m_expression = expression; }
    bool isProcessed() const { return m_processed; }
    void setProcessed(bool processed) { m_processed = processed; }
    // Read by the dynamic pseudo-classes; nothing sets them yet.
    bool isHovered() const { return m_hovered; }
    bool isFocused() const { return m_focused; }
    bool isActive() const { return m_active; }

    // Each call counts as a change of the node's styles: getStyle keeps its
    // last answers until the next one, so change them through the returned
    // reference before the node's styles are read again.
    RuleStyles& getRuleStyles() { return styles().rule; }
    InheritedStyles& getInheritedStyles() { return styles().inherited; }
    ValueMap& getInlineStyle() { return styles().inlineStyle; }

    // Names are lower-cased first. None of these touches the class list or the
    // root's indexes.
    std::string getAttribute(std::string_view name) const;
    bool hasAttribute(std::string_view name) const;
    void setAttribute(std::string_view name, std::string value);
    bool removeAttribute(std::string_view name);
    const HtmlAttributes& getAttributes() const { return m_attributes; }

    // The inline value, else the first rule-style group holding the property
    // ("styles", then the state keys in sorted order), else empty.
    std::string getStyle(std::string_view property) const;
    std::string getTextContent() const;
    std::string getOuterHtml(bool includeChildren = true) const;

    // The topmost ancestor, or the node itself.
    HtmlNodePtr getRoot();
    void appendChild(const HtmlNodePtr& child) { insertChild(child, getChildren().size()); }
    void prependChild(const HtmlNodePtr& child) { insertChild(child, 0); }
    // The index is clamped to the child count; a null child is ignored.
    void insertChild(const HtmlNodePtr& child, size_t index);
    // Nothing when the node is not a child.
    void removeChild(const HtmlNodePtr& child);
    void clearChildren();
    // Detaches the node from its parent, if any.
    void remove();

    // Of the elements sharing the id, the one registered last among those
    // still listed; in a tree whose root keeps no indexes, the last in
    // document order.
    HtmlNodePtr getElementById(std::string_view id) const;
    HtmlNodeList getElementsByClassName(std::string_view name) const;
    HtmlNodeList getElementsByTagName(std::string_view tag) const;

    // 1-based positions among the parent's element children (counting only those
    // with this node's tag for the type position), and the size of those sets;
    // all 0 without a parent.
    int32_t getElementPosition() const;
    int32_t getTypePosition() const;
    int32_t getElementSiblingCount() const;
    int32_t getTypeSiblingCount() const;

    // Matching nodes of this node's subtree, never the node itself. A subject
    // with an id offers one candidate: the element of that id getElementById
    // would name among those of the subtree.
    HtmlNodePtr querySelector(std::string_view selectors);
    HtmlNodeList querySelectorAll(std::string_view selectors);
    // Whether the node matches the compiled selector from compound k leftward.
    bool matchesSelector(const css::Selector& selector, size_t k = 0) const;

    HtmlNode* parentNode() const { return m_parent; }
    HtmlNode* previousSibling() const { return m_previous; }
    HtmlNode* nextSibling() const { return m_next; }

private:
    friend class HtmlTreeBuilder;

    // The elements of one id, tag or class, in registration order. An element
    // taken out leaves its entry empty (a hole) until the holes outnumber the
    // entries kept and the list is closed up; a list never ends in a hole, so
    // its last entry is the element registered last.
    struct IndexList
    {
        std::vector<HtmlNode*> entries;
        size_t holes = 0;
    };
    // Valid while the node is a root: they list each element below it once
    // under its id, its tag and each of its classes, and are dropped when the
    // node gains a parent (HtmlNodeIndexes.cpp).
    struct Indexes
    {
        // An id names the element registered last of those still listed
        // under it: every element of an id is kept, so that the one before
        // answers again once a later one leaves.
        std::unordered_map<std::string, IndexList> byId;
        std::unordered_map<std::string, IndexList> byClass;
        std::unordered_map<std::string, IndexList> byTag;
    };
    enum class IndexKind : uint8_t { Id, Tag, Class };

    // Made when styles are first given to the node: a document holds many
    // nodes that never get any, and most elements of a page get some (their
    // blocks go round through the block cache).
    struct Styles : BlockCached<Styles>
    {
        // The last answers of getStyle, good while the version is theirs: a
        // layout asks each node the same few properties again and again.
        struct Answer
        {
            std::string property;
            std::string value;
            uint64_t version = 0;
        };
        uint64_t version = 1;
        mutable std::array<Answer, 2> answers;
        mutable uint8_t nextAnswer = 0;
        RuleStyles rule;
        InheritedStyles inherited;
        ValueMap inlineStyle;
    };
    // Makes the styles on first use; every call is taken as a change.
    Styles& styles();
    std::string findStyle(std::string_view property) const;

    HtmlNode* rootNode() const;
    // Made for a parsed document's root.
    Indexes& indexes();
    // Adds the node alone, or its whole element subtree, to this root's indexes.
    // A caller holding the list of the node's tag in them passes it.
    void registerNode(HtmlNode& node, IndexList* tagList = nullptr);
    void registerSubtree(HtmlNode& top);
    // Takes every element of the subtree out of this root's indexes, each
    // entry by its slot, and closes up the lists left mostly holes.
    void unregisterSubtree(HtmlNode& top);
    // Moves the entries over the holes, and the slots of the moved nodes with them.
    static void compactIndexList(IndexList& list, IndexKind kind, std::string_view key);
    // The element's slot in the list of its id, of its tag, or of the class
    // named key.
    uint32_t& indexSlot(IndexKind kind, std::string_view key);
    // Takes a child out of the list and clears its links; no index change.
    void unlinkChild(HtmlNode& child);
    // The index counts children, not the empty slots. The list takes the
    // reference given.
    void linkChildAt(HtmlNodePtr child, size_t index);
    // Moves the children over the empty slots and renumbers them.
    void closeChildHoles() const;
    void childListChanged() { m_elementPositionsValid = m_typePositionsValid = false; }
    void computeElementPositions() const;
    void computeTypePositions() const;
    // The parent with current position caches of the kind asked for, or null.
    const HtmlNode* parentWithPositions(bool ofType) const;
    // Offers each candidate of the selector once to the visitor.
    template<typename Visit>
    bool visitCandidates(const css::Selector& selector, Visit&& visit);

    bool m_hovered = false;
    bool m_focused = false;
    bool m_active = false;
    HtmlNodeType m_type;
    std::string m_tag;
    HtmlAttributes m_attributes;
    std::vector<std::string> m_classes;
    // May hold empty slots (counted) that getChildren closes up before it answers.
    mutable HtmlNodeList m_children;
    mutable uint32_t m_childHoles = 0;
    // The slot in the parent's list.
    mutable uint32_t m_childSlot = 0;
    std::string m_text;
    HtmlNode* m_parent = nullptr;
    HtmlNode* m_previous = nullptr;
    HtmlNode* m_next = nullptr;
    std::unique_ptr<Indexes> m_indexes;
    // Where the element stands in its root's lists: in that of its id, of its
    // tag, and in those of its classes in the order of m_classes. Read only
    // while listed.
    uint32_t m_idSlot = 0;
    uint32_t m_tagSlot = 0;
    absl::InlinedVector<uint32_t, 4> m_classSlots;
    std::unique_ptr<Styles> m_styles;
    WidgetPtr m_widget;
    // Cached per child, valid while the parent's flags say so.
    mutable int32_t m_elementPosition = 0;
    mutable int32_t m_typePosition = 0;
    mutable int32_t m_typeCount = 0;
    mutable int32_t m_elementChildCount = 0;
    mutable bool m_elementPositionsValid = false;
    mutable bool m_typePositionsValid = false;
    bool m_expression = false;
    bool m_processed = false;
};
