/*
 * Turns zrui markup into named styles, and styles into live widgets. A document is parsed against
 * the shared variables, its "Name < Base" declarations are flattened into the style table, and its
 * main node goes to createWidgetFromZRML, which merges it over its style, has Lua create the
 * object and recurses into the child nodes. Styles and variables outlive each call, so a base must
 * be registered before what derives from it, unless its name starts with "UI". The file and string
 * loaders log exceptions and answer false or null; importStyleFromZRML and createWidgetFromZRML
 * let them through.
 */
#include "framework/ui/UIManager.h"

#include "framework/core/Logger.h"
#include "framework/core/stdext/Exception.h"
#include "framework/core/stdext/StringUtils.h"
#include "framework/lua/LuaException.h"
#include "framework/lua/LuaCallbacks.h"
#include "framework/lua/LuaInterface.h"
#include "framework/markup/ZRMLDocument.h"
#include "framework/markup/ZRMLException.h"
#include "framework/markup/ZRMLParser.h"
#include "framework/platform/Platform.h"
#include "framework/resources/ResourceManager.h"
#include "framework/ui/UIWidget.h"

namespace {

bool isCodeKey(const std::string& tag)
{
    return tag.starts_with('!') || tag.starts_with('@') || tag.starts_with('&');
}

// Drops the keys that would run script text from the nodes below the top
// level (top-level "&" nodes are the document's variables, already
// resolved); whether any was dropped.
bool dropCodeKeys(const ZRMLNodePtr& node)
{
    bool dropped = false;
    for (const ZRMLNodePtr& child : node->getChildren()) {
        if (isCodeKey(child->tag())) {
            node->removeChild(child);
            dropped = true;
        } else {
            // A dropped child takes its subtree along, so only kept children are descended into.
            // The |= operator does not short-circuit, so later siblings are still cleaned after a
            // first drop.
            dropped |= dropCodeKeys(child);
        }
    }
    return dropped;
}

// The file name without its extension: the text from the last "." on goes,
// unless no "." follows the last "/".
std::string withoutExtension(const std::string& file)
{
    // "/ui/main.zrui" becomes "/ui/main". In "/a.b/main" the dot is at 2 and the last slash at 4,
    // so the dot belongs to the directory and the name is returned whole.
    const size_t dot = file.rfind('.');
    const size_t slash = file.rfind('/');
    if (dot == std::string::npos || (slash != std::string::npos && slash > dot))
        return file;
    return file.substr(0, dot);
}

}

// Style table

ZRMLNodePtr UIManager::getStyle(const std::string& name)
{
    // The node handed out is the table's own, not a copy; importing and widget creation clone it
    // before they merge into it.
    if (const auto it = m_styles.find(name); it != m_styles.end())
        return it->second;
    if (!name.starts_with("UI"))
        return nullptr;
    ZRMLNodePtr style = ZRMLNode::create(name);
    style->setChildValue("__class", name);
    addStyle(name, style);
    return style;
}

std::string UIManager::getStyleName(const std::string& name)
{
    const ZRMLNodePtr style = getStyle(name);
    // The tag keeps the declared spelling, so a lookup of "mainwindow" answers "MainWindow" for a
    // style imported under that name. Unknown names give an empty string.
    return style ? style->tag() : std::string();
}

std::string UIManager::getStyleClass(const std::string& name)
{
    const ZRMLNodePtr style = getStyle(name);
    if (!style)
        return {};
    // The class comes down by cloning: "Button < UIButton" keeps the "__class" of UIButton unless
    // its declaration sets another.
    const ZRMLNodePtr classNode = style->findChild("__class");
    return classNode ? classNode->rawValue() : std::string();
}

void UIManager::addStyle(const std::string& name, const ZRMLNodePtr& style)
{
    // Replaces whatever either key held. Names that differ only in case share the lower-cased key,
    // so after "Foo" and then "FOO", "foo" finds the second while both exact names still find
    // their own.
    m_styles[name] = style;
    std::string lowerName = name;
    stdext::toLowerInPlace(lowerName);
    m_styles[lowerName] = style;
}

