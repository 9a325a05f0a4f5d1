#include "framework/core/EventDispatcher.h"

#include "framework/core/BlockCache.h"
#include "framework/core/Clock.h"
#include "framework/core/stdext/ThreadId.h"
#include "framework/core/WorkerPool.h"

#include <iterator>
#include <utility>

EventDispatcher g_dispatcher;
EventDispatcher g_mainDispatcher;
EventDispatcher g_textDispatcher;

namespace {

constexpr size_t ReservedEvents = 2000;

// The wait of the loop running on this thread, known once the loop polled a
// dispatcher that it alone waits for.
thread_local const NextPoll* t_ownLoop = nullptr;

// A timer the loop sets for itself (a walk's next step) only needs its
// deadline: a wake-up would end the loop's next sleep at once, for a poll with
// nothing due.
void askForPoll(NextPoll& next, const ScheduledEvent& event)
{
    if (t_ownLoop == &next)
        next.pollBy(g_clock.realMicrosAt(event.ticks() * 1000));
    else
        next.wake();
}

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

// Appends the value to a list of the context under its lock, unless the context
// is closed (false). Nothing is allocated while the lock is held: a full list is
// given a larger buffer made outside it.
template<typename T, typename V>
bool appendUnderLock(EventDispatcherContext& context, std::vector<T>& list, V&& value)
{
    std::vector<T> larger;
    for (;;) {
        size_t wanted = 0;
        {
            SpinLock::Guard lock(context.lock);
            if (context.closed)
                return false;
            if (list.size() < list.capacity()) {
                list.push_back(std::forward<V>(value));
                return true;
            }
            if (larger.capacity() > list.size()) {
                for (T& entry : list)
                    larger.push_back(std::move(entry));
                larger.push_back(std::forward<V>(value));
                list.swap(larger);
                return true; // the old buffer is freed after the lock
            }
            wanted = list.size() * 2 + 16;
        }
        larger.reserve(wanted);
    }
}

// Takes every entry of a context's list under its lock, leaving the spare
// buffer there in exchange, so that the lock is held for a swap alone.
template<typename T>
void takeUnderLock(EventDispatcherContext& context, std::vector<T>& list, std::vector<T>& spare)
{
    SpinLock::Guard lock(context.lock);
    if (!list.empty())
        list.swap(spare);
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
    m_eventsScratch.reserve(ReservedEvents);
    m_nextPoll = options.nextPoll ? options.nextPoll : &m_ownNextPoll;
    m_contextCount.store(count, std::memory_order_release);
}

EventDispatcherContext* EventDispatcher::currentContext() const
{
    const size_t count = m_contextCount.load(std::memory_order_acquire);
    if (count == 0)
        return nullptr;
    // Most threads have a number below the count: no division for them.
    const auto id = static_cast<size_t>(stdext::currentThreadId());
    return m_contexts[id < count ? id : id % count].get();
}

const std::string& EventDispatcher::defaultEventName()
{
    static const std::string name = "Event";
    return name;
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

    auto event = std::allocate_shared<Event>(BlockCacheAllocator<Event>(), std::move(callback), name);
    if (!appendUnderLock(*context, context->events, event))
        return std::make_shared<Event>();
    m_nextPoll->wake();
    return event;
}

std::shared_ptr<ScheduledEvent> EventDispatcher::addScheduledEvent(const std::string& name, Event::Callback callback, int delay, int maxCycles)
{
    EventDispatcherContext* context = m_disabled.load(std::memory_order_relaxed) ? nullptr : currentContext();
    if (!context)
        return std::make_shared<ScheduledEvent>(name, Event::Callback{}, delay, maxCycles);
    auto event = std::allocate_shared<ScheduledEvent>(BlockCacheAllocator<ScheduledEvent>(), name, std::move(callback),
                                                      delay, maxCycles);
    {
        // The deadline is taken inside the lock so that one context's list stays
        // in the order its deadlines were given out; the list has room, so
        // the append allocates nothing.
        SpinLock::Guard lock(context->lock);
        if (!context->closed && context->scheduledEvents.size() < context->scheduledEvents.capacity()) {
            event->startCountdown();
            context->scheduledEvents.push_back(event);
            askForPoll(*m_nextPoll, *event);
            return event;
        }
    }
    if (!appendUnderLock(*context, context->scheduledEvents, event))
        return std::make_shared<ScheduledEvent>(name, Event::Callback{}, delay, maxCycles);
    askForPoll(*m_nextPoll, *event);
    return event;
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
    if (appendUnderLock(*context, context->deferredEvents, Event(std::move(callback), name)))
        m_nextPoll->wake();
}

void EventDispatcher::poll()
{
    StatsScope scope(m_options.statsType, "PollDispatcher");
    if (m_contextCount.load(std::memory_order_acquire) == 0)
        return;
    if (!m_options.nextPoll)
        t_ownLoop = m_nextPoll;
    mergeEvents();
    executeEvents();
    executeScheduledEvents();
    executeDeferredEvents();
    // Repeats put back by this poll wait in the context: the next deadline
    // counts them too.
    EventDispatcherContext* context = currentContext();
    takeUnderLock(*context, context->scheduledEvents, m_scheduledScratch);
    for (auto& event : m_scheduledScratch)
        m_scheduledEvents.insert(std::move(event));
    m_scheduledScratch.clear();
    if (!m_scheduledEvents.empty())
        m_nextPoll->pollBy(g_clock.realMicrosAt((*m_scheduledEvents.begin())->ticks() * 1000));
}

void EventDispatcher::mergeEvents()
{
    const size_t count = m_contextCount.load(std::memory_order_acquire);
    for (size_t i = 0; i < count; ++i) {
        EventDispatcherContext& context = *m_contexts[i];
        takeUnderLock(context, context.events, m_eventsScratch);
        appendAll(m_events, m_eventsScratch);
        // Ordering into the set is left for after the lock.
        takeUnderLock(context, context.scheduledEvents, m_scheduledScratch);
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
        if (event->nextCycle())
            appendUnderLock(*context, context->scheduledEvents, event);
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
        takeUnderLock(context, context.deferredEvents, m_deferredScratch);
        appendAll(m_deferredEvents, m_deferredScratch);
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
    std::vector<std::shared_ptr<Event>>().swap(m_eventsScratch);
    std::vector<Event>().swap(m_deferredScratch);
    std::vector<std::shared_ptr<ScheduledEvent>>().swap(m_scheduledScratch);
}
