#pragma once

#include "framework/lua/LuaObject.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/efx-presets.h>

#include <cstdint>
#include <memory>
#include <string>

// One reverb effect of OpenAL's effects extension with the auxiliary slot
// that carries it; sources are routed through the slot.
class SoundEffect : public LuaObject
{
public:
    explicit SoundEffect(ALCdevice* device);
    ~SoundEffect() override;

    // Loads the named reverb preset and attaches it to the slot.
    void setPreset(const std::string& presetName);
    // Loads the record as EAX reverb when the library has it, else as standard
    // reverb, and attaches the effect to the slot.
    void applyReverbProperties(const EFXEAXREVERBPROPERTIES& properties);

    // 0 when none could be made or the device has gone since.
    ALuint getSlotId() const;
    ALuint getEffectId() const;

private:
    bool usable() const;

    ALCdevice* m_device;
    ALuint m_effectId = 0;
    ALuint m_slotId = 0;
    uint32_t m_generation;
};

using SoundEffectPtr = std::shared_ptr<SoundEffect>;