void UIManager::clearStyles()
{
    m_styles.clear();
    m_variables.clear();
}

void UIManager::resolveVariables(const ZRMLNodePtr& node)
{
    ZRMLParser::resolveVariables(node, m_variables);
}

void UIManager::importStyleFromZRML(const ZRMLNodePtr& styleNode)
{
    const std::vector<std::string> split = stdext::split(styleNode->tag(), "<");
    if (split.size() != 2)
        throw ZRMLException(styleNode, "not a valid style declaration");

    std::string name = split[0];
    std::string base = split[1];
    // Splitting "Button < UIButton" leaves spaces around both parts; untrimmed, neither would
    // match a key of the table.
    stdext::trim(name);
    stdext::trim(base);

    bool unique = false;
    if (name.starts_with('#')) {
        name.erase(0, 1);
        unique = true;
        styleNode->setTag(name);
        styleNode->setChildValue("__unique", true);
    }

    // A style declared with "#" silently keeps later plain declarations of its name out, while
    // another "#" declaration replaces it. The test precedes the base lookup, so a skipped
    // declaration may name an unknown base without throwing.
    if (const auto it = m_styles.find(name); it != m_styles.end() && !unique && it->second->boolAt("__unique", false))
        return;

    const ZRMLNodePtr baseStyle = getStyle(base);
    if (!baseStyle)
        throw stdext::exception("base style '{}', is not defined", base);

    // Inheritance is resolved once, here: the declaration's values go over a copy of the base, and
    // replacing the base later does not alter styles already derived from it. The tag is set last
    // so that getStyleName answers the bare name.
    ZRMLNodePtr style = baseStyle->clone();
    style->merge(styleNode);
    style->setTag(name);
    addStyle(name, style);
}

// Documents

ZRMLDocumentPtr UIManager::parseDocument(const std::string& file)
{
    ZRMLDocumentPtr document = ZRMLDocument::parse(g_resources.guessFilePath(file, "zrui"), m_variables);
    // Downloaded documents come from a server: they may describe widgets but
    // never run code on this machine.
    const bool downloaded = document->source().starts_with("/downloads/");
    if (downloaded || !m_codeKeysAllowed) {
        bool dropped = false;
        for (const ZRMLNodePtr& node : document->getChildren())
            dropped |= dropCodeKeys(node);
        // Only downloads are worth a warning; when the caller has switched code keys off, dropping
        // them is expected and stays silent.
        if (dropped && downloaded)
            g_logger.warning("Script keys of the downloaded document '{}' are ignored", document->source());
    }
    return document;
}

ZRMLNodePtr UIManager::importDocument(const ZRMLDocumentPtr& document, bool variant)
{
    // A variant's declarations all come first, "&" tags holding a "<" among them.
    if (variant) {
        for (const ZRMLNodePtr& node : document->getChildren()) {
            if (node->tag().find('<') != std::string::npos)
                importStyleFromZRML(node);
        }
    }
    ZRMLNodePtr mainWidget;
    for (const ZRMLNodePtr& node : document->getChildren()) {
        const std::string tag = node->tag();
        if (tag.starts_with('&'))
            continue;
        if (tag.find('<') != std::string::npos) {
            if (!variant)
                importStyleFromZRML(node);
        } else {
            // Styles imported before this throw stay registered, but the document's variables are
            // not stored, since that happens after the loop.
            if (mainWidget)
                throw stdext::exception("cannot have multiple main widgets in zrui files");
            mainWidget = node;
        }
    }
    for (const auto& [name, value] : document->getGlobalVariables())
        m_variables[name] = value;
    return mainWidget;
}

