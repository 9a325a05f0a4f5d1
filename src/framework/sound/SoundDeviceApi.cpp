/*
 * Forwards device and context calls one to one to OpenAL's ALC functions and turns their ALC
 * booleans into bool, while pausing and resuming go through extension entry points looked up at
 * the time of the call.
 */
#include "framework/sound/SoundDeviceApi.h"

#include <AL/alext.h>

ALCdevice* SoundDeviceApi::openDevice(const ALCchar* name)
{
    return alcOpenDevice(name);
}

void SoundDeviceApi::closeDevice(ALCdevice* device)
{
    alcCloseDevice(device);
}

ALCcontext* SoundDeviceApi::createContext(ALCdevice* device)
{
    return alcCreateContext(device, nullptr);
}

bool SoundDeviceApi::makeContextCurrent(ALCcontext* context)
{
    return alcMakeContextCurrent(context) == ALC_TRUE;
}

void SoundDeviceApi::destroyContext(ALCcontext* context)
{
    alcDestroyContext(context);
}

void SoundDeviceApi::processContext(ALCcontext* context)
{
    alcProcessContext(context);
}

ALCenum SoundDeviceApi::getError(ALCdevice* device)
{
    return alcGetError(device);
}

bool SoundDeviceApi::hasExtension(ALCdevice* device, const ALCchar* name)
{
    return alcIsExtensionPresent(device, name) == ALC_TRUE;
}

const ALCchar* SoundDeviceApi::getString(ALCdevice* device, ALCenum parameter)
{
    return alcGetString(device, parameter);
}

void* SoundDeviceApi::getProcAddress(ALCdevice* device, const ALCchar* name)
{
    return alcGetProcAddress(device, name);
}

bool SoundDeviceApi::pauseDevice(ALCdevice* device)
{
    using Pause = void (*)(ALCdevice*);
    // The entry point is fetched after the device has reported the extension; false tells the
    // caller that mixing goes on.
    if (!hasExtension(device, "ALC_SOFT_pause_device"))
        return false;
    const auto pause = reinterpret_cast<Pause>(getProcAddress(device, "alcDevicePauseSOFT"));
    if (!pause)
        return false;
    pause(device);
    return true;
}

void SoundDeviceApi::resumeDevice(ALCdevice* device)
{
    using Resume = void (*)(ALCdevice*);
    // Does nothing where the entry point is missing.
    if (const auto resume = reinterpret_cast<Resume>(getProcAddress(device, "alcDeviceResumeSOFT")))
        resume(device);
}

bool SoundDeviceApi::isConnected(ALCdevice* device)
{
    // Starts as connected, so a query that fails and writes nothing does not read as a lost
    // device.
    ALCint connected = ALC_TRUE;
    alcGetIntegerv(device, ALC_CONNECTED, 1, &connected);
    return connected != ALC_FALSE;
}

SoundDeviceApi& SoundDeviceApi::library()
{
    // Made at the first call, so a global object of another source file can use it while it is
    // being constructed.
    static SoundDeviceApi api;
    return api;
}
