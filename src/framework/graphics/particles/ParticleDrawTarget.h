#pragma once

#include "framework/core/Color.h"
#include "framework/core/Rect.h"
#include "framework/graphics/Painter.h"

#include <memory>

class Texture;
using TexturePtr = std::shared_ptr<Texture>;

// What particles need of the draw pools: a filled or textured rectangle in
// the pool the calling thread records into, and a composition mode for the
// next draw only. The draw pools install the one target at start-up, before
// any thread draws; until then every call lands in a target that records
// nothing.
class ParticleDrawTarget
{
public:
    virtual ~ParticleDrawTarget() = default;

    // The target particles draw into; never null.
    static ParticleDrawTarget& get();
    // Null restores the target that records nothing.
    static void install(ParticleDrawTarget* target);

    virtual void setCompositionModeOnce(Painter::CompositionMode) {}
    virtual void addFilledRect(const Rect&, const Color&) {}
    virtual void addTexture(const Rect&, const TexturePtr&, const Color&) {}
};