bool UIManager::importStyle(const std::string& file, bool checkDeviceStyles)
{
    const std::string path = g_resources.guessFilePath(file, "zrui");
    try {
        const ZRMLDocumentPtr document = parseDocument(path);
        // Only declarations count here: other nodes are neither styles nor imported.
        for (const ZRMLNodePtr& node : document->getChildren()) {
            const std::string tag = node->tag();
            if (!tag.starts_with('&') && tag.find('<') != std::string::npos)
                importStyleFromZRML(node);
        }
        for (const auto& [name, value] : document->getGlobalVariables())
            m_variables[name] = value;
    } catch (const std::exception& e) {
        // A failure ends the import at the declaration that threw: the earlier ones stay in the
        // table, the file's variables are not taken over, and the variants below are not tried.
        g_logger.error("Failed to import UI styles from '{}': {}", path, e.what());
        return false;
    }

    if (!checkDeviceStyles)
        return true;
    const size_t slash = file.rfind('/');
    const std::string directory = slash == std::string::npos ? std::string() : file.substr(0, slash + 1);
    const std::string fileName = slash == std::string::npos ? file : file.substr(slash + 1);
    const size_t dot = fileName.rfind('.');
    const std::string baseName = dot == std::string::npos ? fileName : fileName.substr(0, dot);
    // Here the short name goes in front: with a short name of "abc", "styles/buttons.zrui" leads
    // to "styles/abc.buttons". Passing false keeps a variant from looking for variants of its own.
    // Its result is ignored, so a variant that fails is logged but does not make the call fail.
    for (const std::string& shortName : {g_platform.getDeviceShortName(), g_platform.getOsShortName()}) {
        if (!shortName.empty())
            importStyle(directory + shortName + "." + baseName, false);
    }
    return true;
}

ZRMLNodePtr UIManager::loadVariant(const std::string& file, const std::string& shortName, const std::string& kind)
{
    try {
        // The short name goes at the end here, so "ui/main.zrui" with "abc" leads to
        // "ui/main.abc". Any exception counts as having no variant, though declarations imported
        // before it remain.
        const ZRMLDocumentPtr document = parseDocument(withoutExtension(file) + "." + shortName);
        g_logger.info("Found {} style '{}' for '{}'", kind, shortName, file);
        return importDocument(document, true);
    } catch (const std::exception& e) {
        g_logger.log(Fw::LogVerbose, fmt::format("No {} ui found for '{}', reason: '{}'", kind, file, e.what()));
        return nullptr;
    }
}

UIWidgetPtr UIManager::loadUI(const std::string& file, const UIWidgetPtr& parent)
{
    try {
        // The widget is built only after the variants are imported, so styles they redefine also
        // apply when the main widget is still the one from the base file. If the base file itself
        // fails, no variant is tried.
        ZRMLNodePtr mainWidget = importDocument(parseDocument(file), false);
        // The system's variant runs last, so its main widget wins over both.
        for (const auto& [shortName, kind] : {std::pair(g_platform.getDeviceShortName(), "device"),
                                              std::pair(g_platform.getOsShortName(), "os")}) {
            if (ZRMLNodePtr variantWidget = loadVariant(file, shortName, kind))
                mainWidget = std::move(variantWidget);
        }
        if (!mainWidget) {
            g_logger.debug("Failed to load a widget from '{}'", file);
            return nullptr;
        }
        return createWidgetFromZRML(mainWidget, parent);
    } catch (const std::exception& e) {
        g_logger.error("Failed to load UI from '{}': {}", file, e.what());
        return nullptr;
    }
}

UIWidgetPtr UIManager::loadUIFromString(const std::string& text, const UIWidgetPtr& parent)
{
    try {
        ZRMLDocumentPtr document = ZRMLDocument::parseText(text, "(string)", m_variables);
        if (!m_codeKeysAllowed) {
            for (const ZRMLNodePtr& node : document->getChildren())
                dropCodeKeys(node);
        }
        const ZRMLNodePtr mainWidget = importDocument(document, false);
        // Text without a main widget gives null without an error, and its declarations and
        // variables still stay for later calls. Device and system variants are not looked up for
        // text.
        return mainWidget ? createWidgetFromZRML(mainWidget, parent) : nullptr;
    } catch (const std::exception& e) {
        g_logger.error("Failed to load UI from string: {}", e.what());
        return nullptr;
    }
}

