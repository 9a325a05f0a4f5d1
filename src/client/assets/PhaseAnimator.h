#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class FileStream;
class Timer;

namespace talvuren::protobuf::appearances {
class SpriteAnimation;
}

// The timing of one frame group's animation phases: how long each phase lasts
// (fixed, or drawn between a minimum and a maximum), how the phases follow one
// another (endless, a number of rounds, or ping-pong) and where they start.
// It lives in its thing type, so every thing of the type that asks for the
// current phase shows the same one.
class PhaseAnimator
{
public:
    // The animation block of a .dat frame group: mode, loop count, start
    // phase, then a minimum and a maximum duration per phase.
    void loadFromDat(uint16_t phaseCount, FileStream& stream);
    void loadFromAppearance(const talvuren::protobuf::appearances::SpriteAnimation& animation);

    // The phase to draw now; steps the shared state by the frame clock. Safe
    // to call from several threads: each call sees the state the one before it
    // left.
    int currentPhase();
    // The phase a caller's own timer has reached, each phase lasting its
    // maximum divided by the factor; restarts the timer past the last phase.
    // Touches no shared state.
    int phaseAtTime(Timer& timer, float durationFactor) const;
    // One round in milliseconds: the maxima summed (as 16 bits), times the
    // loop count when it is above 1.
    int32_t totalDuration() const;

    uint16_t phaseCount() const { return m_phaseCount; }
    uint16_t getMinDuration() const { return m_minDuration; }
    bool isEndless() const { return m_loopType == 0 || m_loopType == -1; }
    bool isAsync() const { return m_async; }
    int8_t getLoopCount() const { return m_loopCount; }
    int8_t getStartPhase() const { return m_startPhase; }

private:
    struct PhaseDuration
    {
        uint16_t minimum;
        uint16_t maximum;
    };

    // The steps of currentPhase; the caller holds the lock.
    int pickStartPhase() const;
    int getPhaseDuration(int phase) const;
    int getLoopPhase();
    int getPingPongPhase();
    void syncToClock(int64_t now);

    int8_t m_startPhase = 0;
    int8_t m_loopCount = 0;
    int32_t m_loopType = 0;
    uint8_t m_currentLoop = 0;
    uint8_t m_currentPhase = 0;
    uint16_t m_minDuration = 0;
    uint16_t m_remaining = 0;
    uint16_t m_phaseCount = 0;
    bool m_finished = false;
    bool m_async = false;
    std::vector<PhaseDuration> m_phaseDurations;
    bool m_backwards = false;
    int64_t m_lastUpdate = 0;
    // Map drawing and widget drawing step one animator from two threads.
    std::mutex m_mutex;
};

using PhaseAnimatorPtr = std::unique_ptr<PhaseAnimator>;
