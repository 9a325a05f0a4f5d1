#pragma once

#include "framework/core/Clock.h"
#include "framework/core/EventDispatcher.h"
#include "framework/lua/LuaBindings.h"
#include "framework/lua/LuaCallbacks.h"
#include "framework/ui/UIDrawTarget.h"
#include "framework/ui/UIManager.h"
#include "framework/ui/UIWidget.h"
#include "framework/ui/UIWidgetHooks.h"
#include "framework/lua/LuaTestSupport.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// One draw a widget tree recorded, with the pool state it was recorded in.
struct RecordedDraw
{
    std::string kind; // "fill" or "outline"
    Rect rect;
    Color color;
    Rect clip;
    float opacity = 1.0f;
    DrawOrder order = 0;
    // The rotations in force, outermost first, as "centre x,y angle".
    std::vector<std::string> transforms;
    std::string shader;
};

// Stands in for the interface's draw pool: keeps the state the widgets set and
// lists every draw with that state, and every state call in order.
class DrawRecorder : public UIDrawTarget
{
public:
    DrawRecorder() { UIDrawTarget::install(this); }
    ~DrawRecorder() override { UIDrawTarget::install(nullptr); }
    DrawRecorder(const DrawRecorder&) = delete;
    DrawRecorder& operator=(const DrawRecorder&) = delete;

    Rect getClipRect() const override { return clip; }
    void setClipRect(const Rect& rect) override
    {
        clip = rect;
        calls.push_back("clip " + text(rect));
    }
    float getOpacity() const override { return opacity; }
    void setOpacity(float value) override
    {
        opacity = value;
        calls.push_back(fmt::format("opacity {}", value));
    }
    void pushTransformMatrix() override
    {
        saved.push_back(transforms);
        calls.emplace_back("push");
    }
    void popTransformMatrix() override
    {
        ASSERT_FALSE(saved.empty()) << "a pop without its push";
        transforms = saved.back();
        saved.pop_back();
        calls.emplace_back("pop");
    }
    void rotate(const Point& center, float radians) override
    {
        transforms.push_back(fmt::format("{},{} {:.4f}", center.x, center.y, radians));
        calls.push_back("rotate " + transforms.back());
    }
    void setDrawOrder(DrawOrder value) override { order = value; }
    void resetDrawOrder() override { order = 0; }
    void setShaderProgram(const ShaderProgramPtr& program) override { shader = shaderName(program); }
    void resetShaderProgram() override { shader.clear(); }
    void addFilledRect(const Rect& rect, const Color& color) override { add("fill", rect, color); }
    void addBoundingRect(const Rect& rect, const Color& color, int lineWidth) override
    {
        add(fmt::format("outline {}", lineWidth), rect, color);
    }
    void repaint(DrawPoolType type) override { repaints += type == FOREGROUND_UI; }
    ShaderProgramPtr getShader(std::string_view name) const override
    {
        const auto it = shaders.find(std::string(name));
        return it == shaders.end() ? nullptr : it->second;
    }

    // A shader the lookup knows by name. Shader programs are only handed on
    // and compared by the widgets, so a token stands for one.
    ShaderProgramPtr addShader(const std::string& name)
    {
        auto token = std::make_shared<int>(0);
        ShaderProgramPtr program(token, reinterpret_cast<ShaderProgram*>(token.get()));
        shaders[name] = program;
        return program;
    }
    std::string shaderName(const ShaderProgramPtr& program) const
    {
        for (const auto& [name, known] : shaders) {
            if (known == program)
                return name;
        }
        return program ? "?" : "";
    }

    // The draws as "kind x,y wxh rrggbbaa", in order.
    std::vector<std::string> drawTexts() const
    {
        std::vector<std::string> texts;
        for (const RecordedDraw& draw : draws)
            texts.push_back(fmt::format("{} {} {:08x}", draw.kind, text(draw.rect), draw.color.getRgba()));
        return texts;
    }

    static std::string text(const Rect& rect)
    {
        return fmt::format("{},{} {}x{}", rect.x1, rect.y1, rect.getWidth(), rect.getHeight());
    }

    std::vector<RecordedDraw> draws;
    std::vector<std::string> calls;
    Rect clip;
    float opacity = 1.0f;
    DrawOrder order = 0;
    std::vector<std::string> transforms;
    std::vector<std::vector<std::string>> saved;
    std::string shader;
    int repaints = 0;
    std::map<std::string, ShaderProgramPtr> shaders;

private:
    void add(std::string kind, const Rect& rect, const Color& color)
    {
        draws.push_back({std::move(kind), rect, color, clip, opacity, order, transforms, shader});
    }
};

