/*
 * Makes one OpenAL effect and one auxiliary slot, loads a reverb record into the effect and
 * attaches it to the slot. The constructor keeps both ids or leaves both at 0, and the getters and
 * the loader ask usable() before they touch them. The ids belong to the device generation read at
 * construction: once that has moved on, the getters answer 0 and the destructor deletes nothing. A
 * preset name is looked up and its record handed to applyReverbProperties, which serves EAX and
 * standard reverb from one table.
 */
#include "framework/sound/SoundEffect.h"

#include "framework/core/Logger.h"
#include "framework/sound/AlError.h"
#include "framework/sound/DeviceGeneration.h"
#include "framework/sound/EfxFunctions.h"
#include "framework/sound/ReverbPresets.h"

#include <AL/efx.h>

SoundEffect::SoundEffect(ALCdevice* device) : m_device(device), m_generation(sound::deviceGeneration())
{
    // Fills the shared entry points that the tests below and the rest of the class read.
    g_efx.load();
    // Leaving early keeps both ids at 0: the object exists, but loading a record into it does
    // nothing.
    if (!alcIsExtensionPresent(m_device, "ALC_EXT_EFX")) {
        g_logger.error("Unable to locate OpenAl EFX extension");
        return;
    }
    if (!g_efx.alGenEffects || !g_efx.alGenAuxiliaryEffectSlots) {
        g_logger.error("Unable to load OpenAl EFX extension");
        return;
    }

    // Clears an error left by an earlier call, which the check below would take for a failure of
    // these two.
    alGetError();
    ALuint effect = 0;
    ALuint slot = 0;
    g_efx.alGenEffects(1, &effect);
    g_efx.alGenAuxiliaryEffectSlots(1, &slot);
    // One check covers both calls, because OpenAL holds the first error until it is read.
    if (alGetError() != AL_NO_ERROR) {
        g_logger.error("Failed to generate effects or slots");
        // Whichever of the two was made is not kept.
        if (effect != 0 && g_efx.alDeleteEffects)
            g_efx.alDeleteEffects(1, &effect);
        if (slot != 0 && g_efx.alDeleteAuxiliaryEffectSlots)
            g_efx.alDeleteAuxiliaryEffectSlots(1, &slot);
        // Drops an error raised by the clean-up, so that the next check elsewhere does not find
        // it.
        alGetError();
        return;
    }
    m_effectId = effect;
    m_slotId = slot;
}

SoundEffect::~SoundEffect()
{
    // The old numbers may name objects of a newer context by now, and deleting them would take
    // those away.
    if (!sound::isCurrentGeneration(m_generation))
        return;
    // The effect may go before the slot, which works on its own copy of the parameters.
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

// The generation is compared at each call, so the effect turns unusable as soon as the output is
// closed, without being told.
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
    // An unknown name changes nothing: what was loaded before stays on the slot.
    if (!properties) {
        g_logger.error("Failed to find preset: {}", presetName);
        return;
    }
    applyReverbProperties(*properties);
}

