#pragma once

#include <AL/alc.h>

// The OpenAL device and context calls of the sound manager. They go through
// one object so that tests can stand a double in for the library: a device
// that will not open, a context that cannot be made, a device lost while it
// plays. Every operation forwards to the library of the same name.
class SoundDeviceApi
{
public:
    virtual ~SoundDeviceApi() = default;

    // Null opens the default device.
    virtual ALCdevice* openDevice(const ALCchar* name);
    virtual void closeDevice(ALCdevice* device);
    virtual ALCcontext* createContext(ALCdevice* device);
    // Null makes no context current.
    virtual bool makeContextCurrent(ALCcontext* context);
    virtual void destroyContext(ALCcontext* context);
    virtual void processContext(ALCcontext* context);
    virtual ALCenum getError(ALCdevice* device);
    // Null asks the library itself rather than one device.
    virtual bool hasExtension(ALCdevice* device, const ALCchar* name);
    virtual const ALCchar* getString(ALCdevice* device, ALCenum parameter);
    virtual void* getProcAddress(ALCdevice* device, const ALCchar* name);
    // False once the device has gone (unplugged, its sound server ended); asked
    // only of devices that have the disconnect extension.
    virtual bool isConnected(ALCdevice* device);
    // Stops the device's mixing, where it can (ALC_SOFT_pause_device): false
    // when it cannot. Resuming starts it again.
    virtual bool pauseDevice(ALCdevice* device);
    virtual void resumeDevice(ALCdevice* device);

    // The library itself.
    static SoundDeviceApi& library();
};
