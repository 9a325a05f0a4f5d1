#include "framework/sound/SoundEffect.h"

#include "framework/core/Logger.h"
#include "framework/sound/AlError.h"
#include "framework/sound/DeviceGeneration.h"
#include "framework/sound/EfxFunctions.h"
#include "framework/sound/ReverbPresets.h"

#include <AL/efx.h>

SoundEffect::SoundEffect(ALCdevice* device) : m_device(device), m_generation(sound::deviceGeneration())
{
    g_efx.load();
    if (!alcIsExtensionPresent(m_device, "ALC_EXT_EFX")) {
        g_logger.error("Unable to locate OpenAl EFX extension");
        return;
    }
    if (!g_efx.alGenEffects || !g_efx.alGenAuxiliaryEffectSlots) {
        g_logger.error("Unable to load OpenAl EFX extension");
        return;
    }

    alGetError();
    ALuint effect = 0;
    ALuint slot = 0;
    g_efx.alGenEffects(1, &effect);
    g_efx.alGenAuxiliaryEffectSlots(1, &slot);
    if (alGetError() != AL_NO_ERROR) {
        g_logger.error("Failed to generate effects or slots");
        // Whichever of the two was made is not kept.
        if (effect != 0 && g_efx.alDeleteEffects)
            g_efx.alDeleteEffects(1, &effect);
        if (slot != 0 && g_efx.alDeleteAuxiliaryEffectSlots)
            g_efx.alDeleteAuxiliaryEffectSlots(1, &slot);
        alGetError();
        return;
    }
    m_effectId = effect;
    m_slotId = slot;
}

SoundEffect::~SoundEffect()
{
    if (!sound::isCurrentGeneration(m_generation))
        return;
    if (m_effectId != 0 && g_efx.alDeleteEffects) {
        alGetError();
        g_efx.alDeleteEffects(1, &m_effectId);
        if (const ALenum error = alGetError(); error != AL_NO_ERROR)
            g_logger.error("Error while deleting sound effect: {}", sound::alErrorText(error));
    }
    if (m_slotId != 0 && g_efx.alDeleteAuxiliaryEffectSlots) {
        alGetError();
        g_efx.alDeleteAuxiliaryEffectSlots(1, &m_slotId);
        if (const ALenum error = alGetError(); error != AL_NO_ERROR)
            g_logger.error("Error while deleting sound aux effect slot: {}", sound::alErrorText(error));
    }
}

bool SoundEffect::usable() const
{
    return m_effectId != 0 && m_slotId != 0 && sound::isCurrentGeneration(m_generation);
}

ALuint SoundEffect::getSlotId() const
{
    return usable() ? m_slotId : 0;
}

ALuint SoundEffect::getEffectId() const
{
    return usable() ? m_effectId : 0;
}

void SoundEffect::setPreset(const std::string& presetName)
{
    const EFXEAXREVERBPROPERTIES* properties = findReverbPreset(presetName);
    if (!properties) {
        g_logger.error("Failed to find preset: {}", presetName);
        return;
    }
    applyReverbProperties(*properties);
}

