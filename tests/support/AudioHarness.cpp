/*
 * Sets the environment variables that select OpenAL Soft's output, and holds one device with its
 * context. The settings have to be in place before the first AudioDevice is constructed.
 */
#include "support/AudioHarness.h"

#include <cstdlib>
#include <fstream>

namespace audio_harness {

void useNullBackend()
{
    setenv("ALSOFT_DRIVERS", "null", 1);
}

void writeWaveConfig(const std::filesystem::path& configFile, const std::filesystem::path& outputFile)
{
    std::ofstream config(configFile);
    config << "[general]\n"
              "drivers = wave\n"
              "frequency = 48000\n"
              "channels = stereo\n"
              "sample-type = int16\n"
              "stereo-mode = speakers\n"
              "hrtf = false\n"
              "output-limiter = false\n"
              "dither = false\n"
              "[wave]\n";
    if (!outputFile.empty())
        config << "file = " << outputFile.string() << "\n";
}

void useWaveBackend(const std::filesystem::path& configFile, const std::filesystem::path& outputFile)
{
    writeWaveConfig(configFile, outputFile);
    setenv("ALSOFT_CONF", configFile.c_str(), 1);
    // A driver list in the environment would win over the file's.
    setenv("ALSOFT_DRIVERS", "wave", 1);
}

}

AudioDevice::AudioDevice()
{
    m_device = alcOpenDevice(nullptr);
    if (!m_device)
        return;
    m_context = alcCreateContext(m_device, nullptr);
    // A failure here also closes the device already opened, so both handles end up null and
    // isOpen() is false.
    if (!m_context || !alcMakeContextCurrent(m_context))
        close();
}

void AudioDevice::close()
{
    // The context stops being current before it is destroyed, and goes before its device. Nulling
    // both handles afterwards keeps the destructor from freeing them again after an explicit
    // close().
    alcMakeContextCurrent(nullptr);
    if (m_context)
        alcDestroyContext(m_context);
    if (m_device)
        alcCloseDevice(m_device);
    m_context = nullptr;
    m_device = nullptr;
}
