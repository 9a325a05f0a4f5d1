/*
 * Fills the shared table of effects-extension entry points. load() hands each member and its name
 * to lookUp, which resolves it through the table's own getProcAddress, so a replaced lookup serves
 * all of them.
 */
#include "framework/sound/EfxFunctions.h"

#include "framework/core/Logger.h"

EfxFunctions g_efx;

namespace {

template<typename F>
void lookUp(const EfxFunctions& efx, F& entry, const char* name)
{
    // The lookup returns an untyped pointer, so the cast takes its type from the member passed in.
    // A failed lookup stores null even over an entry that an earlier load() had found.
    entry = reinterpret_cast<F>(efx.getProcAddress(name));
    if (!entry)
        g_logger.error("Failed to Load Proc Address during SoundEffect ctor for preset : {}", name);
}

}

void EfxFunctions::load()
{
    lookUp(*this, alGenEffects, "alGenEffects");
    lookUp(*this, alDeleteEffects, "alDeleteEffects");
    lookUp(*this, alIsEffect, "alIsEffect");
    lookUp(*this, alEffecti, "alEffecti");
    lookUp(*this, alEffectiv, "alEffectiv");
    lookUp(*this, alEffectf, "alEffectf");
    lookUp(*this, alEffectfv, "alEffectfv");
    lookUp(*this, alGetEffecti, "alGetEffecti");
    lookUp(*this, alGetEffectiv, "alGetEffectiv");
    lookUp(*this, alGetEffectf, "alGetEffectf");
    lookUp(*this, alGetEffectfv, "alGetEffectfv");
    lookUp(*this, alGenAuxiliaryEffectSlots, "alGenAuxiliaryEffectSlots");
    lookUp(*this, alDeleteAuxiliaryEffectSlots, "alDeleteAuxiliaryEffectSlots");
    lookUp(*this, alIsAuxiliaryEffectSlot, "alIsAuxiliaryEffectSlot");
    lookUp(*this, alAuxiliaryEffectSloti, "alAuxiliaryEffectSloti");
    lookUp(*this, alAuxiliaryEffectSlotiv, "alAuxiliaryEffectSlotiv");
    lookUp(*this, alAuxiliaryEffectSlotf, "alAuxiliaryEffectSlotf");
    lookUp(*this, alAuxiliaryEffectSlotfv, "alAuxiliaryEffectSlotfv");
    lookUp(*this, alGetAuxiliaryEffectSloti, "alGetAuxiliaryEffectSloti");
    lookUp(*this, alGetAuxiliaryEffectSlotiv, "alGetAuxiliaryEffectSlotiv");
    lookUp(*this, alGetAuxiliaryEffectSlotf, "alGetAuxiliaryEffectSlotf");
    lookUp(*this, alGetAuxiliaryEffectSlotfv, "alGetAuxiliaryEffectSlotfv");
}

bool EfxFunctions::hasEaxReverb() const
{
    // alGetEnumValue answers 0 for a name it does not know. This asks the library directly, so it
    // does not depend on load() having run.
    return getEnumValue("AL_EFFECT_EAXREVERB") != 0;
}
