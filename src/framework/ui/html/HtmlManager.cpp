/*
 * Loads HTML documents and fragments, builds their widgets and keeps a record of each document
 * under its id. Both load and createWidgetFromHTML end in buildDocument, which works in phases: it
 * makes the widget tree, applies the style sheets to the node tree, and only then styles each
 * widget and fires its creation event. Scripts can run in several of these phases, so lists are
 * copied before they are walked and widgets are checked for destruction. Styles from fragments and
 * downloaded files lose their script keys on the way. The global sheets and the document map are
 * shared by all builds.
 */
#include "framework/ui/html/HtmlManager.h"

#include "framework/core/Logger.h"
#include "framework/core/stdext/StringUtils.h"
#include "framework/html/CssParser.h"
#include "framework/html/HtmlParser.h"
#include "framework/lua/LuaCallbacks.h"
#include "framework/resources/ResourceManager.h"
#include "framework/ui/UIManager.h"
#include "framework/ui/UISharedStyleCache.h"
#include "framework/ui/UIWidget.h"
#include "framework/ui/UIWidgetHooks.h"

#include <map>
#include <optional>
#include <utility>

HtmlManager g_html;

namespace {

// The path is resolved before the test, so the answer depends on where the file is really found
// and not on how it was written.
bool isDownloaded(const std::string& path)
{
    return g_resources.resolvePath(path).starts_with("/downloads/");
}

// The first character decides: "!width" is a script key, "width" is not.
bool isScriptKey(std::string_view property)
{
    return property.starts_with('!') || property.starts_with('@') || property.starts_with('&');
}

// Counts the ancestors: 0 for a root and for null, 2 for a node with a parent and a grandparent. A
// fragment's parse is given this depth for the place it will go.
size_t nodeDepth(const HtmlNodePtr& node)
{
    size_t depth = 0;
    for (const HtmlNode* up = node ? node->parentNode() : nullptr; up; up = up->parentNode())
        ++depth;
    return depth;
}

std::map<std::string, std::string> attributeTable(const HtmlNode& node)
{
    std::map<std::string, std::string> table;
    for (const auto& [name, value] : node.getAttributes())
        table.emplace(name, value);
    return table;
}

// A node's attribute table and its markup as the arguments of a script event:
// made only when pushed, that is when a handler is there to take them.
struct AttributesArgument
{
    // A reference, so the argument must not outlive the call it is passed to.
    const HtmlNode& node;
};
// The leading colons are needed: the overload declared here hides the general ones from an
// unqualified call.
int luavalue_push(const AttributesArgument& argument)
{
    return ::luavalue_push(attributeTable(argument.node));
}

struct OuterHtmlArgument
{
    const HtmlNode& node;
};
int luavalue_push(const OuterHtmlArgument& argument)
{
    return ::luavalue_push(argument.node.getOuterHtml());
}

}

// What one build shares between its steps. It holds its record, so scripts
// that load or destroy documents meanwhile leave the record valid.
struct HtmlManager::Build
{
    // For a fragment this is the temporary copy and not the stored record.
    HtmlDocumentPtr document;
    std::string moduleName;
    uint32_t id = 0;
    // Fragments and downloaded files may carry server text: their styles run no code.
    bool trustedStyles = true;
    // Summed over the sheets, style attributes and layout attributes of the build, so that one
    // warning covers them all.
    size_t droppedKeys = 0;
    // The widgets made, each before its children, with their nodes.
    std::vector<std::pair<UIWidgetPtr, HtmlNodePtr>> created;
    // Elements of the same rules (the cells of a table, the items of a list)
    // share their widgets' style.
    UISharedStyleCache sharedStyles;
};

// Changes three entries in a copy of the current hooks and sets it back, which leaves the other
// hooks as they were. They capture this object, so terminate has to remove them.
void HtmlManager::init()
{
    UIWidgetHooks hooks = uiWidgetHooks();
    hooks.createWidgetFromHTML = [this](const std::string& markup, const UIWidgetPtr& parent, int documentId) {
        return createWidgetFromHTML(markup, parent, static_cast<uint32_t>(documentId));
    };
    // A document is named after the module that loaded it.
    const auto moduleOf = [this](int documentId) -> std::optional<std::string> {
        const HtmlDocumentPtr document = findDocument(static_cast<uint32_t>(documentId));
        return document ? std::optional<std::string>(document->moduleName) : std::nullopt;
    };
    hooks.findHtmlDocumentName = moduleOf;
    hooks.findHtmlDocumentModule = moduleOf;
    setUIWidgetHooks(std::move(hooks));
}

