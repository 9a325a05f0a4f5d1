#pragma once

#include "framework/markup/ZRMLNode.h"
#include "framework/resources/ResourceManager.h"
#include "framework/ui/UIManager.h"
#include "framework/ui/html/HtmlManager.h"
#include "InterfaceBenchState.h"
#include "support/TemporaryDirectory.h"

// The interface, the HTML manager and a work directory holding "/modules/bench/".
struct HtmlState
{
    HtmlState()
    {
        g_html.init();
        g_resources.init("zrc_bench");
        g_resources.addSearchPath(dir.slashed());
        // The style a document's root widget is made from.
        g_ui.importStyleFromZRML(ZRMLNode::create("UIHTML < UIWidget"));
    }
    ~HtmlState()
    {
        g_resources.terminate();
        g_html.terminate();
        g_ui.clearStyles();
    }
    HtmlState(const HtmlState&) = delete;
    HtmlState& operator=(const HtmlState&) = delete;

    InterfaceState interface;
    TemporaryDirectory dir{"zrc-bench-html"};
};