namespace {

using Properties = EFXEAXREVERBPROPERTIES;

// The record's fields in the order they are set: each as an EAX-reverb
// parameter, and as a standard-reverb one where standard reverb has it (0).
struct ReverbParameter
{
    ALenum eax;
    // 0 makes the loader skip the row when it sets standard reverb.
    ALenum standard;
    // One of value and vector is set in each row and the other is null; the loader takes vector
    // when value is null.
    float Properties::*value;
    float (Properties::*vector)[3];
};

// The decay limit is missing here because it is an integer, which the loader sets by a separate
// call after the table.
constexpr ReverbParameter ReverbParameters[] = {
    {AL_EAXREVERB_DENSITY, AL_REVERB_DENSITY, &Properties::flDensity, nullptr},
    {AL_EAXREVERB_DIFFUSION, AL_REVERB_DIFFUSION, &Properties::flDiffusion, nullptr},
    {AL_EAXREVERB_GAIN, AL_REVERB_GAIN, &Properties::flGain, nullptr},
    {AL_EAXREVERB_GAINHF, AL_REVERB_GAINHF, &Properties::flGainHF, nullptr},
    {AL_EAXREVERB_GAINLF, 0, &Properties::flGainLF, nullptr},
    {AL_EAXREVERB_DECAY_TIME, AL_REVERB_DECAY_TIME, &Properties::flDecayTime, nullptr},
    {AL_EAXREVERB_DECAY_HFRATIO, AL_REVERB_DECAY_HFRATIO, &Properties::flDecayHFRatio, nullptr},
    {AL_EAXREVERB_DECAY_LFRATIO, 0, &Properties::flDecayLFRatio, nullptr},
    {AL_EAXREVERB_REFLECTIONS_GAIN, AL_REVERB_REFLECTIONS_GAIN, &Properties::flReflectionsGain, nullptr},
    {AL_EAXREVERB_REFLECTIONS_DELAY, AL_REVERB_REFLECTIONS_DELAY, &Properties::flReflectionsDelay, nullptr},
    {AL_EAXREVERB_REFLECTIONS_PAN, 0, nullptr, &Properties::flReflectionsPan},
    {AL_EAXREVERB_LATE_REVERB_GAIN, AL_REVERB_LATE_REVERB_GAIN, &Properties::flLateReverbGain, nullptr},
    {AL_EAXREVERB_LATE_REVERB_DELAY, AL_REVERB_LATE_REVERB_DELAY, &Properties::flLateReverbDelay, nullptr},
    {AL_EAXREVERB_LATE_REVERB_PAN, 0, nullptr, &Properties::flLateReverbPan},
    {AL_EAXREVERB_ECHO_TIME, 0, &Properties::flEchoTime, nullptr},
    {AL_EAXREVERB_ECHO_DEPTH, 0, &Properties::flEchoDepth, nullptr},
    {AL_EAXREVERB_MODULATION_TIME, 0, &Properties::flModulationTime, nullptr},
    {AL_EAXREVERB_MODULATION_DEPTH, 0, &Properties::flModulationDepth, nullptr},
    {AL_EAXREVERB_AIR_ABSORPTION_GAINHF, AL_REVERB_AIR_ABSORPTION_GAINHF, &Properties::flAirAbsorptionGainHF, nullptr},
    {AL_EAXREVERB_HFREFERENCE, 0, &Properties::flHFReference, nullptr},
    {AL_EAXREVERB_LFREFERENCE, 0, &Properties::flLFReference, nullptr},
    {AL_EAXREVERB_ROOM_ROLLOFF_FACTOR, AL_REVERB_ROOM_ROLLOFF_FACTOR, &Properties::flRoomRolloffFactor, nullptr},
};

}

void SoundEffect::applyReverbProperties(const EFXEAXREVERBPROPERTIES& properties)
{
    // Without ids or the entry points there is nothing to load into.
    if (!usable() || !g_efx.alEffecti || !g_efx.alEffectf || !g_efx.alEffectfv || !g_efx.alAuxiliaryEffectSloti)
        return;

    const bool eax = g_efx.hasEaxReverb();
    g_logger.debug(eax ? "Using EAX Reverb" : "Using Standard Reverb");
    // The type is set first, since an effect accepts just the parameters of its current type.
    g_efx.alEffecti(m_effectId, AL_EFFECT_TYPE, eax ? AL_EFFECT_EAXREVERB : AL_EFFECT_REVERB);
    for (const ReverbParameter& parameter : ReverbParameters) {
        // Without EAX reverb the AL_EAXREVERB_GAINLF row gives 0 and is skipped, while the
        // AL_EAXREVERB_GAINHF row gives AL_REVERB_GAINHF and is set.
        const ALenum name = eax ? parameter.eax : parameter.standard;
        if (name == 0)
            continue;
        if (parameter.value)
            g_efx.alEffectf(m_effectId, name, properties.*parameter.value);
        else
            g_efx.alEffectfv(m_effectId, name, properties.*parameter.vector);
    }
    g_efx.alEffecti(m_effectId, eax ? AL_EAXREVERB_DECAY_HFLIMIT : AL_REVERB_DECAY_HFLIMIT, properties.iDecayHFLimit);
    // Attaching again hands the new parameters to every source on the slot.
    g_efx.alAuxiliaryEffectSloti(m_slotId, AL_EFFECTSLOT_EFFECT, static_cast<ALint>(m_effectId));
}