// The hooks go first, so no lookup through them can meet half-cleared records. Resetting the
// counter makes the next document number 1 again.
void HtmlManager::terminate()
{
    UIWidgetHooks hooks = uiWidgetHooks();
    hooks.createWidgetFromHTML = nullptr;
    hooks.findHtmlDocumentName = nullptr;
    hooks.findHtmlDocumentModule = nullptr;
    setUIWidgetHooks(std::move(hooks));
    m_documents.clear();
    m_globalStyleSheets.clear();
    m_documentCounter = 0;
}

// Returns a shared pointer, so the caller's record stays alive even if a script destroys the
// document meanwhile.
HtmlDocumentPtr HtmlManager::findDocument(uint32_t documentId) const
{
    const auto it = m_documents.find(documentId);
    return it == m_documents.end() ? nullptr : it->second;
}

// Returns 0 when the file holds no nodes. Ids are counted from 1, so 0 stands for no document.
uint32_t HtmlManager::load(const std::string& moduleName, const std::string& fileName, UIWidgetPtr parent)
{
    const std::string path = "/modules/" + moduleName + "/" + fileName;
    const HtmlNodePtr root = parseHtml(g_resources.readFileContents(path));
    if (root->getChildren().empty())
        return 0;
    if (!parent)
        parent = g_ui.getRootWidget();

    // The record is stored before the build because scripts running during it may look the
    // document up by this id.
    const uint32_t id = ++m_documentCounter;
    auto document = std::make_shared<HtmlDocument>();
    document->root = root;
    document->moduleName = moduleName;
    m_documents[id] = document;
    buildDocument(document, parent, moduleName, fileName, id);
    return id;
}

// Builds extra markup into a loaded document and answers null for an unknown id.
UIWidgetPtr HtmlManager::createWidgetFromHTML(const std::string& html, const UIWidgetPtr& parent, uint32_t documentId)
{
    const HtmlDocumentPtr document = findDocument(documentId);
    if (!document)
        return nullptr;
    std::string text = html;
    stdext::trim(text);
    // Widgets are made only from the children of an html element, so "<b>x</b>" has to become
    // "<html><b>x</b></html>".
    if (!text.starts_with("<html>"))
        text = "<html>" + text + "</html>";

    // Sheets and radio groups the fragment brings serve this build only.
    auto fragment = std::make_shared<HtmlDocument>(*document);
    // The copied record still points to the document's own root, so the new nodes join the real
    // tree although the record is temporary.
    fragment->fragmentRoot = parseHtml(text, nodeDepth(parent ? parent->getHtmlNode() : nullptr));
    return buildDocument(fragment, parent, document->moduleName, {}, documentId);
}

