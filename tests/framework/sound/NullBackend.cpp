// This program mixes into OpenAL Soft's null backend, chosen before any
// OpenAL call.
#include "support/AudioHarness.h"

namespace {
const bool chosen = (audio_harness::useNullBackend(), true);
}
