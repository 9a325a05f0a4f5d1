#pragma once

#include "framework/sound/SoundDeviceApi.h"
#include "framework/sound/SoundManager.h"

#include <cstring>
#include <string>
#include <vector>

// OpenAL's device calls for g_sounds, with faults to order: devices that will
// not open, a context that cannot be made or made current, a device lost while
// it plays, and the in-place reopen that the library here lacks. What is not
// ordered goes to the library. A device opened through the double is connected.
class DeviceDouble : public SoundDeviceApi
{
public:
    DeviceDouble() { g_sounds.setDeviceApi(this); }
    ~DeviceDouble() override
    {
        g_sounds.setDeviceApi(nullptr);
        s_current = nullptr;
    }

    ALCdevice* openDevice(const ALCchar* name) override
    {
        opened.emplace_back(name ? name : "(default)");
        lost = false;
        return refuseOpen ? nullptr : SoundDeviceApi::openDevice(name);
    }
    ALCcontext* createContext(ALCdevice* device) override
    {
        if (refuseContext) {
            m_error = ALC_OUT_OF_MEMORY;
            return nullptr;
        }
        return SoundDeviceApi::createContext(device);
    }
    bool makeContextCurrent(ALCcontext* context) override
    {
        const bool made = SoundDeviceApi::makeContextCurrent(context);
        if (context && refuseCurrent) {
            m_error = ALC_INVALID_CONTEXT;
            return false;
        }
        return made;
    }
    ALCenum getError(ALCdevice* device) override
    {
        const ALCenum error = m_error != ALC_NO_ERROR ? m_error : SoundDeviceApi::getError(device);
        m_error = ALC_NO_ERROR;
        return error;
    }
    bool hasExtension(ALCdevice* device, const ALCchar* name) override
    {
        if (device && std::strcmp(name, "ALC_SOFT_reopen_device") == 0)
            return offerReopen;
        return SoundDeviceApi::hasExtension(device, name);
    }
    void* getProcAddress(ALCdevice* device, const ALCchar* name) override
    {
        if (offerReopen && std::strcmp(name, "alcReopenDeviceSOFT") == 0) {
            s_current = this;
            return reinterpret_cast<void*>(&reopenDevice);
        }
        return SoundDeviceApi::getProcAddress(device, name);
    }
    bool isConnected(ALCdevice*) override { return !lost; }
    bool pauseDevice(ALCdevice* device) override
    {
        ++pauses;
        return SoundDeviceApi::pauseDevice(device);
    }
    void resumeDevice(ALCdevice* device) override
    {
        ++resumes;
        SoundDeviceApi::resumeDevice(device);
    }

    bool refuseOpen = false;
    bool refuseContext = false;
    bool refuseCurrent = false;
    bool lost = false;
    // The in-place reopen: offered, and whether it works.
    bool offerReopen = false;
    bool reopenWorks = true;
    // Pauses and resumes of the mixing asked for.
    int pauses = 0;
    int resumes = 0;

    // Every device asked for, in order; "(default)" for the default one.
    std::vector<std::string> opened;
    std::vector<std::string> reopenedInPlace;

private:
    static ALCboolean reopenDevice(ALCdevice*, const ALCchar* name, const ALCint*)
    {
        s_current->reopenedInPlace.emplace_back(name ? name : "(default)");
        return s_current->reopenWorks ? ALC_TRUE : ALC_FALSE;
    }

    ALCenum m_error = ALC_NO_ERROR;
    static inline DeviceDouble* s_current = nullptr;
};
