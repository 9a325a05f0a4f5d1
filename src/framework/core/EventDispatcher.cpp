#include "framework/core/EventDispatcher.h"

#include "framework/core/stdext/ThreadId.h"
#include "framework/core/WorkerPool.h"

#include <iterator>
#include <utility>

EventDispatcher g_dispatcher;
EventDispatcher g_mainDispatcher;
EventDispatcher g_textDispatcher;

namespace {

constexpr size_t ReservedEvents = 2000;

// Appends all of from to to and empties from. When from is the longer list the
// two buffers trade places instead, so one busy context moves no element and
// the reserved buffers circulate.
template<typename T>
void appendAll(std::vector<T>& to, std::vector<T>& from)
{
    if (from.empty())
        return;
    if (to.size() < from.size())
        to.swap(from);
    if (!from.empty()) {
        to.insert(to.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
        from.clear();
    }
}

}

EventDispatcherContext::EventDispatcherContext()
{
    events.reserve(ReservedEvents);
    scheduledEvents.reserve(ReservedEvents);
}

EventDispatcher::~EventDispatcher()
{
    // Whatever a discarded callback does while it is destroyed below must find
    // the dispatcher refusing work rather than half torn down.
    m_disabled.store(true);
    m_contextCount.store(0);
}

void EventDispatcher::init(const Options& options)
{
    if (m_disabled.load() || m_contextCount.load() != 0)
        return;
    m_options = options;
    const size_t count = workerThreadCount();
    m_contexts = std::make_unique<std::unique_ptr<EventDispatcherContext>[]>(count);
    for (size_t i = 0; i < count; ++i)
        m_contexts[i] = std::make_unique<EventDispatcherContext>();
    m_scheduledScratch.reserve(ReservedEvents);
    m_contextCount.store(count, std::memory_order_release);
}

EventDispatcherContext* EventDispatcher::currentContext() const
{
    const size_t count = m_contextCount.load(std::memory_order_acquire);
    if (count == 0)
        return nullptr;
    return m_contexts[static_cast<size_t>(stdext::currentThreadId()) % count].get();
}

std::shared_ptr<Event> EventDispatcher::addEventEx(const std::string& name, Event::Callback callback)
{
    if (m_disabled.load(std::memory_order_relaxed))
        return std::make_shared<Event>();
    EventDispatcherContext* context = currentContext();
    if (!context)
        return std::make_shared<Event>();

    if (m_options.inlineThreadId &&
        stdext::currentThreadId() == m_options.inlineThreadId->load(std::memory_order_relaxed)) {
        // An empty callback is as inert here as it is in the queue.
        if (callback)
            callback();
        return std::make_shared<Event>();
    }

    {
        SpinLock::Guard lock(context->lock);
        if (!context->closed) {
            auto event = std::make_shared<Event>(std::move(callback), name);
            context->events.push_back(event);
            return event;
        }
    }
    return std::make_shared<Event>();
}

std::shared_ptr<ScheduledEvent> EventDispatcher::addScheduledEvent(const std::string& name, Event::Callback callback, int delay, int maxCycles)
{
    EventDispatcherContext* context = m_disabled.load(std::memory_order_relaxed) ? nullptr : currentContext();
    if (context) {
        SpinLock::Guard lock(context->lock);
        if (!context->closed) {
            // The deadline is taken inside the lock so that one context's list
            // stays in the order its deadlines were given out.
            auto event = std::make_shared<ScheduledEvent>(name, std::move(callback), delay, maxCycles);
            context->scheduledEvents.push_back(event);
            return event;
        }
    }
    return std::make_shared<ScheduledEvent>(name, Event::Callback{}, delay, maxCycles);
}

std::shared_ptr<ScheduledEvent> EventDispatcher::scheduleEventEx(const std::string& name, Event::Callback callback, int delay)
{
    return addScheduledEvent(name, std::move(callback), delay, 1);
}

std::shared_ptr<ScheduledEvent> EventDispatcher::cycleEventEx(const std::string& name, Event::Callback callback, int delay)
{
    return addScheduledEvent(name, std::move(callback), delay, 0);
}

void EventDispatcher::deferEventEx(const std::string& name, Event::Callback callback)
{
    if (m_disabled.load(std::memory_order_relaxed))
        return;
    EventDispatcherContext* context = currentContext();
    if (!context)
        return;
    SpinLock::Guard lock(context->lock);
    if (!context->closed)
        context->deferredEvents.emplace_back(std::move(callback), name);
}

void EventDispatcher::poll()
{
    StatsScope scope(m_options.statsType, "PollDispatcher");
    if (m_contextCount.load(std::memory_order_acquire) == 0)
        return;
    mergeEvents();
    executeEvents();
    executeScheduledEvents();
    executeDeferredEvents();
}

void EventDispatcher::mergeEvents()
{
    const size_t count = m_contextCount.load(std::memory_order_acquire);
    for (size_t i = 0; i < count; ++i) {
        EventDispatcherContext& context = *m_contexts[i];
        {
            SpinLock::Guard lock(context.lock);
            appendAll(m_events, context.events);
            // Ordering into the set is left for after the lock.
            if (!context.scheduledEvents.empty())
                m_scheduledScratch.swap(context.scheduledEvents);
        }
        if (!m_scheduledScratch.empty()) {
            for (auto& event : m_scheduledScratch)
                m_scheduledEvents.insert(std::move(event));
            m_scheduledScratch.clear();
        }
    }
}

void EventDispatcher::executeEvents()
{
    if (m_events.empty())
        return;
    for (const auto& event : m_events) {
        StatsScope scope(STATS_EVENT, event->getName());
        event->execute();
    }
    m_events.clear();
}

void EventDispatcher::executeScheduledEvents()
{
    EventDispatcherContext* context = currentContext();
    auto it = m_scheduledEvents.begin();
    for (; it != m_scheduledEvents.end(); ++it) {
        const std::shared_ptr<ScheduledEvent>& event = *it;
        if (event->remainingTicks() > 0)
            break;
        {
            StatsScope scope(STATS_EVENT, event->getName());
            event->execute();
        }
        // nextCycle moves the deadline of an element still in the set; that is
        // safe only because the walked range is erased below without comparing.
        // The repeat goes through the context so it runs at most once a poll.
        if (event->nextCycle()) {
            SpinLock::Guard lock(context->lock);
            if (!context->closed)
                context->scheduledEvents.push_back(event);
        }
    }
    m_scheduledEvents.erase(m_scheduledEvents.begin(), it);
}

void EventDispatcher::executeDeferredEvents()
{
    do {
        for (auto& event : m_deferredEvents) {
            StatsScope scope(STATS_EVENT, event.getName());
            event.execute();
        }
        m_deferredEvents.clear();
        mergeDeferredEvents();
    } while (!m_deferredEvents.empty());
}

void EventDispatcher::mergeDeferredEvents()
{
    const size_t count = m_contextCount.load(std::memory_order_acquire);
    for (size_t i = 0; i < count; ++i) {
        EventDispatcherContext& context = *m_contexts[i];
        SpinLock::Guard lock(context.lock);
        appendAll(m_deferredEvents, context.deferredEvents);
    }
}

void EventDispatcher::shutdown()
{
    const size_t count = m_contextCount.load(std::memory_order_acquire);
    if (count == 0 || m_disabled.load()) {
        m_disabled.store(true);
        return;
    }

    // Plain events run, also those that plain events submit while draining.
    do {
        executeEvents();
        mergeEvents();
    } while (!m_events.empty());

    // Close every context. Events another thread slipped in after the last
    // merge were accepted, so they still run; anything submitted from now on is
    // refused. What is discarded is destroyed outside the locks, since a
    // callback's captures may submit or log while they are destroyed.
    m_disabled.store(true);
    std::vector<std::shared_ptr<Event>> lateEvents;
    std::vector<Event> discardedDeferred;
    std::vector<std::shared_ptr<ScheduledEvent>> discardedScheduled;
    for (size_t i = 0; i < count; ++i) {
        EventDispatcherContext& context = *m_contexts[i];
        std::vector<std::shared_ptr<Event>> events;
        std::vector<Event> deferred;
        std::vector<std::shared_ptr<ScheduledEvent>> scheduled;
        {
            SpinLock::Guard lock(context.lock);
            context.closed = true;
            events.swap(context.events);
            deferred.swap(context.deferredEvents);
            scheduled.swap(context.scheduledEvents);
        }
        appendAll(lateEvents, events);
        appendAll(discardedDeferred, deferred);
        appendAll(discardedScheduled, scheduled);
    }
    appendAll(m_events, lateEvents);
    executeEvents();

    ScheduledSet scheduledSet;
    scheduledSet.swap(m_scheduledEvents);
    std::vector<Event> deferredEvents;
    deferredEvents.swap(m_deferredEvents);
    std::vector<std::shared_ptr<Event>>().swap(m_events);
    std::vector<std::shared_ptr<ScheduledEvent>>().swap(m_scheduledScratch);
}
