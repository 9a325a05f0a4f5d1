#include "framework/ui/UIWidget.h"

#include "framework/core/EventDispatcher.h"
#include "framework/core/Logger.h"
#include "framework/core/stdext/StringUtils.h"
#include "framework/lua/LuaCallbacks.h"
#include "framework/lua/LuaInterface.h"
#include "framework/markup/ZRMLValueCasts.h"
#include "framework/ui/UIManager.h"
#include "framework/ui/UISharedStyleCache.h"
#include "framework/ui/UIStyleKeys.h"
#include "framework/ui/UITranslator.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <string>
#include <typeinfo>
#include <vector>

// A style's state rules, read once, and the state styles they gave, with
// their keys parsed when every key is a plain setter's (UIStyleKeys.h). A
// state style follows from the keys of the one before it (which go back to
// their base values) and the rules that hold, so it is kept under those two:
// the earlier keys as the list of their tags, the rules as a bit each. A
// state change then costs the setters.
struct CompiledStateStyles
{
    static constexpr uint64_t UnknownRules = UINT64_MAX;
    static constexpr size_t MaxRules = 32;
    static constexpr size_t MaxEntries = 64;

    struct Rule
    {
        ZRMLNodePtr node;
        // Every word of the tag ("$hover !disabled"): a state, negated or not.
        std::vector<std::pair<Fw::WidgetState, bool>> words;
    };
    struct Entry
    {
        // Tag lists by their index in tagLists.
        size_t from = 0;
        uint32_t to = 0;
        ZRMLNodePtr node;
        size_t nodeTags = 0;
        std::vector<std::pair<const StyleKey*, StyleValue>> setters;
    };

    // The index of the node's tag list, added when new; no node has none.
    size_t tagListOf(const ZRMLNodePtr& node)
    {
        std::vector<std::string> tags;
        if (node) {
            for (const ZRMLNodePtr& child : node->children()) {
                if (child && !child->isNull())
                    tags.push_back(child->tag());
            }
        }
        const auto found = std::find(tagLists.begin(), tagLists.end(), tags);
        if (found != tagLists.end())
            return static_cast<size_t>(found - tagLists.begin());
        tagLists.push_back(std::move(tags));
        return tagLists.size() - 1;
    }

    // Whether the style is still as it was read: the node stays the widget's
    // own, and its holder may edit it in place. Without rules, and with no
    // rule's keys to restore, nothing kept depends on the style's values: it
    // stays current until it gains a rule, which spares hashing all of it.
    bool isCurrent()
    {
        const uint64_t edits = ZRMLNode::editCount();
        if (edits == styleEdits)
            return true;
        if (hashed ? style->contentHash() != styleHash : hasRules(*style))
            return false;
        styleEdits = edits;
        return true;
    }

    static bool hasRules(const ZRMLNode& node)
    {
        return std::any_of(node.children().begin(), node.children().end(), [](const ZRMLNodePtr& child) {
            return child && !child->isNull() && child->tag().starts_with('$');
        });
    }

    // Called once the compiled rules and the current tags are set.
    void hashIfNeeded()
    {
        hashed = !rules.empty() || !tagLists[currentTags].empty();
        if (hashed)
            styleHash = style->contentHash();
    }

    ZRMLNodePtr style;
    uint64_t styleEdits = 0;
    uint64_t styleHash = 0;
    bool hashed = false;
    std::vector<Rule> rules;
    std::vector<Entry> entries;
    std::vector<std::vector<std::string>> tagLists;
    // The tag list of the widget's current state style.
    size_t currentTags = 0;
    // The entry whose node is the current state style, NoEntry while it is
    // the widget's own (m_stateStyle); a state change then stores nothing.
    static constexpr size_t NoEntry = SIZE_MAX;
    size_t currentEntry = NoEntry;
    // Setters of an entry are running: a script they reach may replace the
    // style, and this must outlive them.
    int applying = 0;
};