UIWidgetPtr UIManager::displayUI(const std::string& file)
{
    return loadUI(file, m_rootWidget);
}

// Widget creation

UIWidgetPtr UIManager::createWidget(const std::string& styleName, const UIWidgetPtr& parent)
{
    try {
        // A bare node adds nothing in the merge, so the widget is exactly what its style
        // describes.
        return createWidgetFromZRML(ZRMLNode::create(styleName), parent);
    } catch (const std::exception& e) {
        g_logger.error("Failed to create widget from style '{}': {}", styleName, e.what());
        return nullptr;
    }
}

UIWidgetPtr UIManager::createWidgetFromZRML(const ZRMLNodePtr& widgetNode, const UIWidgetPtr& parent)
{
    // A style that holds itself as a child, directly or through others, would
    // nest without end; no real interface comes near this depth.
    constexpr int MaxNesting = 100;
    thread_local int nesting = 0;
    // The count covers every creation in progress on this thread, including those a script starts
    // from a callback. It is tested before it is raised, so the 101st level throws without
    // unbalancing it.
    if (nesting >= MaxNesting)
        throw stdext::exception("widgets nest deeper than {} levels", MaxNesting);
    ++nesting;
    struct Leave
    {
        // Runs on return and on exceptions alike; otherwise each failed creation would use up a
        // level for good.
        ~Leave() { --nesting; }
    } leave;

    const ZRMLNodePtr style = getStyle(widgetNode->tag());
    if (!style)
        throw stdext::exception("'{}' is not a defined style", widgetNode->tag());

    // The merge and the removal of child nodes below change this node, so it must be a copy or
    // later widgets of the style would lose their children.
    const ZRMLNodePtr mergedStyle = style->clone();
    mergedStyle->merge(widgetNode);
    const std::string className = mergedStyle->stringAt("__class");

    UIWidgetPtr widget;
    try {
        // The class name is that of a Lua global whose "create" field makes the object. A Lua
        // error leaves the widget null and ends in the same exception as a null answer.
        widget = g_lua.callGlobalField<UIWidgetPtr>(className, "create");
    } catch (const LuaException&) {
        // A create that answers something other than a widget.
    }
    if (!widget)
        throw stdext::exception("unable to create widget of type '{}'", className);

    if (parent) {
        // An insert index serves a single child: with 2, the next widget goes in at 2 and the
        // index returns to -1, so the one after it is appended.
        const int32_t insertIndex = parent->getInsertIndex();
        if (insertIndex <= -1) {
            parent->addChild(widget);
        } else {
            parent->insertChild(insertIndex, widget);
            parent->setInsertIndex(-1);
        }
    }

    // The widget already has its parent when this runs, but neither its style nor the children
    // from the markup.
    widget->callLuaField("onCreate");
    widget->setStyleFromNode(mergedStyle);

    // Children are widgets of their own: the stored style keeps the properties.
    try {
        for (const ZRMLNodePtr& childNode : mergedStyle->getChildren()) {
            // Unique nodes are the properties that remain in the style; each other node becomes a
            // child widget, with its tag looked up as a style name.
            if (childNode->isUnique())
                continue;
            createWidgetFromZRML(childNode, widget);
            mergedStyle->removeChild(childNode);
        }
    } catch (...) {
        // A half-built widget goes with its children rather than staying in
        // the tree or keeping itself alive.
        widget->destroy();
        // Each enclosing call catches this in turn and destroys its own widget, so one bad
        // descendant takes down the whole tree being built.
        throw;
    }

    // Children finish their own creation first, so this runs from the innermost widget outwards
    // and can rely on the style and the markup's children being in place.
    widget->callLuaField("onSetup");
    return widget;
}
