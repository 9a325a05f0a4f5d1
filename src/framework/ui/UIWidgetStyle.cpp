#include "framework/ui/UIWidget.h"

#include "framework/core/EventDispatcher.h"
#include "framework/core/Logger.h"
#include "framework/core/stdext/StringUtils.h"
#include "framework/lua/LuaCallbacks.h"
#include "framework/lua/LuaInterface.h"
#include "framework/markup/ZRMLValueCasts.h"
#include "framework/ui/UIManager.h"
#include "framework/ui/UITranslator.h"

#include <exception>

namespace {

// Whether every word of a state rule's tag ("$hover !disabled") holds.
bool stateRuleHolds(const UIWidget& widget, std::string_view tag)
{
    for (const std::string& word : stdext::split(tag.substr(1), " ")) {
        const bool negated = word.front() == '!';
        const Fw::WidgetState state = translateState(negated ? word.substr(1) : word);
        if (widget.hasState(state) == negated)
            return false;
    }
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
    parseBaseStyle(styleNode);
    parseImageStyle(styleNode);
    parseTextStyle(styleNode);
    parseCustomStyle(styleNode);
    repaint();
}

void UIWidget::applyStyle(const ZRMLNodePtr& styleNode)
{
    if (isDestroyed() || styleNode->children().empty())
        return;
    setPropertyFlag(PropLoadingStyle, true);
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
    updateStyle();
}

void UIWidget::setStyleFromNode(const ZRMLNodePtr& styleNode)
{
    applyStyle(styleNode);
    m_style = styleNode;
    updateStyle();
}

void UIWidget::mergeStyle(const ZRMLNodePtr& styleNode)
{
    applyStyle(styleNode);
    if (!m_style) {
        // Nothing to merge into: the node, copied, becomes the style.
        m_style = styleNode->clone();
    } else {
        const std::string tag = m_style->tag();
        const std::string source = m_style->source();
        m_style->merge(styleNode);
        m_style->setTag(tag);
        m_style->setSource(source);
    }
    updateStyle();
}

void UIWidget::updateStyle()
{
    if (isDestroyed())
        return;
    if (hasPropertyFlag(PropLoadingStyle) && !hasPropertyFlag(PropUpdateStyleScheduled)) {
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
    if (!m_style)
        return;

    const ZRMLNodePtr newStateStyle = ZRMLNode::create();
    // Keys a rule set before go back to their base values, where the base has them.
    if (m_stateStyle) {
        for (const ZRMLNodePtr& node : m_stateStyle->children()) {
            if (!node || node->isNull())
                continue;
            if (const ZRMLNodePtr base = m_style->findChild(node->tag()))
                newStateStyle->addChild(base->clone());
        }
    }
    for (const ZRMLNodePtr& node : m_style->children()) {
        if (!node || node->isNull())
            continue;
        const std::string tag = node->tag();
        if (tag.starts_with('$') && stateRuleHolds(*this, tag))
            newStateStyle->merge(node);
    }
    applyStyle(newStateStyle);
    m_stateStyle = newStateStyle;
}