UIWidgetPtr HtmlManager::buildDocument(const HtmlDocumentPtr& document, const UIWidgetPtr& parent,
                                       const std::string& moduleName, const std::string& fileName, uint32_t id)
{
    const std::string basePath = "/modules/" + moduleName + "/";
    const bool isFragment = document->fragmentRoot != nullptr;
    const HtmlNodePtr top = isFragment ? document->fragmentRoot : document->root;
    const HtmlNodePtr parentNode = parent ? parent->getHtmlNode() : nullptr;
    // Read before any widget is made, since making one changes the parent's children.
    const int32_t insertIndex = parent ? parent->getInsertIndex() : -1;

    Build build;
    build.document = document;
    build.moduleName = moduleName;
    build.id = id;
    // Decided once for the markup's own styles. A linked sheet is judged by its own path in
    // readStyleSheet instead.
    build.trustedStyles = !isFragment && !isDownloaded(basePath + fileName);

    UIWidgetPtr result;
    std::string scriptText;
    std::string scriptHtml;
    // A copy, because directives and creation can run scripts that change the tree.
    const HtmlNodeList topNodes = top->getChildren();
    for (const HtmlNodePtr& node : topNodes) {
        const std::string& tag = node->getTag();
        if (tag == "style") {
            css::StyleSheet sheet = css::parse(node->getTextContent());
            if (!build.trustedStyles)
                build.droppedKeys += dropScriptKeys(sheet);
            document->styleSheets.push_back(std::move(sheet));
        } else if (tag == "link") {
            if (!node->hasAttribute("href"))
                continue;
            const std::string path = basePath + node->getAttribute("href");
            try {
                document->styleSheets.push_back(readStyleSheet(path, build.droppedKeys));
            } catch (const std::exception& e) {
                // The document is stored and its widgets are being made: a
                // missing sheet leaves it unstyled, not half-built.
                g_logger.error("Unable to read the style sheet '{}' of module '{}': {}", path, moduleName, e.what());
            }
        } else if (tag == "script") {
            // Only kept here: the script is handed over after the whole tree has been made,
            // whatever its position in the markup.
            scriptText = node->getText();
            scriptHtml = node->getOuterHtml();
        } else if (tag == "html") {
            const HtmlNodeList children = node->getChildren();
            for (const HtmlNodePtr& child : children) {
                // The fragment is not attached to the parent's node yet, so the inherited values
                // are given to it explicitly before its widgets are made.
                if (isFragment && parentNode)
                    seedInheritedStyles(parentNode, *parent, child);
                result = createWidgetTree(child, parent, build);
            }
        }
    }

    // The script receives the widgets before any sheet or attribute has been applied to them.
    if (result && !scriptText.empty())
        result->callLuaField("__scriptHtml", moduleName, scriptText, scriptHtml);

    // Where the UI manager put the build's first widget.
    if (isFragment && result && parentNode && result->getHtmlNode()) {
        // The index counts from 1 and the node list from 0: 3 inserts at position 2, while 0 or
        // less appends. This must come before the sheets, which reach the nodes through the
        // document's root.
        if (insertIndex >= 1)
            parentNode->insertChild(result->getHtmlNode(), static_cast<size_t>(insertIndex - 1));
        else
            parentNode->appendChild(result->getHtmlNode());
    }

    // Global sheets go first and the document's own after them. Both run over the whole tree, also
    // when just a fragment was added.
    for (const css::StyleSheet& sheet : m_globalStyleSheets)
        applyStyleSheet(document->root, sheet);
    for (const css::StyleSheet& sheet : document->styleSheets)
        applyStyleSheet(document->root, sheet);

    // Parents come before their children, so when a parent's creation event fires, its children
    // exist but have not been styled yet.
    for (const auto& [widget, node] : build.created) {
        if (widget->isDestroyed())
            continue;
        applyNodeToWidget(widget, node, document->radioGroups, moduleName, build.trustedStyles, &build.droppedKeys,
                          &build.sharedStyles);
        widget->scheduleHtmlUpdate(PropHtmlPositionDirty);
        widget->callLuaField("onCreateByHTML", node->getTag(), AttributesArgument{*node}, moduleName,
                             OuterHtmlArgument{*node});
    }

    if (build.droppedKeys > 0)
        g_logger.warning("Script keys in the styles of HTML from outside module '{}' are ignored ({} dropped)",
                         moduleName, build.droppedKeys);

    if (isFragment && result)
        result->refreshAutoSizedAncestors(insertIndex >= 0);
    return result;
}

// Returns null when a directive took the node or it gets no widget; the children are then not
// visited.
UIWidgetPtr HtmlManager::createWidgetTree(const HtmlNodePtr& node, const UIWidgetPtr& parent, Build& build)
{
    if (!processDirectives(node, parent, build.moduleName))
        return nullptr;
    const HtmlNodeType type = node->getType();
    if (type == HtmlNodeType::Comment || type == HtmlNodeType::Declaration)
        return nullptr;

    // Text nodes have no tag to look up; they and elements of an unknown style become UIHTML.
    std::string style =
        type == HtmlNodeType::Element ? g_ui.getStyleName(getStyleForTag(node->getTag(), *node)) : std::string();
    if (style.empty())
        style = "UIHTML";
    // A widget the UI manager cannot make (it logs why) leaves its subtree without widgets.
    const UIWidgetPtr widget = g_ui.createWidget(style, parent);
    if (!widget)
        return nullptr;

    build.created.emplace_back(widget, node);
    // Node and widget are linked both ways before the children are made, because processDirectives
    // looks at the parent's node.
    node->setWidget(widget);
    widget->setHtmlNode(node);
    widget->setHtmlDocumentId(static_cast<int32_t>(build.id));
    widget->assignHtmlId();

    // Text takes neither focus nor mouse input of its own. An expression is stored as a "*text"
    // attribute, so that applyNodeToWidget passes it to the scripts for binding.
    if (type == HtmlNodeType::Text) {
        widget->setTextAlign(Fw::AlignTopLeft);
        widget->setFocusable(false);
        widget->setPhantom(true);
        if (node->isExpression())
            node->setAttribute("*text", node->getText());
    }

    const HtmlNodeList children = node->getChildren();
    for (const HtmlNodePtr& child : children)
        createWidgetTree(child, widget, build);
    return widget;
}

