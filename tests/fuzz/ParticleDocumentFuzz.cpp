// fuzz-target: particles
// fuzz-max-len: 2048
// Reads arbitrary bytes as a particle document, makes every effect it
// describes and runs and draws them for a few steps: reading may throw the
// documented exceptions, nothing may crash, overflow or run away.
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <sstream>
#include <string>
#include <vector>

#include "framework/core/Clock.h"
#include "framework/core/Logger.h"
#include "framework/core/stdext/Cast.h"
#include "framework/graphics/particles/ParticleManager.h"
#include "framework/markup/ZRMLDocument.h"
#include "framework/resources/ResourceManager.h"

namespace {

// The per-step cap of an emitter is tested elsewhere; here it would only
// spend the run's memory on particles.
bool asksForFloods(const ZRMLNodePtr& node)
{
    for (const ZRMLNodePtr& child : node->children()) {
        if (!child)
            continue;
        const std::string tag = child->tag();
        const float value = stdext::castOrDefault<float>(child->rawValue(), 0.0f);
        // A delay far below 0 makes every burst up to now due at once.
        if (((tag == "burst-count" || tag == "burst-rate") && !(value <= 100.0f)) ||
            (tag == "delay" && !(value >= -1.0f)))
            return true;
        if (asksForFloods(child))
            return true;
    }
    return false;
}

}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // Failed reads and creations are logged: keep the run quiet and fast.
    g_logger.setLevel(Fw::LogFatal);
    // Texture paths are looked up (and not found) through the file system.
    g_resources.init(*argc > 0 ? (*argv)[0] : "fuzz_particles");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    ZRMLDocumentPtr doc;
    try {
        doc = ZRMLDocument::parse(in, "fuzz.zrps", {});
    } catch (const std::exception&) {
        return 0;
    }
    try {
        g_particles.loadDocument(doc);
    } catch (const std::exception&) {
        // Types read before the failure stay, as an import keeps them.
    }
    if (asksForFloods(doc)) {
        g_particles.terminate();
        return 0;
    }
    std::vector<std::string> names;
    for (const auto& [name, type] : g_particles.getEffectsTypes())
        names.push_back(name);
    for (const std::string& name : names)
        g_particles.createEffect(name);

    // A few polls of about three steps each.
    for (int poll = 0; poll < 4; ++poll) {
        g_clock.advanceTo(g_clock.micros() + 50'000);
        g_particles.poll();
        for (const ParticleEffectPtr& effect : g_particles.getEffects())
            effect->draw();
    }
    g_particles.terminate();
    return 0;
}
