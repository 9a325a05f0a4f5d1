// This program mixes into OpenAL Soft's WAV-file backend, chosen before any
// OpenAL call. Each process writes its own file (tests run in parallel).
#include "WaveBackend.h"

#include "support/AudioHarness.h"

const TemporaryDirectory& waveDirectory()
{
    static const TemporaryDirectory directory("zrc-wave");
    return directory;
}

std::filesystem::path waveOutput()
{
    return waveDirectory() / "mix.wav";
}

namespace {
const bool chosen = (audio_harness::useWaveBackend(waveDirectory() / "alsoft.conf", waveOutput()), true);
}
