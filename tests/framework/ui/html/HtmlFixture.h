#pragma once

#include "framework/resources/ResourceManager.h"
#include "framework/ui/html/HtmlManager.h"
#include "support/TemporaryDirectory.h"
#include "support/WidgetTest.h"

#include <string>
#include <vector>

// Documents read from a temporary work directory ("/modules/<module>/<file>"),
// with stub zrui styles for the elements that have one: every widget is made by
// the script class UIRecorded, whose HTML events append lines
// "event(argument|argument...)" to calls (tables as sorted "{key=value,...}",
// widgets as their HTML id). A script hook onCreateHook(widget, tag), when
// set, runs inside "onCreateByHTML". The element "marked" has the style
// "Marked" (opacity 0.5). UIRadioGroup makes groups recording
// "addWidget(html id)".
class HtmlTest : public WidgetTest
{
protected:
    void SetUp() override
    {
        WidgetTest::SetUp();
        g_resources.init("test_html");
        ASSERT_TRUE(g_resources.setWriteDir(dir.path().string()));
        ASSERT_TRUE(g_resources.addSearchPath(dir.path().string()));
        g_lua.bindClassMemberFunction<UIWidget>("getHtmlId", &UIWidget::getHtmlId);
        run(R"(
            calls = {}
            local function show(value)
                local kind = type(value)
                if kind == 'table' then
                    local keys = {}
                    for key in pairs(value) do keys[#keys + 1] = key end
                    table.sort(keys)
                    local parts = {}
                    for _, key in ipairs(keys) do parts[#parts + 1] = key .. '=' .. tostring(value[key]) end
                    return '{' .. table.concat(parts, ',') .. '}'
                elseif kind == 'userdata' then
                    return value:getHtmlId()
                end
                return tostring(value)
            end
            function recordCall(name, ...)
                local shown = {}
                for i = 1, select('#', ...) do shown[#shown + 1] = show((select(i, ...))) end
                calls[#calls + 1] = name .. '(' .. table.concat(shown, '|') .. ')'
            end
            UIRecorded = {}
            function UIRecorded.create()
                local widget = UIWidget.create()
                for _, name in ipairs({ '__applyOrBindHtmlAttribute', '__onHtmlProcessFinished', '__childFor',
                                        'addOptionFromHtml', '__scriptHtml' }) do
                    widget[name] = function(self, ...) recordCall(name, ...) end
                end
                widget.onCreateByHTML = function(self, tag, ...)
                    recordCall('onCreateByHTML', tag, ...)
                    if onCreateHook then onCreateHook(self, tag) end
                end
                return widget
            end
            UIRadioGroup = {}
            function UIRadioGroup.create()
                local group = UIWidget.create()
                group.addWidget = function(self, widget) recordCall('addWidget', widget) end
                return group
            end
        )");
        importStyles("UIHTML < UIRecorded\n"
                     "TextEdit < UIRecorded\n"
                     "MultilineTextEdit < UIRecorded\n"
                     "HorizontalSeparator < UIRecorded\n"
                     "QtCheckBox < UIRecorded\n"
                     "QtComboBox < UIRecorded\n"
                     "Marked < UIRecorded\n"
                     "  opacity: 0.5\n");
        g_html.init();
    }

    void TearDown() override
    {
        g_html.terminate();
        g_ui.clearStyles();
        WidgetTest::TearDown();
        g_resources.terminate();
    }

    void importStyles(const std::string& text)
    {
        dir.write("styles.zrui", text);
        ASSERT_TRUE(g_ui.importStyle("/styles"));
    }

    // Writes the document as "/modules/mod/<file>" and loads it under the parent.
    uint32_t load(const std::string& html, const UIWidgetPtr& parent = nullptr, const std::string& file = "doc.html")
    {
        dir.write("modules/mod/" + file, html);
        return g_html.load("mod", file, parent);
    }

    // The widget of the first node the selector finds in the document.
    static UIWidgetPtr find(uint32_t documentId, const std::string& selector)
    {
        const HtmlDocumentPtr document = g_html.findDocument(documentId);
        const HtmlNodePtr node = document ? document->root->querySelector(selector) : nullptr;
        return node ? node->getWidget() : nullptr;
    }

    // The value of a plain key of the widget's style, "<none>" without one.
    static std::string styleValue(const UIWidgetPtr& widget, const std::string& key)
    {
        const ZRMLNodePtr child = widget && widget->getStyle() ? widget->getStyle()->findChild(key) : nullptr;
        return child ? child->rawValue() : "<none>";
    }

    // "value from-origin !important *" as the node keeps the property under the key.
    static std::string ruleValue(const HtmlNodePtr& node, const std::string& key, const std::string& property)
    {
        const auto& rules = node->getRuleStyles();
        const auto group = rules.find(key);
        if (group == rules.end())
            return "<none>";
        const auto value = group->second.find(property);
        if (value == group->second.end())
            return "<none>";
        std::string text = value->second.value;
        if (!value->second.inheritedFrom.empty())
            text += " from " + value->second.inheritedFrom;
        if (value->second.important)
            text += " !important";
        if (value->second.fromUniversal)
            text += " *";
        return text;
    }

    static std::vector<std::string> calls()
    {
        std::vector<std::string> lines;
        const int count = eval<int>("#calls");
        for (int i = 1; i <= count; ++i)
            lines.push_back(eval<std::string>(fmt::format("calls[{}]", i)));
        return lines;
    }
    // The recorded calls whose text starts with the prefix.
    static std::vector<std::string> callsStartingWith(const std::string& prefix)
    {
        std::vector<std::string> lines;
        for (const std::string& line : calls()) {
            if (line.starts_with(prefix))
                lines.push_back(line);
        }
        return lines;
    }
    static void clearCalls() { run("calls = {}"); }

    TemporaryDirectory dir{"zrc-html"};
};
