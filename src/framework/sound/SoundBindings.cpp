/*
 * Publishes the sound engine to Lua scripts: one table over the global manager object, and classes
 * for sources, effects and channels. Each register function covers one type and keeps no state of
 * its own; it pairs script names with C++ member functions. Combined and stream sources name
 * SoundSource as their base and add no entries. Nothing is played or loaded here: the bound
 * functions run when a script calls them.
 */
#include "framework/lua/LuaBindings.h"
#include "framework/sound/CombinedSoundSource.h"
#include "framework/sound/SoundChannel.h"
#include "framework/sound/SoundEffect.h"
#include "framework/sound/SoundManager.h"
#include "framework/sound/StreamSoundSource.h"

namespace bindings {

void registerSoundManager()
{
    LuaSingletonTable table("g_sounds", g_sounds);
    // The string is the name scripts use and the pointer is what runs, so renaming the C++ method
    // leaves scripts working, while changing the string breaks them. An overload added under one
    // of these names makes its address ambiguous, and the line then needs a cast.
    table.bind("preload", &SoundManager::preload);
    table.bind("play", &SoundManager::play);
    table.bind("getChannel", &SoundManager::getChannel);
    table.bind("stopAll", &SoundManager::stopAll);
    table.bind("enableAudio", &SoundManager::enableAudio);
    table.bind("disableAudio", &SoundManager::disableAudio);
    table.bind("setAudioEnabled", &SoundManager::setAudioEnabled);
    table.bind("isAudioEnabled", &SoundManager::isAudioEnabled);
    table.bind("getAudioDevices", &SoundManager::getAudioDevices);
    table.bind("getAudioDevice", &SoundManager::getAudioDevice);
    table.bind("setAudioDevice", &SoundManager::setAudioDevice);
    table.bind("setPosition", &SoundManager::setPosition);
    table.bind("createSoundEffect", &SoundManager::createSoundEffect);
    table.bind("isEaxEnabled", &SoundManager::isEaxEnabled);
    table.bind("loadClientFiles", &SoundManager::loadClientFiles);
    table.bind("getAudioFileNameById", &SoundManager::getAudioFileNameById);
    table.bind("getRandomSoundIds", &SoundManager::getRandomSoundIds);
    table.bind("getSoundEffectType", &SoundManager::getSoundEffectType);
    table.bind("refreshProtocolSoundSettings", &SoundManager::refreshProtocolSoundSettings);
    table.bind("toggleDebugMode", &SoundManager::toggleDebugMode);
    table.bind("isDebugMode", &SoundManager::isDebugMode);
}

void registerSoundSource()
{
    g_lua.registerClass<SoundSource, LuaObject>();
    // A constructor has no address to bind, so a lambda stands in for it. The shared_ptr it
    // returns keeps the source alive for as long as some holder has it.
    g_lua.bindClassStaticFunction<SoundSource>("create", [] { return std::make_shared<SoundSource>(); });
    g_lua.bindClassMemberFunction<SoundSource>("setName", &SoundSource::setName);
    g_lua.bindClassMemberFunction<SoundSource>("play", &SoundSource::play);
    g_lua.bindClassMemberFunction<SoundSource>("stop", &SoundSource::stop);
    g_lua.bindClassMemberFunction<SoundSource>("isPlaying", &SoundSource::isPlaying);
    g_lua.bindClassMemberFunction<SoundSource>("setGain", &SoundSource::setGain);
    g_lua.bindClassMemberFunction<SoundSource>("setPosition", &SoundSource::setPosition);
    g_lua.bindClassMemberFunction<SoundSource>("setVelocity", &SoundSource::setVelocity);
    g_lua.bindClassMemberFunction<SoundSource>("setFading", &SoundSource::setFading);
    g_lua.bindClassMemberFunction<SoundSource>("setLooping", &SoundSource::setLooping);
    g_lua.bindClassMemberFunction<SoundSource>("setRelative", &SoundSource::setRelative);
    g_lua.bindClassMemberFunction<SoundSource>("setReferenceDistance", &SoundSource::setReferenceDistance);
    g_lua.bindClassMemberFunction<SoundSource>("setEffect", &SoundSource::setEffect);
    g_lua.bindClassMemberFunction<SoundSource>("removeEffect", &SoundSource::removeEffect);
}

// Both answer the SoundSource entries with their own implementations.
void registerCombinedSoundSource()
{
    // Binds no entries, so a method found only in CombinedSoundSource stays out of scripts' reach
    // until it is bound here.
    g_lua.registerClass<CombinedSoundSource, SoundSource>();
}

void registerStreamSoundSource()
{
    g_lua.registerClass<StreamSoundSource, SoundSource>();
}

void registerSoundEffect()
{
    g_lua.registerClass<SoundEffect, LuaObject>();
    g_lua.bindClassMemberFunction<SoundEffect>("setPreset", &SoundEffect::setPreset);
}

void registerSoundChannel()
{
    g_lua.registerClass<SoundChannel, LuaObject>();
    // A gain or pitch of 0 counts as 1 in play, so a script passing 0 hears the sound at the
    // channel's gain. Silence takes setGain(0) on the channel, since that factor is used as it is.
    g_lua.bindClassMemberFunction<SoundChannel>("play", &SoundChannel::play);
    g_lua.bindClassMemberFunction<SoundChannel>("stop", &SoundChannel::stop);
    g_lua.bindClassMemberFunction<SoundChannel>("enqueue", &SoundChannel::enqueue);
    // These two forward to setEnabled with true and false, so they share its early return when
    // nothing changes.
    g_lua.bindClassMemberFunction<SoundChannel>("enable", &SoundChannel::enable);
    g_lua.bindClassMemberFunction<SoundChannel>("disable", &SoundChannel::disable);
    g_lua.bindClassMemberFunction<SoundChannel>("setGain", &SoundChannel::setGain);
    g_lua.bindClassMemberFunction<SoundChannel>("getGain", &SoundChannel::getGain);
    g_lua.bindClassMemberFunction<SoundChannel>("setEnabled", &SoundChannel::setEnabled);
    g_lua.bindClassMemberFunction<SoundChannel>("isEnabled", &SoundChannel::isEnabled);
    g_lua.bindClassMemberFunction<SoundChannel>("getId", &SoundChannel::getId);
}

}
