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

// Offers the candidates of one compiled selector, taken from the root's
// indexes where the subject names an id, a class or a tag, to the visitor until
// it returns false; returns false then.
template<typename Visit>
bool HtmlNode::visitCandidates(const css::Selector& selector, bool& mayRepeat, Visit&& visit)
{
    // A walk and the id index offer each node once.
    mayRepeat = false;
    const css::Compound& subject = selector.compounds.front();
    const auto walk = [&](bool elementsOnly) {
        return html::walkSubtree(*this,
                                 [&](HtmlNode& node) { return (elementsOnly && !node.isElement()) || visit(node); });
    };
    if (hasNodesMarker(subject))
        return walk(false);
    const Indexes* index = rootNode()->m_indexes.get();
    // On the root, every live entry of its own indexes is in the scope until
    // a subtree leaves for another tree.
    const bool allInside = !m_parent && index && !index->mayHoldStrangers;
    if (!subject.id.empty()) {
        if (!index)
            return true;
        const auto it = index->byId.find(subject.id);
        if (it == index->byId.end())
            return true;
        const IndexEntry& entry = it->second;
        return entry.alive.expired() || !entry.node->isElement() || !isInside(*entry.node, *this) ||
            visit(*entry.node);
    }
    const bool tagged = !subject.tag.empty() && subject.tag != "*";
    // Visits the live elements of one list that lie in the scope, in one pass:
    // only those of the subject's tag when ofTag, while noting whether the list
    // had any element in the scope at all.
    const auto visitList = [&](const auto& lists, const std::string& key, bool ofTag, bool& anyInScope) {
        const auto it = lists.find(key);
        if (it == lists.end())
            return true;
        const IndexList& list = it->second;
        mayRepeat = list.mayRepeat;
        for (size_t i = 0; i < list.entries.size(); ++i) {
            // The nodes of a long list lie apart: the next ones are asked for
            // while this one is tested.
            if (i + PrefetchAhead < list.entries.size()) {
                if (const HtmlNode* ahead = list.entries[i + PrefetchAhead].node) {
                    __builtin_prefetch(ahead);
                    __builtin_prefetch(&ahead->m_parent);
                }
            }
            // Nearer, the node has come: what it points to is asked for.
            if (i + PrefetchNear < list.entries.size()) {
                if (const HtmlNode* near = list.entries[i + PrefetchNear].node) {
                    __builtin_prefetch(near->m_classes.data());
                    __builtin_prefetch(near->m_parent);
                }
            }
            const IndexEntry& entry = list.entries[i];
            if (entry.alive.expired() || !entry.node->isElement())
                continue;
            HtmlNode& node = *entry.node;
            const bool wanted = !ofTag || node.m_tag == subject.tag;
            if ((!wanted && anyInScope) || (!allInside && !isInside(node, *this)))
                continue;
            anyInScope = true;
            if (wanted && !visit(node))
                return false;
        }
        return true;
    };
    // A class list with entries in the scope decides, even when none has the tag.
    if (!subject.classes.empty() && index) {
        bool anyInScope = false;
        const bool finished = visitList(index->byClass, subject.classes.front(), tagged, anyInScope);
        if (anyInScope)
            return finished;
    }
    if (tagged && index) {
        bool anyInScope = false;
        const bool finished = visitList(index->byTag, subject.tag, false, anyInScope);
        if (anyInScope)
            return finished;
    }
    mayRepeat = false;
    return walk(true);
}

HtmlNodePtr HtmlNode::querySelector(std::string_view selectors)
{
    const css::QueryScope scope(this);
    HtmlNodePtr found;
    bool mayRepeat = false;
    for (const std::string& text : css::splitQueryList(selectors)) {
        const css::SelectorPtr selector = css::getCompiledSelector(text);
        if (selector->empty())
            continue;
        visitCandidates(*selector, mayRepeat, [&](HtmlNode& node) {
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
    bool mayRepeat = false;
    for (const std::string& text : parts) {
        const css::SelectorPtr selector = css::getCompiledSelector(text);
        if (selector->empty())
            continue;
        // One selector whose candidates come once each finds each node once:
        // the set is for a list of them, or a list of candidates with repeats.
        visitCandidates(*selector, mayRepeat, [&](HtmlNode& node) {
            if (&node != this && node.matchesSelector(*selector, 0) &&
                ((parts.size() == 1 && !mayRepeat) || seen.insert(&node).second))
                found.push_back(node.shared_from_this());
            return true;
        });
    }
    return found;
}
