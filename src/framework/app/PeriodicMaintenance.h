#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

// When the logic loop's memory-keeping jobs are due. Each job has its own
// stopwatch on the frame clock, started at the clock's origin, and restarted
// only when the job runs.
class MaintenanceSchedule
{
public:
    enum Job : uint8_t
    {
        UnloadThingTextures = 0,
        CleanTextureCache = 1,
        CollectLuaGarbage = 2,
        JobCount = 3,
    };

    static constexpr int64_t intervalMillis(Job job)
    {
        switch (job) {
            case UnloadThingTextures:
                return 2000;
            case CleanTextureCache:
                return 1800000;
            case CollectLuaGarbage:
                return 900000;
            default:
                return 0;
        }
    }

    // Whether the job is due at this frame-clock time; a due job counts as run
    // and its interval starts again from now.
    bool takeDue(Job job, int64_t nowMillis);
    // The frame-clock time at which the job is next due.
    int64_t nextDueMillis(Job job) const { return m_lastRunMillis[job] + intervalMillis(job); }

private:
    int64_t m_lastRunMillis[JobCount] = {0, 0, 0};
};

// Walks the four thing-type lists (items, creatures, effects, missiles) a
// slice at a time, so that no single poll examines tens of thousands of types.
// A walk resumes where the previous step stopped; after missiles it starts
// over with items.
class ThingTextureSweep
{
public:
    static constexpr uint8_t CategoryCount = 4;
    static constexpr size_t TypesPerStep = 500;
    // Textures of a type not drawn for longer than this are unloaded.
    static constexpr int64_t IdleMillis = 60000;

    static constexpr bool isIdle(int64_t millisSinceLastUse) { return millisSinceLastUse > IdleMillis; }

    // listSize(category) gives the current length of a category's list;
    // visit(category, index) is called for each examined position in order.
    template<typename ListSize, typename Visit>
    void step(ListSize&& listSize, Visit&& visit)
    {
        if (m_category >= CategoryCount)
            m_category = 0;
        const size_t size = listSize(m_category);
        // A list that became shorter than the cursor ends its category at once.
        const size_t end = m_position < size ? (size - m_position > TypesPerStep ? m_position + TypesPerStep : size) : size;
        for (; m_position < end; ++m_position)
            visit(m_category, m_position);
        if (end == size) {
            m_position = 0;
            ++m_category;
        }
    }

    // The thing types live in the client, above the framework: it installs
    // how long each category's list is and how one type is examined.
    struct Hooks
    {
        std::function<size_t(uint8_t category)> listSize;
        std::function<void(uint8_t category, size_t index)> visit;
    };
    static void installHooks(Hooks hooks) { s_hooks = std::move(hooks); }
    static bool hasHooks() { return s_hooks.listSize && s_hooks.visit; }
    // One step through the installed hooks; nothing without them.
    void step()
    {
        if (hasHooks())
            step(s_hooks.listSize, s_hooks.visit);
    }

    uint8_t category() const { return m_category; }
    size_t position() const { return m_position; }

private:
    static inline Hooks s_hooks;
    uint8_t m_category = 0;
    size_t m_position = 0;
};
