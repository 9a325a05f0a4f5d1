#pragma once

// The login form and character list document, and a fixture that loads it
// under a 640 x 480 screen: labels and text edits in inline blocks beside a
// floated logo, a button row floated to the right, and a table with a header
// group and a spanning footer inside a box that scrolls through the bundled
// scroll bar's script. The pointer reaches the interface through the window.

#include "HtmlFixture.h"

#include "framework/graphics/FontManager.h"
#include "framework/platform/PlatformWindow.h"
#include "framework/ui/html/HtmlLayoutQueue.h"
#include "support/FixedAdvanceFont.h"
#include "support/WindowInput.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

constexpr int LoginListRows = 10;

// The table parts say "auto": a width or height left unset is 0 px, which
// neither queues their size pass nor lets the table write their sizes. The
// buttons float as blocks: the style sheet's "text-align: right" is a
// right-and-centre alignment, which the inline rules do not take as an end.
// The extra rules go at the end of the style sheet.
inline std::string loginListDocument(std::string_view extraRules = {})
{
    std::string rows;
    for (int i = 0; i < LoginListRows; ++i)
        rows += fmt::format(R"(<tr id="r{0}"><td id="n{0}">Name {0}</td><td id="l{0}">{1}</td><td id="w{0}">Home</td></tr>)",
                            i, 10 + i);
    return R"(<style>
#page { display: block; width: 640px; height: 480px; text-align: left; }
#logo { display: block; float: left; width: 120px; height: 90px; }
#login { display: block; width: 520px; height: 90px; }
.field { display: block; width: 520px; height: 30px; }
label { display: inline-block; width: 100px; height: 20px; }
input { display: inline-block; width: 200px; height: 20px; }
#buttons { display: block; width: 520px; height: 30px; }
button { display: block; float: right; width: 80px; height: 24px; background-color: #808080; }
button:hover { background-color: #00ff00; }
#listbox { display: block; clear: left; width: 300px; height: 200px; overflow: scroll; }
table { display: table; width: auto; height: auto; }
thead { display: table-header-group; width: auto; height: auto; }
tbody { display: table-row-group; width: auto; height: auto; }
tfoot { display: table-footer-group; width: auto; height: auto; }
tr { display: table-row; width: auto; height: auto; }
th, td { display: table-cell; width: 100px; height: 20px; }
#total { width: auto; }
)" + std::string(extraRules) +
           R"(</style><html><div id="page"><div id="logo"></div><form id="login">)"
           R"(<div class="field" id="userRow"><label id="userLabel">Account</label><input id="user" type="text"></div>)"
           R"(<div class="field" id="passRow"><label id="passLabel">Password</label><input id="pass" type="password"></div>)"
           R"(<div id="buttons"><button id="cancel" value="Cancel"></button><button id="ok" value="Ok"></button></div>)"
           R"(</form><div id="listbox"><table id="list"><thead id="head"><tr id="headRow"><th id="h1">Name</th>)"
           R"(<th id="h2">Level</th><th id="h3">World</th></tr></thead><tbody id="body">)" +
           rows +
           R"(</tbody><tfoot id="foot"><tr id="footRow"><td id="total" colspan="3">10 characters</td></tr></tfoot>)"
           R"(</table></div></div></html>)";
}

class LoginListTest : public HtmlTest
{
protected:
    void SetUp() override
    {
        HtmlTest::SetUp();
        // The scroll bar's script reads the widget's geometry and children.
        // Bound onto the class the widgets already use: registering the class
        // again would give later objects tables the script never sees.
        g_lua.bindClassMemberFunction<UIWidget>("getRect", &UIWidget::getRect);
        g_lua.bindClassMemberFunction<UIWidget>("getPaddingRect", &UIWidget::getPaddingRect);
        g_lua.bindClassMemberFunction<UIWidget>("getVirtualOffset", &UIWidget::getVirtualOffset);
        g_lua.bindClassMemberFunction<UIWidget>("setVirtualOffset", &UIWidget::setVirtualOffset);
        g_lua.bindClassMemberFunction<UIWidget>("getChildren", &UIWidget::getChildren);
        g_lua.bindClassMemberFunction<UIWidget>("isVisible", &UIWidget::isVisible);
        ASSERT_EQ(run(bundledScript("modules/html/scrollbar.lua")), 0);
        importStyles("VerticalScrollBar < UIVerticalScrollBar\n  width: 12\n" + scrollBarKeys);
        g_fonts.setDefaultWidgetFont(fixedAdvanceFont());
        g_window.setOnInputEvent([](const InputEvent& event) { g_ui.inputEvent(event); });
        g_ui.resize({640, 480});
        screen = make("screen");
        g_ui.getRootWidget()->addChild(screen);
        screen->setRect({0, 0, 640, 480});
    }
    void TearDown() override
    {
        if (documentId != 0)
            g_html.destroy(documentId);
        g_window.setOnInputEvent({});
        g_fonts.setDefaultWidgetFont(nullptr);
        HtmlTest::TearDown();
    }

    // Loads the document under the screen and runs the layout queue until it settles.
    void loadDocument(std::string_view extraRules = {})
    {
        documentId = load(loginListDocument(extraRules), screen);
        ASSERT_GT(documentId, 0u);
        for (int i = 0; i < 6 && !htmlLayoutQueue().htmlLayoutQueue.empty(); ++i)
            poll();
        poll();
        EXPECT_TRUE(htmlLayoutQueue().htmlLayoutQueue.empty());
    }

    UIWidgetPtr element(const std::string& id) const { return find(documentId, "#" + id); }

    static std::string bundledScript(const std::string& relative)
    {
        const std::filesystem::path path =
            std::filesystem::path(ZRC_TEST_DATA_DIR) / "../../game_data" / relative;
        std::ifstream file(path);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

    // Keys added to the scroll bar's style, set before SetUp.
    std::string scrollBarKeys;
    WindowInput input;
    UIWidgetPtr screen;
    uint32_t documentId = 0;
};
