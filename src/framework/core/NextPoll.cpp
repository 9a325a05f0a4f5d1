/*
 * Puts a loop's thread to sleep in poll until its end time, a watched descriptor or a wake-up ends
 * the wait. sleep turns the requests gathered since the last call into one end time, clears them
 * and blocks in waitUntil. Wake-ups meet it through two flags: the sleeper raises m_sleeping
 * before reading m_pending, while wake sets m_pending before reading m_sleeping, so at least one
 * side sees the other.
 */
#include "framework/core/NextPoll.h"

#include "framework/core/stdext/Time.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include <poll.h>
#include <sys/eventfd.h>
#include <time.h>
#include <unistd.h>

NextPoll::~NextPoll()
{
    if (const int fd = m_eventFd.load(); fd >= 0)
        ::close(fd);
}

void NextPoll::signalSleeper() noexcept
{
    // Only atomics and a write: safe in a signal handler.
    const int fd = m_eventFd.load();
    if (fd < 0)
        return;
    // A signal handler may interrupt code that is about to read errno, so the write must leave it
    // unchanged.
    const int savedErrno = errno;
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(fd, &one, sizeof(one));
    errno = savedErrno;
}

void NextPoll::watch(int fd)
{
    if (fd >= 0 && std::find(m_watched.begin(), m_watched.end(), fd) == m_watched.end())
        m_watched.push_back(fd);
}

void NextPoll::unwatch(int fd)
{
    std::erase(m_watched, fd);
}

int64_t NextPoll::sleepEnd(int64_t nowMicros) const
{
    int64_t end = Never;
    if (m_deadline != Never) {
        // With a deadline of 10000, a hold of 12000 gives 12000, a hold of 20000 gives 14000, and
        // no hold (0) leaves 10000.
        const int64_t heldUntil = std::min(m_deadlineHold, m_deadline + MaxDeadlineHoldMicros);
        end = std::max(m_deadline, heldUntil);
    }
    if (m_pacedPoll)
        end = std::min(end, std::max(nowMicros, m_deadlineHold));
    return end;
}

void NextPoll::sleep(int64_t earliestMicros, int64_t latestMicros)
{
    const int64_t until = std::min(sleepEnd(stdext::steadyMicros()), latestMicros);
    m_deadline = Never;
    m_deadlineHold = 0;
    m_pacedPoll = false;
    if (m_eventFd.load(std::memory_order_relaxed) < 0)
        m_eventFd.store(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));

    // A wake-up either finds the flag set, or is seen here before sleeping.
    m_sleeping.store(true);
    if (!m_pending.load() && until > stdext::steadyMicros())
        waitUntil(until);
    m_sleeping.store(false);
    m_pending.store(false);

    // The pace: whatever ended the sleep, the next poll waits its turn.
    const int64_t now = stdext::steadyMicros();
    if (now < earliestMicros)
        stdext::sleepMicros(earliestMicros - now);
}

void NextPoll::waitUntil(int64_t untilMicros)
{
    const int eventFd = m_eventFd.load(std::memory_order_relaxed);
    std::vector<pollfd> fds;
    fds.reserve(m_watched.size() + 1);
    fds.push_back({eventFd, POLLIN, 0});
    for (const int fd : m_watched)
        fds.push_back({fd, POLLIN, 0});

    for (;;) {
        const int64_t now = stdext::steadyMicros();
        if (now >= untilMicros)
            return;
        // Rounded up: a sleep that ends early would only cost one more round.
        const int64_t micros = untilMicros - now;
        // 1200 microseconds become 2 ms; Never becomes -1, which poll takes as no time limit.
        const int timeout = untilMicros == Never ? -1 : static_cast<int>(std::min<int64_t>((micros + 999) / 1000, 1 << 30));
        const int ready = ::poll(fds.data(), fds.size(), timeout);
        if (ready < 0 && errno == EINTR)
            continue;
        // Reading resets the eventfd's counter; left readable, it would end the next sleep at
        // once.
        if (ready != 0 && eventFd >= 0 && (fds[0].revents & POLLIN)) {
            uint64_t count = 0;
            [[maybe_unused]] const ssize_t read = ::read(eventFd, &count, sizeof(count));
        }
        return;
    }
}