// A widget test: a fresh script state (LuaTest) with the bare widget class (its factory
// "create" and "getId" for the handlers), the logic dispatcher driven by
// poll(), the interface manager's root, the frame clock and captured log
// lines. Handlers installed with listen() write "id.event(arguments)" lines
// that events() returns.
class WidgetTest : public LuaTest
{
protected:
    void SetUp() override
    {
        g_clock.update();
        LuaTest::SetUp();
        g_lua.registerClass<UIWidget, LuaObject>();
        g_lua.bindClassStaticFunction<UIWidget>("create", [] { return std::make_shared<UIWidget>(); });
        g_lua.bindClassMemberFunction<UIWidget>("getId", &UIWidget::getId);
        g_dispatcher.init({.statsType = STATS_POLL});
        g_ui.init();
        run(R"(
            events = {}
            local function show(value)
                local kind = type(value)
                if kind == 'table' then
                    if value.x ~= nil and value.width ~= nil then
                        return string.format('%d,%d %dx%d', value.x, value.y, value.width, value.height)
                    elseif value.x ~= nil then
                        return string.format('%d,%d', value.x, value.y)
                    end
                    return 'table'
                elseif kind == 'userdata' then
                    return value:getId()
                end
                return tostring(value)
            end
            function record(field, answer)
                return function(self, ...)
                    local shown = {}
                    for i = 1, select('#', ...) do shown[#shown + 1] = show((select(i, ...))) end
                    events[#events + 1] = self:getId() .. '.' .. field .. '(' .. table.concat(shown, ' ') .. ')'
                    return answer
                end
            end
        )");
    }

    void TearDown() override
    {
        g_ui.terminate();
        for (const UIWidgetPtr& widget : m_made) {
            if (!widget->isDestroyed())
                widget->destroy();
        }
        m_made.clear();
        // Deferred and posted work holds widgets until it ran.
        poll();
        poll();
        setUIWidgetHooks({});
        LuaTest::TearDown();
    }

    // A widget destroyed at the end of the test; with an id, an explicit one.
    UIWidgetPtr make(const std::string& id = {})
    {
        auto widget = std::make_shared<UIWidget>();
        if (!id.empty())
            widget->setId(id);
        m_made.push_back(widget);
        return widget;
    }
    // A widget with children of these ids, added in order.
    UIWidgetPtr makeParent(const std::string& id, const std::vector<std::string>& childIds)
    {
        UIWidgetPtr parent = make(id);
        for (const std::string& childId : childIds)
            parent->addChild(make(childId));
        return parent;
    }
    UIWidgetPtr child(const UIWidgetPtr& parent, const std::string& id) { return parent->getChildById(id); }

    // One poll of the logic dispatcher: posted work, then the deferred work of the poll.
    static void poll() { g_dispatcher.poll(); }

    // A layout that has not settled after this many passes of one poll never will.
    static constexpr int LayoutPassGuard = 10000;
    // The passes the widget's layout makes in one poll. At the guard the
    // layout's updates are turned off, so a layout that never settles ends
    // the poll and fails the test instead of hanging it.
    static int layoutPassesInOnePoll(const UIWidgetPtr& widget)
    {
        g_lua.bindGlobalFunction("stopLayout", [widget] { widget->getLayout()->disableUpdates(); });
        setGlobal("counted", widget);
        run(fmt::format("passes = 0\n"
                        "counted.onLayoutUpdate = function() passes = passes + 1 if passes == {} then stopLayout() end end",
                        LayoutPassGuard));
        poll();
        return eval<int>("passes");
    }

    static void setGlobal(const std::string& name, const LuaObjectPtr& object)
    {
        luavalue_push(object);
        g_lua.setGlobal(name);
    }

    // Records every call of the handler field; a bool handler answers the answer.
    static void listen(const UIWidgetPtr& widget, const std::string& field, const std::string& answer = "nil")
    {
        setGlobal("listened", widget);
        run(fmt::format("listened.{} = record('{}', {})", field, field, answer));
    }
    static std::vector<std::string> events()
    {
        std::vector<std::string> lines;
        const int count = eval<int>("#events");
        for (int i = 1; i <= count; ++i)
            lines.push_back(eval<std::string>(fmt::format("events[{}]", i)));
        return lines;
    }
    static void clearEvents() { run("events = {}"); }

private:
    std::vector<UIWidgetPtr> m_made;
};

using Strings = std::vector<std::string>;