namespace {

// The node a widget is applying on this thread, the innermost application's.
struct LoadingStyle
{
    const UIWidget* widget = nullptr;
    const ZRMLNode* node = nullptr;
};
thread_local LoadingStyle t_loadingStyle;

class LoadingStyleScope
{
public:
    LoadingStyleScope(const UIWidget* widget, const ZRMLNode* node) : m_outer(t_loadingStyle)
    {
        t_loadingStyle = {widget, node};
    }
    ~LoadingStyleScope() { t_loadingStyle = m_outer; }
    LoadingStyleScope(const LoadingStyleScope&) = delete;
    LoadingStyleScope& operator=(const LoadingStyleScope&) = delete;

private:
    LoadingStyle m_outer;
};

// Whether the state style sets any key that a new one would restore.
bool hasStateKeys(const ZRMLNodePtr& stateStyle)
{
    return stateStyle && std::any_of(stateStyle->children().begin(), stateStyle->children().end(),
                                     [](const ZRMLNodePtr& child) { return child && !child->isNull(); });
}

bool ruleHolds(const UIWidget& widget, const CompiledStateStyles::Rule& rule)
{
    for (const auto& [state, negated] : rule.words) {
        if (widget.hasState(state) == negated)
            return false;
    }
    return true;
}

std::shared_ptr<CompiledStateStyles> compileRules(const ZRMLNodePtr& style)
{
    auto compiled = std::make_shared<CompiledStateStyles>();
    compiled->style = style;
    compiled->styleEdits = ZRMLNode::editCount();
    for (const ZRMLNodePtr& node : style->children()) {
        if (!node || node->isNull())
            continue;
        const std::string tag = node->tag();
        if (!tag.starts_with('$'))
            continue;
        CompiledStateStyles::Rule rule{node, {}};
        for (const std::string& word : stdext::split(std::string_view(tag).substr(1), " ")) {
            const bool negated = word.front() == '!';
            rule.words.emplace_back(translateState(negated ? word.substr(1) : word), negated);
        }
        compiled->rules.push_back(std::move(rule));
    }
    return compiled;
}

// The node's keys as parsed setter calls in the order the key readers apply
// them; false when a key is not a plain setter's or its value does not cast.
bool compileSetters(const ZRMLNode& node, CompiledStateStyles::Entry& entry)
{
    for (const ZRMLNodePtr& child : node.children()) {
        if (!child || child->isNull())
            continue;
        const StyleKey* key = findStyleKey(child->tag());
        if (!key)
            return false;
        try {
            entry.setters.emplace_back(key, key->parse(*child));
        } catch (const std::exception&) {
            return false;
        }
    }
    std::stable_sort(entry.setters.begin(), entry.setters.end(),
                     [](const auto& a, const auto& b) { return a.first->group < b.first->group; });
    return true;
}

}

void UIWidget::onStyleApply(const std::string& /*styleName*/, const ZRMLNodePtr& styleNode)
{
    if (isDestroyed())
        return;
    // The id first, wherever it stands, so that errors name the widget.
    if (const ZRMLNodePtr idNode = styleNode->findChild("id"); idNode && !idNode->isNull())
        setId(idNode->value());
    // The style of a bare class holds only internal keys ("__class"), which
    // no reader acts on: a widget made from one skips the readers' walks.
    const ZRMLNodeList& keys = styleNode->children();
    const bool internalOnly = std::all_of(keys.begin(), keys.end(), [](const ZRMLNodePtr& node) {
        return !node || node->isNull() || node->tag().starts_with("__");
    });
    if (!internalOnly) {
        parseBaseStyle(styleNode);
        parseImageStyle(styleNode);
        parseTextStyle(styleNode);
    }
    parseCustomStyle(styleNode);
    repaint();
}

const ZRMLNodePtr& UIWidget::getStateStyle() const
{
    if (m_compiledStates && m_compiledStates->currentEntry != CompiledStateStyles::NoEntry)
        return m_compiledStates->entries[m_compiledStates->currentEntry].node;
    return m_stateStyle;
}

void UIWidget::dropCompiledStates()
{
    if (!m_compiledStates)
        return;
    m_stateStyle = getStateStyle();
    // While their setters run, at the next poll.
    if (m_compiledStates->applying > 0)
        g_dispatcher.addEvent([retired = std::move(m_compiledStates)] {});
    m_compiledStates = nullptr;
}

