// fuzz-target: soundcatalog
// fuzz-max-len: 16384
// Runs the sound catalog reader over one catalog document and one soundbank:
// the input up to its first NUL byte is the text of "catalog-sound.json", the
// rest the soundbank "bank" beside it. loadClientFiles must answer true or
// false; the tables it filled are then looked up.
#include <cstdint>
#include <string_view>

#include "FuzzSearchPath.h"
#include "framework/sound/SoundManager.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    openFuzzSearchPath("sound-catalog");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const size_t split = input.find('\0');
    writeFuzzFile("catalog-sound.json", input.substr(0, split));
    writeFuzzFile("bank", split == std::string_view::npos ? std::string_view() : input.substr(split + 1));

    // A manager of its own per input: sound files are never forgotten.
    SoundManager sounds;
    sounds.loadClientFiles("/");

    const SoundCatalog& catalog = sounds.getCatalog();
    for (uint32_t id = 0; id < 64; ++id) {
        for (const uint32_t soundId : sounds.getRandomSoundIds(id))
            (void)sounds.getAudioFileNameById(static_cast<int>(soundId & 0x7fffffff));
        if (const auto picked = sounds.pickAudioFileId(id))
            (void)catalog.findSoundFile(*picked);
        (void)sounds.getSoundEffectType(id);
    }
    for (const auto& [appearance, streams] : catalog.getAppearanceStreams())
        for (const uint32_t stream : streams)
            if (!catalog.getObjectStreams().contains(stream) ||
                catalog.getObjectStreams().at(stream).maxSoundDistance > catalog.getMaxStreamDistance())
                std::abort();
    return 0;
}
