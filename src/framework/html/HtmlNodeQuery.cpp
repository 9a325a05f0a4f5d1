#include <algorithm>

#include <absl/container/flat_hash_set.h>

#include "framework/html/CssSelector.h"
#include "framework/html/HtmlNode.h"
#include "framework/html/HtmlTreeWalk.h"

namespace {

// How a failed match tells the compounds to its right where to resume: failing
// past a descendant or child combinator means no other starting point can do
// better, which keeps matching from retrying every combination of ancestors.
enum class MatchResult {
    Matched,
    RetryFromLaterSibling,
    RetryFromDescendant,
    FailedEverywhere,
};

const HtmlNode* previousElement(const HtmlNode& node)
{
    const HtmlNode* sibling = node.previousSibling();
    while (sibling && !sibling->isElement())
        sibling = sibling->previousSibling();
    return sibling;
}

const HtmlNode* nextCandidate(const HtmlNode& node, css::Relation relation)
{
    if (relation == css::Relation::Descendant || relation == css::Relation::Child)
        return node.parentNode();
    return previousElement(node);
}

// The frames of the walk leftward, without recursion: a selector may have any
// number of compounds. Most have few, kept without allocating.
class FrameStack
{
public:
    struct Frame
    {
        size_t compound;
        const HtmlNode* node;
    };
    bool empty() const { return m_size == 0; }
    Frame& top() { return m_size <= Inline ? m_inline[m_size - 1] : m_spill[m_size - Inline - 1]; }
    void push(Frame frame)
    {
        if (m_size < Inline)
            m_inline[m_size] = frame;
        else
            m_spill.push_back(frame);
        ++m_size;
    }
    void pop()
    {
        if (m_size > Inline)
            m_spill.pop_back();
        --m_size;
    }

private:
    static constexpr size_t Inline = 16;
    Frame m_inline[Inline];
    std::vector<Frame> m_spill;
    size_t m_size = 0;
};

}

bool HtmlNode::matchesSelector(const css::Selector& selector, size_t k) const
{
    const auto& compounds = selector.compounds;
    if (k >= compounds.size())
        return false;
    FrameStack frames;
    const HtmlNode* node = this;
    size_t index = k;
    for (;;) {
        // Test one node against one compound; on success step to the next compound.
        MatchResult result;
        if (!css::matchesCompound(*node, compounds[index])) {
            result = MatchResult::RetryFromLaterSibling;
        } else if (index + 1 == compounds.size()) {
            return true;
        } else {
            const css::Relation relation = compounds[index].relation;
            if (const HtmlNode* next = nextCandidate(*node, relation)) {
                frames.push({index, next});
                node = next;
                ++index;
                continue;
            }
            result = relation == css::Relation::Adjacent || relation == css::Relation::Sibling
                ? MatchResult::RetryFromDescendant
                : MatchResult::FailedEverywhere;
        }
        // Hand the failure back leftward until some combinator can try another node.
        for (;;) {
            if (frames.empty())
                return false;
            FrameStack::Frame& frame = frames.top();
            const css::Relation relation = compounds[frame.compound].relation;
            if (result == MatchResult::FailedEverywhere || relation == css::Relation::Adjacent) {
                frames.pop();
                continue;
            }
            if (relation == css::Relation::Child) {
                frames.pop();
                result = MatchResult::RetryFromDescendant;
                continue;
            }
            if (result == MatchResult::RetryFromDescendant && relation == css::Relation::Sibling) {
                frames.pop();
                continue;
            }
            if (const HtmlNode* next = nextCandidate(*frame.node, relation)) {
                frame.node = next;
                node = next;
                index = frame.compound + 1;
                break;
            }
            frames.pop();
            result =
                relation == css::Relation::Sibling ? MatchResult::RetryFromDescendant : MatchResult::FailedEverywhere;
        }
    }
}

namespace {

bool isInside(const HtmlNode& node, const HtmlNode& scope)
{
    for (const HtmlNode* n = &node; n; n = n->parentNode()) {
        if (n == &scope)
            return true;
    }
    return false;
}

constexpr size_t PrefetchAhead = 8;
constexpr size_t PrefetchNear = 4;

bool hasNodesMarker(const css::Compound& compound)
{
    return std::any_of(compound.pseudoClasses.begin(), compound.pseudoClasses.end(),
                       [](const std::string& p) { return p == "node-all" || p == "all-node" || p == "nodes"; });
}

}

