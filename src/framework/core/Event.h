#pragma once

#include "framework/lua/LuaObject.h"

#include <functional>
#include <string>

// One unit of work for a dispatcher: a callback with a name (its timing label)
// that runs at most once. Handles stay valid after the event has run or was
// cancelled; the callback itself is released as soon as it can no longer run so
// that whatever it captured goes with it. Scripts hold events to cancel or
// inspect pending work.
class Event : public LuaObject
{
public:
    using Callback = std::function<void()>;

    explicit Event(Callback callback = {}, std::string name = "Event");
    Event(const Event&) = default;
    Event(Event&&) noexcept = default;
    Event& operator=(const Event&) = default;
    Event& operator=(Event&&) noexcept = default;
    virtual ~Event() = default;

    virtual void execute();
    void cancel();

    bool isCanceled() const { return m_canceled; }
    bool isExecuted() const { return m_executed; }
    const std::string& getName() const { return m_name; }

protected:
    std::string m_name;
    Callback m_callback;
    bool m_canceled = false;
    bool m_executed = false;
};