void UIWidget::applyStyle(const ZRMLNodePtr& styleNode)
{
    if (isDestroyed() || styleNode->children().empty())
        return;
    setPropertyFlag(PropLoadingStyle, true);
    const LoadingStyleScope loading(this, styleNode.get());
    try {
        // Rewritten in place: a node applied again keeps the computed values.
        for (const ZRMLNodePtr& node : styleNode->children()) {
            if (!node || node->isNull())
                continue;
            const std::string tag = node->tag();
            if (!tag.starts_with('!'))
                continue;
            const std::string chunkName = "@" + node->source() + ": [" + tag + "]";
            g_lua.evalExpression("tostring(" + node->value() + ")", chunkName);
            std::string result = g_lua.popString();
            node->setTag(tag.substr(1));
            node->setValue(std::move(result));
        }

        const std::string styleName = styleNode->tag();
        onStyleApply(styleName, styleNode);
        callLuaField("onStyleApply", styleName, styleNode);

        if (hasPropertyFlag(PropFirstOnStyle)) {
            const UIWidgetPtr parent = m_parent;
            if (parent && isFocusable() && isExplicitlyVisible() && isExplicitlyEnabled()) {
                const Fw::AutoFocusPolicy policy = parent->getAutoFocusPolicy();
                if ((!parent->getFocusedChild() && policy == Fw::AutoFocusFirst) || policy == Fw::AutoFocusLast)
                    focus();
            }
            setPropertyFlag(PropFirstOnStyle, false);
        }
    } catch (const std::exception& e) {
        g_logger.traceError("failed to apply style to widget '{}': {}", m_id, e.what());
    }
    setPropertyFlag(PropLoadingStyle, false);
}

void UIWidget::setStyle(const std::string& styleName)
{
    const ZRMLNodePtr style = g_ui.getStyle(styleName);
    if (!style) {
        g_logger.traceError("unable to retrieve style '{}': not a defined style", styleName);
        return;
    }
    const ZRMLNodePtr clone = style->clone();
    applyStyle(clone);
    m_style = clone;
    setPropertyFlag(PropStyleShared, false);
    dropCompiledStates();
    updateStyle();
}

void UIWidget::setStyleFromNode(const ZRMLNodePtr& styleNode)
{
    applyStyle(styleNode);
    m_style = styleNode;
    setPropertyFlag(PropStyleShared, false);
    dropCompiledStates();
    updateStyle();
}

void UIWidget::mergeStyle(const ZRMLNodePtr& styleNode)
{
    applyStyle(styleNode);
    mergeIntoStyle(styleNode);
    afterStyleMerge();
}

void UIWidget::mergeSharedStyle(const ZRMLNodePtr& styleNode, UISharedStyleCache& cache)
{
    applyStyle(styleNode);
    // Looked up after the application, which computes the node's "!" keys.
    if (!m_style || hasPropertyFlag(PropStyleShared)) {
        mergeIntoStyle(styleNode);
    } else if (ZRMLNodePtr shared = cache.find(*m_style, *styleNode)) {
        m_style = std::move(shared);
        setPropertyFlag(PropStyleShared, true);
    } else {
        ZRMLNodePtr base = m_style->clone();
        mergeIntoStyle(styleNode);
        cache.add(std::move(base), *styleNode, m_style);
        setPropertyFlag(PropStyleShared, true);
    }
    afterStyleMerge();
}

void UIWidget::mergeIntoStyle(const ZRMLNodePtr& styleNode)
{
    if (!m_style) {
        // Nothing to merge into: the node, copied, becomes the style.
        m_style = styleNode->clone();
        return;
    }
    // Other widgets hold a shared style as it is.
    if (hasPropertyFlag(PropStyleShared)) {
        m_style = m_style->clone();
        setPropertyFlag(PropStyleShared, false);
    }
    const std::string tag = m_style->tag();
    const std::string source = m_style->source();
    m_style->merge(styleNode);
    m_style->setTag(tag);
    m_style->setSource(source);
}

void UIWidget::afterStyleMerge()
{
    // Compiled without rules or rule keys, the states read nothing the merge
    // changed unless it brought a rule.
    if (!m_compiledStates || m_compiledStates->style != m_style || m_compiledStates->hashed ||
        CompiledStateStyles::hasRules(*m_style))
        dropCompiledStates();
    updateStyle();
}

