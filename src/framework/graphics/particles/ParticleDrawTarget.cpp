/*
 * Holds the current draw target in an atomic pointer that is never null, since install swaps null
 * for the target that records nothing.
 */
#include "framework/graphics/particles/ParticleDrawTarget.h"

#include <atomic>

namespace {

ParticleDrawTarget nothingRecorded;
std::atomic<ParticleDrawTarget*> installed{&nothingRecorded};

}

ParticleDrawTarget& ParticleDrawTarget::get()
{
    return *installed.load(std::memory_order_acquire);
}

void ParticleDrawTarget::install(ParticleDrawTarget* target)
{
    installed.store(target ? target : &nothingRecorded, std::memory_order_release);
}