// Offers the candidates of one compiled selector, each once, to the visitor
// until it returns false; returns false then. They come from the root's
// indexes where the subject names an id, a class or a tag, else from a walk.
// An id offers one: of its elements in the scope, the one registered last.
template<typename Visit>
bool HtmlNode::visitCandidates(const css::Selector& selector, Visit&& visit)
{
    const css::Compound& subject = selector.compounds.front();
    const auto walk = [&](bool elementsOnly) {
        return html::walkSubtree(*this,
                                 [&](HtmlNode& node) { return (elementsOnly && !node.isElement()) || visit(node); });
    };
    if (hasNodesMarker(subject))
        return walk(false);
    const Indexes* index = rootNode()->m_indexes.get();
    if (!index && !subject.id.empty()) {
        // A tree without indexes registered nothing: its elements of an id
        // count in document order, the order a registration would give them.
        HtmlNode* last = nullptr;
        html::walkSubtree(*this, [&](HtmlNode& node) {
            if (&node != this && node.isElement()) {
                if (const std::string* id = node.m_attributes.find("id"); id && *id == subject.id)
                    last = &node;
            }
            return true;
        });
        return !last || visit(*last);
    }
    const bool tagged = !subject.tag.empty() && subject.tag != "*";
    if (!index || (subject.id.empty() && subject.classes.empty() && !tagged))
        return walk(true);
    // On the root, every element listed is in the scope.
    const bool allInside = !m_parent;
    if (!subject.id.empty()) {
        const auto it = index->byId.find(subject.id);
        if (it == index->byId.end())
            return true;
        const std::vector<HtmlNode*>& entries = it->second.entries;
        for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) {
            if (*entry && *entry != this && (allInside || isInside(**entry, *this)))
                return visit(**entry);
        }
        return true;
    }
    // The list of the subject's first class, else of its tag, holds every
    // element of the tree that can match; of the class list, only those of
    // the subject's tag are offered.
    const bool byClass = !subject.classes.empty();
    const auto& lists = byClass ? index->byClass : index->byTag;
    const auto it = lists.find(byClass ? subject.classes.front() : subject.tag);
    if (it == lists.end())
        return true;
    const std::vector<HtmlNode*>& entries = it->second.entries;
    const bool ofTag = byClass && tagged;
    for (size_t i = 0; i < entries.size(); ++i) {
        // The nodes of a long list lie apart: the next ones are asked for
        // while this one is tested.
        if (i + PrefetchAhead < entries.size()) {
            if (const HtmlNode* ahead = entries[i + PrefetchAhead]) {
                __builtin_prefetch(ahead);
                __builtin_prefetch(&ahead->m_parent);
            }
        }
        // Nearer, the node has come: what it points to is asked for.
        if (i + PrefetchNear < entries.size()) {
            if (const HtmlNode* near = entries[i + PrefetchNear]) {
                __builtin_prefetch(near->m_classes.data());
                __builtin_prefetch(near->m_parent);
            }
        }
        HtmlNode* node = entries[i];
        if (!node || (ofTag && node->m_tag != subject.tag) || (!allInside && !isInside(*node, *this)))
            continue;
        if (!visit(*node))
            return false;
    }
    return true;
}

HtmlNodePtr HtmlNode::querySelector(std::string_view selectors)
{
    const css::QueryScope scope(this);
    HtmlNodePtr found;
    for (const std::string& text : css::splitQueryList(selectors)) {
        const css::SelectorPtr selector = css::getCompiledSelector(text);
        if (selector->empty())
            continue;
        visitCandidates(*selector, [&](HtmlNode& node) {
            if (&node == this || !node.matchesSelector(*selector, 0))
                return true;
            found = node.shared_from_this();
            return false;
        });
        if (found)
            break;
    }
    return found;
}

HtmlNodeList HtmlNode::querySelectorAll(std::string_view selectors)
{
    const css::QueryScope scope(this);
    HtmlNodeList found;
    // Open addressing: a node found costs no allocation of its own.
    absl::flat_hash_set<const HtmlNode*> seen;
    const std::vector<std::string> parts = css::splitQueryList(selectors);
    for (const std::string& text : parts) {
        const css::SelectorPtr selector = css::getCompiledSelector(text);
        if (selector->empty())
            continue;
        // One selector offers each node once: the set is for a list of them.
        visitCandidates(*selector, [&](HtmlNode& node) {
            if (&node != this && node.matchesSelector(*selector, 0) && (parts.size() == 1 || seen.insert(&node).second))
                found.push_back(node.shared_from_this());
            return true;
        });
    }
    return found;
}
