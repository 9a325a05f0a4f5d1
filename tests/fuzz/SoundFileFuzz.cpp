// fuzz-target: sound
// fuzz-max-len: 16384
// Runs the sound-file reader over arbitrary bytes as a file of the virtual
// file system: loadSoundFile must give a file, nothing, or a
// stdext::exception; the Ogg decoder is also prepared over the same bytes
// without the magic check; whatever opens is decoded for a bounded length,
// reset and read again.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "FuzzSearchPath.h"
#include "framework/core/stdext/Exception.h"
#include "framework/resources/FileStream.h"
#include "framework/resources/ResourceManager.h"
#include "framework/sound/OggSoundFile.h"

namespace {

// At most 256 KB of PCM per input, in reads of an odd size.
void decodeSome(SoundFile& file)
{
    static char chunk[4099];
    int total = 0;
    for (int got; total < 256 * 1024 && (got = file.read(chunk, sizeof chunk)) > 0;)
        total += got;
    if (file.getSize() >= 0 && total > file.getSize() + static_cast<int64_t>(sizeof chunk))
        std::abort();
    file.reset();
    file.read(chunk, sizeof chunk);
}

}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    openFuzzSearchPath("sound-file");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    writeFuzzFile("input.ogg", std::string_view(reinterpret_cast<const char*>(data), size));

    try {
        if (const SoundFilePtr file = SoundFile::loadSoundFile("/input.ogg"))
            decodeSome(*file);
    } catch (const stdext::exception&) {}

    const FileStreamPtr stream = g_resources.openForReading("/input.ogg");
    stream->loadIntoMemory();
    OggSoundFile ogg(stream);
    if (ogg.prepareOgg())
        decodeSome(ogg);
    return 0;
}
