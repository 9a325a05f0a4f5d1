#pragma once

#include <cstdint>

// OpenAL names (sources, buffers, effects, slots) belong to the context they
// were made in; once the device is reopened or released the same numbers may
// name other objects of a new context. Every sound object records the
// generation it was made in and makes no OpenAL call once it has passed.
namespace sound {

uint32_t deviceGeneration();
// The sound manager calls this when it reopens or releases the device.
void advanceDeviceGeneration();

inline bool isCurrentGeneration(uint32_t generation)
{
    return generation == deviceGeneration();
}

// Sound sources in existence, wherever held: while there is one, it may play.
int liveSources();
void addLiveSource();
void removeLiveSource();

}
