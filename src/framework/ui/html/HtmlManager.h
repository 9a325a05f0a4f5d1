#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <absl/container/flat_hash_map.h>

#include "framework/html/CssStyleSheet.h"
#include "framework/html/HtmlNode.h"

class UISharedStyleCache;
class UIWidget;
using UIWidgetPtr = std::shared_ptr<UIWidget>;

// One loaded HTML file: its node tree, the sheets of its top-level "style" and
// "link" elements and its radio groups. A fragment build works on a copy that
// also holds the fragment's tree.
struct HtmlDocument
{
    HtmlNodePtr root;
    HtmlNodePtr fragmentRoot;
    std::string moduleName;
    std::vector<css::StyleSheet> styleSheets;
    absl::flat_hash_map<std::string, UIWidgetPtr> radioGroups;
};
using HtmlDocumentPtr = std::shared_ptr<HtmlDocument>;

// Turns HTML documents and fragments into widgets (g_html): one widget per
// element and text node, made through g_ui, then the global and document
// sheets, then each widget styled from its node. Logic thread only.
class HtmlManager
{
public:
    using RadioGroups = absl::flat_hash_map<std::string, UIWidgetPtr>;

    // Installs the widget hooks that reach the documents.
    void init();
    // Forgets every document and global sheet and removes the hooks.
    void terminate();

    // The new document's id; 0 when the file holds no nodes. Throws when the
    // file cannot be read. A null parent means the interface's root.
    uint32_t load(const std::string& moduleName, const std::string& fileName, UIWidgetPtr parent);
    // The widget of the fragment's last top-level node; null for an unknown document.
    UIWidgetPtr createWidgetFromHTML(const std::string& html, const UIWidgetPtr& parent, uint32_t documentId);
    // The widget of the first element under "html"; null when there is none.
    UIWidgetPtr getRootWidget(uint32_t documentId) const;
    void destroy(uint32_t documentId);
    // Throws when the file cannot be read.
    void addGlobalStyle(const std::string& path);
    HtmlDocumentPtr findDocument(uint32_t documentId) const;

    // The cascade (HtmlCascade.cpp).
    static bool isInheritedProperty(std::string_view name);
    static void applyStyleSheet(const HtmlNodePtr& root, const css::StyleSheet& sheet);
    static void applyDeclaration(HtmlNode& node, const UIWidget& widget, const std::string& key,
                                 const css::Declaration& declaration, bool universal);
    static void propagateInheritedStyle(const std::string& origin, HtmlNode& node, const std::string& key,
                                        const std::string& property, const std::string& value);
    static void seedInheritedStyles(const HtmlNodePtr& parentNode, const UIWidget& parentWidget,
                                    const HtmlNodePtr& node);

    // Elements to widgets (HtmlElementMapping.cpp).
    static std::string getStyleForTag(const std::string& tag, const HtmlNode& node);
    // With trustedStyles false, script keys in the node's inline and "layout"
    // styles are dropped and counted in droppedKeys. With sharedStyles, widgets
    // whose rules give the same style share it.
    static void applyNodeToWidget(const UIWidgetPtr& widget, const HtmlNodePtr& node, RadioGroups& groups,
                                  const std::string& moduleName, bool trustedStyles = true,
                                  size_t* droppedKeys = nullptr, UISharedStyleCache* sharedStyles = nullptr);
    static void parseInlineStyle(std::string_view text, HtmlNode::ValueMap& map);
    static std::set<std::string, std::less<>> applyPresentationalAttributes(const UIWidget& widget, HtmlNode& node);
    static std::string translateAttributeName(std::string_view styleName, std::string_view tag, std::string name);
    static void addToRadioGroup(const HtmlNode& node, RadioGroups& groups);
    static std::string toPixelLength(std::string text);

    // Script keys ("!", "@", "&" properties) run code; CSS names never begin
    // so. Both return how many were dropped.
    static size_t dropScriptKeys(css::StyleSheet& sheet);
    static size_t dropScriptKeys(HtmlNode::ValueMap& styles);

private:
    struct Build;
    UIWidgetPtr buildDocument(const HtmlDocumentPtr& document, const UIWidgetPtr& parent, const std::string& moduleName,
                              const std::string& fileName, uint32_t id);
    UIWidgetPtr createWidgetTree(const HtmlNodePtr& node, const UIWidgetPtr& parent, Build& build);
    bool processDirectives(const HtmlNodePtr& node, const UIWidgetPtr& parent, const std::string& moduleName);
    // A sheet read through the resource manager; a downloaded one loses its script keys.
    css::StyleSheet readStyleSheet(const std::string& path, size_t& droppedKeys);

    absl::flat_hash_map<uint32_t, HtmlDocumentPtr> m_documents;
    std::vector<css::StyleSheet> m_globalStyleSheets;
    uint32_t m_documentCounter = 0;
};

extern HtmlManager g_html;
