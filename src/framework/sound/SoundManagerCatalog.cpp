// The parts of the sound manager that read the game's sound catalog and
// answer its lookups.
#include "framework/sound/SoundManager.h"

#include "framework/core/Logger.h"
#include "framework/core/stdext/Exception.h"
#include "framework/resources/ResourceManager.h"

namespace {

// Older clients have no sound catalog: its absence is no fault there.
constexpr uint16_t FirstClientVersionWithSoundCatalog = 1300;

}

bool SoundManager::loadClientFiles(const std::string& directory)
{
    try {
        const std::string path =
            g_resources.resolvePath(g_resources.guessFilePath(directory + "catalog-sound", "json"));
        const SoundCatalogListing listing = SoundCatalog::readCatalogDocument(g_resources.readFileContents(path));
        m_catalog.beginCatalog();
        // A soundbank that fails is reported on its own and ends nothing.
        for (const std::string& file : listing.soundbanks)
            loadSoundbank(directory, file);
        if (listing.error)
            throw stdext::exception(*listing.error);
        return true;
    } catch (const std::exception& e) {
        if (getClientVersion() >= FirstClientVersionWithSoundCatalog)
            g_logger.warning("Failed to load '{}' (Sounds): {}", directory, e.what());
        return false;
    }
}

bool SoundManager::loadSoundbank(const std::string& directory, const std::string& file)
{
    try {
        m_catalog.loadSoundbank(g_resources.readFileContents(g_resources.resolvePath(directory + file)));
    } catch (const std::exception& e) {
        g_logger.error("Failed to load soundbank '{}': {}", file, e.what());
        return false;
    }
    // The streams changed: the ambience is built anew at the next poll.
    resetAmbience();
    m_ambienceRefreshPending = true;
    return true;
}

std::string SoundManager::getAudioFileNameById(int soundId) const
{
    if (soundId < 0)
        return {};
    const std::string* file = m_catalog.findSoundFile(static_cast<uint32_t>(soundId));
    return file ? *file : std::string();
}

std::vector<uint32_t> SoundManager::getRandomSoundIds(uint32_t effectId) const
{
    return m_catalog.getRandomSoundIds(effectId);
}

ClientSoundType SoundManager::getSoundEffectType(uint32_t effectId) const
{
    return m_catalog.getSoundEffectType(effectId);
}

const ClientSoundEffect* SoundManager::findSoundEffect(uint32_t effectId) const
{
    return m_catalog.findSoundEffect(effectId);
}

std::optional<uint32_t> SoundManager::pickAudioFileId(uint32_t effectId)
{
    return m_catalog.pickAudioFileId(effectId);
}

std::string SoundManager::getSoundFilePath(const std::string& fileName)
{
    return m_catalog.getSoundFilePath(fileName, getProtocolVersion());
}

void SoundManager::refreshSoundsDirectory()
{
    m_catalog.refreshSoundsDirectory(getProtocolVersion());
}