// Returns false when a script has taken the node over, so no widget is made from it here. Under a
// parent without an HTML node nothing is checked.
bool HtmlManager::processDirectives(const HtmlNodePtr& node, const UIWidgetPtr& parent, const std::string& moduleName)
{
    if (!parent || !parent->getHtmlNode())
        return true;
    const std::string forExpression = node->getAttribute("*for");
    if (!forExpression.empty()) {
        const std::string finished = node->getAttribute("*for-finished");
        // Removed before the markup is taken below; otherwise each copy built from that markup
        // would start the loop again.
        node->removeAttribute("*for");
        node->removeAttribute("*for-finished");
        // The number of children made so far tells the script where in the parent the loop stands.
        const auto childCount = static_cast<int32_t>(parent->getChildCount());
        parent->callLuaField("__childFor", moduleName, forExpression, node->getOuterHtml(), childCount, finished);
        return false;
    }
    // Children of a select become entries of its combo box, given by text and value, and not
    // widgets.
    if (parent->getHtmlNode()->getTag() == "select") {
        parent->callLuaField("addOptionFromHtml", node->getTextContent(), node->getAttribute("value"));
        return false;
    }
    return true;
}

UIWidgetPtr HtmlManager::getRootWidget(uint32_t documentId) const
{
    const HtmlDocumentPtr document = findDocument(documentId);
    if (!document)
        return nullptr;
    const HtmlNodePtr node = document->root->querySelector("html > :first");
    return node ? node->getWidget() : nullptr;
}

void HtmlManager::destroy(uint32_t documentId)
{
    const auto it = m_documents.find(documentId);
    if (it == m_documents.end())
        return;
    // Holds the record while widgets are destroyed, as their handlers may change the document map.
    // For the same reason the erase at the end goes by id and not by iterator.
    const HtmlDocumentPtr document = it->second;
    if (const HtmlNodePtr html = document->root->querySelector("html")) {
        // The widgets are collected first, so that destroying one cannot disturb the walk over the
        // nodes.
        UIWidgetList widgets;
        for (const HtmlNodePtr& child : html->getChildren()) {
            if (const UIWidgetPtr& widget = child->getWidget())
                widgets.push_back(widget);
        }
        for (const UIWidgetPtr& widget : widgets) {
            if (!widget->isDestroyed())
                widget->destroy();
        }
    }
    for (const auto& [name, group] : document->radioGroups) {
        if (group && !group->isDestroyed())
            group->destroy();
    }
    m_documents.erase(documentId);
}

// Takes effect with the next build, which applies the global sheets in the order they were added.
// If reading fails, the exception passes on and no sheet is added.
void HtmlManager::addGlobalStyle(const std::string& path)
{
    size_t droppedKeys = 0;
    m_globalStyleSheets.push_back(readStyleSheet(path, droppedKeys));
    if (droppedKeys > 0)
        g_logger.warning("Script keys of the downloaded style sheet '{}' are ignored", path);
}

// Adds to the caller's count and does not reset it, so one counter can serve several sheets.
css::StyleSheet HtmlManager::readStyleSheet(const std::string& path, size_t& droppedKeys)
{
    css::StyleSheet sheet = css::parse(g_resources.readFileContents(path));
    if (isDownloaded(path))
        droppedKeys += dropScriptKeys(sheet);
    return sheet;
}

// Removes declarations but keeps their rules, even those left empty, and returns how many were
// removed.
size_t HtmlManager::dropScriptKeys(css::StyleSheet& sheet)
{
    size_t dropped = 0;
    for (css::Rule& rule : sheet.rules) {
        dropped += std::erase_if(rule.declarations,
                                 [](const css::Declaration& declaration) { return isScriptKey(declaration.property); });
    }
    return dropped;
}

size_t HtmlManager::dropScriptKeys(HtmlNode::ValueMap& styles)
{
    return std::erase_if(styles, [](const auto& entry) { return isScriptKey(entry.first); });
}