void UIWidget::updateStyle()
{
    if (isDestroyed())
        return;
    const bool loading = hasPropertyFlag(PropLoadingStyle) && !hasPropertyFlag(PropUpdateStyleScheduled);
    // A widget without a style, the most frequent case here, reads no more
    // of itself.
    if (!loading && !m_style)
        return;
    // A style without rules over a state style that set nothing has no state
    // style to apply.
    const bool nothingToApply = !m_compiledStates && !hasStateKeys(m_stateStyle) &&
                                (!m_style || !CompiledStateStyles::hasRules(*m_style));
    if (loading) {
        // Nor will it after the application when the node being applied
        // brings no rule: whatever else gives the style one asks for its own
        // update. Most widgets are made so, and skip the deferred event.
        if (nothingToApply && t_loadingStyle.widget == this &&
            !CompiledStateStyles::hasRules(*t_loadingStyle.node))
            return;
        const UIWidgetPtr self = asWidgetPtr();
        if (!self)
            return;
        g_dispatcher.deferEvent([self] {
            self->setPropertyFlag(PropUpdateStyleScheduled, false);
            self->updateStyle();
        });
        setPropertyFlag(PropUpdateStyleScheduled, true);
        return;
    }
    // Most widgets stay here for good: they keep no compiled record and no
    // empty state style.
    if (nothingToApply)
        return;

    if (!m_compiledStates || m_compiledStates->style != m_style || !m_compiledStates->isCurrent()) {
        dropCompiledStates();
        m_compiledStates = compileRules(m_style);
        m_compiledStates->currentTags = m_compiledStates->tagListOf(m_stateStyle);
        m_compiledStates->hashIfNeeded();
    }
    CompiledStateStyles& compiled = *m_compiledStates;
    uint64_t held = CompiledStateStyles::UnknownRules;
    if (compiled.rules.size() <= CompiledStateStyles::MaxRules) {
        held = 0;
        for (size_t i = 0; i < compiled.rules.size(); ++i) {
            if (ruleHolds(*this, compiled.rules[i]))
                held |= uint64_t{1} << i;
        }
    }
    if (held != CompiledStateStyles::UnknownRules) {
        for (const CompiledStateStyles::Entry& entry : compiled.entries) {
            if (entry.from == compiled.currentTags && entry.to == held) {
                compiled.currentTags = entry.nodeTags;
                compiled.currentEntry = static_cast<size_t>(&entry - compiled.entries.data());
                ++compiled.applying;
                applyCompiledStateStyle(entry.node, entry.setters);
                --compiled.applying;
                return;
            }
        }
    }

    const ZRMLNodePtr newStateStyle = ZRMLNode::create();
    // Keys a rule set before go back to their base values, where the base has them.
    if (const ZRMLNodePtr& stateStyle = getStateStyle()) {
        for (const ZRMLNodePtr& node : stateStyle->children()) {
            if (!node || node->isNull())
                continue;
            if (const ZRMLNodePtr base = m_style->findChild(node->tag()))
                newStateStyle->addChild(base->clone());
        }
    }
    for (const CompiledStateStyles::Rule& rule : compiled.rules) {
        if (ruleHolds(*this, rule))
            newStateStyle->merge(rule.node);
    }
    // Kept when every key is a plain setter's: such a node is never rewritten
    // by its application, so it can be applied again as it is.
    CompiledStateStyles::Entry entry{compiled.currentTags, static_cast<uint32_t>(held), newStateStyle, 0, {}};
    const bool kept = held != CompiledStateStyles::UnknownRules &&
                      compiled.entries.size() < CompiledStateStyles::MaxEntries &&
                      compileSetters(*newStateStyle, entry);
    // Kept alive: the application may replace the style.
    const std::shared_ptr<CompiledStateStyles> keep = m_compiledStates;
    applyStyle(newStateStyle);
    m_stateStyle = newStateStyle;
    compiled.currentEntry = CompiledStateStyles::NoEntry;
    // Computed keys lose their "!" as they apply: the tags are read after.
    compiled.currentTags = compiled.tagListOf(newStateStyle);
    if (kept) {
        entry.nodeTags = compiled.currentTags;
        compiled.entries.push_back(std::move(entry));
    }
}

void UIWidget::applyCompiledStateStyle(const ZRMLNodePtr& node,
                                       const std::vector<std::pair<const StyleKey*, StyleValue>>& setters)
{
    // The parsed setters stand for applyStyle only where it would do nothing
    // else: no script sees the application, no subclass reads more keys, and
    // the first style's focus step is over.
    const bool plain = typeid(*this) == typeid(UIWidget) && !hasPropertyFlag(PropFirstOnStyle) &&
                       LuaInterface::mayCallScripts() && isHandlerMissing("onStyleApply");
    if (!plain || isDestroyed()) {
        applyStyle(node);
        return;
    }
    if (!setters.empty()) {
        setPropertyFlag(PropLoadingStyle, true);
        try {
            for (const auto& [key, value] : setters)
                key->apply(*this, value);
            repaint();
        } catch (const std::exception& e) {
            g_logger.traceError("failed to apply style to widget '{}': {}", m_id, e.what());
        }
        setPropertyFlag(PropLoadingStyle, false);
    }
}