void SoundEffect::applyReverbProperties(const EFXEAXREVERBPROPERTIES& p)
{
    // Without ids or the entry points there is nothing to load into.
    if (!usable() || !g_efx.alEffecti || !g_efx.alEffectf || !g_efx.alEffectfv || !g_efx.alAuxiliaryEffectSloti)
        return;

    const ALuint e = m_effectId;
    if (g_efx.hasEaxReverb()) {
        g_logger.debug("Using EAX Reverb");
        g_efx.alEffecti(e, AL_EFFECT_TYPE, AL_EFFECT_EAXREVERB);
        g_efx.alEffectf(e, AL_EAXREVERB_DENSITY, p.flDensity);
        g_efx.alEffectf(e, AL_EAXREVERB_DIFFUSION, p.flDiffusion);
        g_efx.alEffectf(e, AL_EAXREVERB_GAIN, p.flGain);
        g_efx.alEffectf(e, AL_EAXREVERB_GAINHF, p.flGainHF);
        g_efx.alEffectf(e, AL_EAXREVERB_GAINLF, p.flGainLF);
        g_efx.alEffectf(e, AL_EAXREVERB_DECAY_TIME, p.flDecayTime);
        g_efx.alEffectf(e, AL_EAXREVERB_DECAY_HFRATIO, p.flDecayHFRatio);
        g_efx.alEffectf(e, AL_EAXREVERB_DECAY_LFRATIO, p.flDecayLFRatio);
        g_efx.alEffectf(e, AL_EAXREVERB_REFLECTIONS_GAIN, p.flReflectionsGain);
        g_efx.alEffectf(e, AL_EAXREVERB_REFLECTIONS_DELAY, p.flReflectionsDelay);
        g_efx.alEffectfv(e, AL_EAXREVERB_REFLECTIONS_PAN, p.flReflectionsPan);
        g_efx.alEffectf(e, AL_EAXREVERB_LATE_REVERB_GAIN, p.flLateReverbGain);
        g_efx.alEffectf(e, AL_EAXREVERB_LATE_REVERB_DELAY, p.flLateReverbDelay);
        g_efx.alEffectfv(e, AL_EAXREVERB_LATE_REVERB_PAN, p.flLateReverbPan);
        g_efx.alEffectf(e, AL_EAXREVERB_ECHO_TIME, p.flEchoTime);
        g_efx.alEffectf(e, AL_EAXREVERB_ECHO_DEPTH, p.flEchoDepth);
        g_efx.alEffectf(e, AL_EAXREVERB_MODULATION_TIME, p.flModulationTime);
        g_efx.alEffectf(e, AL_EAXREVERB_MODULATION_DEPTH, p.flModulationDepth);
        g_efx.alEffectf(e, AL_EAXREVERB_AIR_ABSORPTION_GAINHF, p.flAirAbsorptionGainHF);
        g_efx.alEffectf(e, AL_EAXREVERB_HFREFERENCE, p.flHFReference);
        g_efx.alEffectf(e, AL_EAXREVERB_LFREFERENCE, p.flLFReference);
        g_efx.alEffectf(e, AL_EAXREVERB_ROOM_ROLLOFF_FACTOR, p.flRoomRolloffFactor);
        g_efx.alEffecti(e, AL_EAXREVERB_DECAY_HFLIMIT, p.iDecayHFLimit);
    } else {
        g_logger.debug("Using Standard Reverb");
        g_efx.alEffecti(e, AL_EFFECT_TYPE, AL_EFFECT_REVERB);
        g_efx.alEffectf(e, AL_REVERB_DENSITY, p.flDensity);
        g_efx.alEffectf(e, AL_REVERB_DIFFUSION, p.flDiffusion);
        g_efx.alEffectf(e, AL_REVERB_GAIN, p.flGain);
        g_efx.alEffectf(e, AL_REVERB_GAINHF, p.flGainHF);
        g_efx.alEffectf(e, AL_REVERB_DECAY_TIME, p.flDecayTime);
        g_efx.alEffectf(e, AL_REVERB_DECAY_HFRATIO, p.flDecayHFRatio);
        g_efx.alEffectf(e, AL_REVERB_REFLECTIONS_GAIN, p.flReflectionsGain);
        g_efx.alEffectf(e, AL_REVERB_REFLECTIONS_DELAY, p.flReflectionsDelay);
        g_efx.alEffectf(e, AL_REVERB_LATE_REVERB_GAIN, p.flLateReverbGain);
        g_efx.alEffectf(e, AL_REVERB_LATE_REVERB_DELAY, p.flLateReverbDelay);
        g_efx.alEffectf(e, AL_REVERB_AIR_ABSORPTION_GAINHF, p.flAirAbsorptionGainHF);
        g_efx.alEffectf(e, AL_REVERB_ROOM_ROLLOFF_FACTOR, p.flRoomRolloffFactor);
        g_efx.alEffecti(e, AL_REVERB_DECAY_HFLIMIT, p.iDecayHFLimit);
    }
    // Attaching again hands the new parameters to every source on the slot.
    g_efx.alAuxiliaryEffectSloti(m_slotId, AL_EFFECTSLOT_EFFECT, static_cast<ALint>(e));
}
