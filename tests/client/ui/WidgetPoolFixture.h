#pragma once

// Client widgets drawn into recorded draw pools: the widget tree's draws go
// through the pool target, so the sectors and lines a client widget adds to
// g_drawPool and the generic parts drawn by UIWidget land in one list. The
// default widget font advances 6 pixels a glyph, 10 high; no GL is needed.
#include "framework/core/EventDispatcher.h"
#include "framework/graphics/FontManager.h"
#include "framework/ui/UIPoolDrawTarget.h"
#include "framework/ui/UIWidget.h"
#include "support/DrawRecorder.h"
#include "support/FixedAdvanceFont.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

class WidgetPoolFixture : public testing::Test
{
protected:
    void SetUp() override
    {
        g_dispatcher.init();
        UIDrawTarget::install(&target);
        g_fonts.setDefaultWidgetFont(fixedAdvanceFont());
    }
    void TearDown() override
    {
        for (const UIWidgetPtr& widget : made)
            widget->destroy();
        made.clear();
        g_dispatcher.poll();
        g_fonts.setDefaultWidgetFont(nullptr);
        UIDrawTarget::install(nullptr);
    }

    template<typename Widget>
    std::shared_ptr<Widget> make(const Rect& rect)
    {
        auto widget = std::make_shared<Widget>();
        widget->setRect(rect);
        made.push_back(widget);
        return widget;
    }
    // What the widget alone records into the interface pool.
    std::vector<RecordedDraw> drawn(const UIWidgetPtr& widget)
    {
        return recorder.record(FOREGROUND_UI, [&] { widget->drawSelf(FOREGROUND_UI); });
    }

    DrawRecorder recorder;
    UIPoolDrawTarget target;
    std::vector<UIWidgetPtr> made;
};
