#pragma once

#include "framework/core/Event.h"
#include "framework/core/NextPoll.h"
#include "framework/core/ScheduledEvent.h"
#include "framework/core/SpinLock.h"
#include "framework/core/Stats.h"
#include "framework/core/ThreadRoles.h"

#include <atomic>
#include <memory>
#include <set>
#include <string>
#include <vector>

// Where submitting threads leave their work until the polling thread merges it.
// Each thread always uses the same context, so threads rarely meet on a lock;
// the lock sits on its own cache line, away from the vectors it guards.
struct alignas(64) EventDispatcherContext
{
    EventDispatcherContext();

    std::vector<std::shared_ptr<Event>> events;
    std::vector<Event> deferredEvents;
    std::vector<std::shared_ptr<ScheduledEvent>> scheduledEvents;
    alignas(64) SpinLock lock;
    // Set under the lock when the dispatcher shuts down: from then on this
    // context takes nothing, so a late submitter never writes into work that is
    // being discarded.
    bool closed = false;
};

// A queue of work run by the one thread that polls it and filled by any thread.
// Plain events run at the next poll, scheduled and cycle events at the first
// poll at or after their deadline, deferred events at the end of the current
// poll. Submissions before init() or after shutdown() are refused: they return
// an event that is queued nowhere and never runs.
class EventDispatcher
{
public:
    struct Options
    {
        // The statistics kind its polls are timed under.
        int statsType = STATS_RENDER;
        // A plain event submitted from the thread with this number runs at
        // once instead of being queued; null for none.
        const std::atomic<int16_t>* inlineThreadId = nullptr;
        // The loop that polls this dispatcher: submissions wake it, and each
        // poll asks it for the next poll by the earliest scheduled deadline.
        // Null: the dispatcher's own (nextPoll()).
        NextPoll* nextPoll = nullptr;
    };

    EventDispatcher() = default;
    ~EventDispatcher();
    EventDispatcher(const EventDispatcher&) = delete;
    EventDispatcher& operator=(const EventDispatcher&) = delete;

    void init(const Options& options);
    void init() { init(Options{}); }
    void shutdown();
    void poll();

    // How the loop that polls this dispatcher waits for its work.
    NextPoll& nextPoll() { return *m_nextPoll; }

    std::shared_ptr<Event> addEventEx(const std::string& name, Event::Callback callback);
    std::shared_ptr<Event> addEvent(Event::Callback callback) { return addEventEx(defaultEventName(), std::move(callback)); }

    std::shared_ptr<ScheduledEvent> scheduleEventEx(const std::string& name, Event::Callback callback, int delay);
    std::shared_ptr<ScheduledEvent> scheduleEvent(Event::Callback callback, int delay) { return scheduleEventEx("ScheduledEvent", std::move(callback), delay); }

    std::shared_ptr<ScheduledEvent> cycleEventEx(const std::string& name, Event::Callback callback, int delay);
    std::shared_ptr<ScheduledEvent> cycleEvent(Event::Callback callback, int delay) { return cycleEventEx("CycleEvent", std::move(callback), delay); }

    void deferEventEx(const std::string& name, Event::Callback callback);
    void deferEvent(Event::Callback callback) { deferEventEx("DeferEvent", std::move(callback)); }

private:
    static const std::string& defaultEventName();

    using ScheduledSet = std::multiset<std::shared_ptr<ScheduledEvent>, ScheduledEventOrder>;

    // The calling thread's context, or null before init().
    EventDispatcherContext* currentContext() const;
    std::shared_ptr<ScheduledEvent> addScheduledEvent(const std::string& name, Event::Callback callback, int delay, int maxCycles);

    void mergeEvents();
    void executeEvents();
    void executeScheduledEvents();
    void executeDeferredEvents();
    void mergeDeferredEvents();

    Options m_options;
    std::atomic<bool> m_disabled{false};
    // Fixed once init() has published them; kept until destruction so that a
    // thread racing shutdown() always finds a live (closed) context.
    std::unique_ptr<std::unique_ptr<EventDispatcherContext>[]> m_contexts;
    std::atomic<size_t> m_contextCount{0};

    // Owned by the polling thread. The scratch lists are the spare buffers a
    // merge trades for a context's lists.
    std::vector<std::shared_ptr<Event>> m_events;
    std::vector<Event> m_deferredEvents;
    ScheduledSet m_scheduledEvents;
    std::vector<std::shared_ptr<Event>> m_eventsScratch;
    std::vector<Event> m_deferredScratch;
    std::vector<std::shared_ptr<ScheduledEvent>> m_scheduledScratch;

    NextPoll m_ownNextPoll;
    NextPoll* m_nextPoll = &m_ownNextPoll;
};

// Logic thread: game, interface and script work; the only one scripts reach.
// Its polls are timed as STATS_POLL.
extern EventDispatcher g_dispatcher;
// Main thread: window and graphics-resource work. A plain event submitted from
// the main thread itself runs at once (inlineThreadId = &g_mainThreadId).
extern EventDispatcher g_mainDispatcher;
// Map texts.
extern EventDispatcher g_textDispatcher;
