#pragma once

#include <AL/al.h>
#include <AL/alc.h>

#include <filesystem>
#include <string>

// Chooses OpenAL Soft's output for a test program and opens devices on it.
// The library reads its settings once, when the program first uses it, so a
// program picks its backend before any OpenAL call (a static initialiser of
// its own) and keeps it: null and WAV-file suites are separate programs.
namespace audio_harness {

// Mixes into nothing, in real time.
void useNullBackend();
// Mixes into a WAV file (48 kHz, stereo, 16-bit, no output limiter, no
// dither), written by the configuration file put beside it. An empty output
// leaves the backend without a file: no device opens.
void useWaveBackend(const std::filesystem::path& configFile, const std::filesystem::path& outputFile);
// The configuration file of that backend alone, for a program started with
// ALSOFT_CONF naming it and ALSOFT_DRIVERS=wave.
void writeWaveConfig(const std::filesystem::path& configFile, const std::filesystem::path& outputFile);

}

// The default device with a context made current, both closed when the
// object goes away (or by close, after which the WAV output is complete).
class AudioDevice
{
public:
    AudioDevice();
    ~AudioDevice() { close(); }
    AudioDevice(const AudioDevice&) = delete;
    AudioDevice& operator=(const AudioDevice&) = delete;

    bool isOpen() const { return m_context != nullptr; }
    ALCdevice* device() const { return m_device; }
    ALCcontext* context() const { return m_context; }
    void close();

private:
    ALCdevice* m_device = nullptr;
    ALCcontext* m_context = nullptr;
};
