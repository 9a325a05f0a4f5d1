/*
 * Turns one node of a particle document into the settings and texture of a particle type. load
 * offers each child first to readRange, which fills a minimum, a maximum or both, and then to the
 * single-valued keys. After the walk it fills in default colour lists, compares their lengths and
 * calls prepareTexture, which queues the upload on the main dispatcher. Since defaults and check
 * come last, "colors" and "colors-stops" may stand in either order.
 */
#include "framework/graphics/particles/ParticleType.h"

#include "framework/core/EventDispatcher.h"
#include "framework/core/stdext/Exception.h"
#include "framework/graphics/AnimatedTexture.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/Painter.h"
#include "framework/graphics/TextureManager.h"
#include "framework/graphics/particles/ParticleValueLists.h"
#include "framework/markup/ZRMLNode.h"

#include <cmath>
#include <string_view>

float particles::degreesToRadians(float degrees)
{
    // acos(-1) is pi, so 180 degrees give about 3.1416 and 90 about 1.5708.
    return degrees * (std::acos(-1.0f) / 180.0f);
}

namespace {

// A key names a range's minimum ("min-"), its maximum ("max-") or both.
bool readRange(const ZRMLNode& node, std::string_view tag, std::string_view key, float& min, float& max, bool degrees)
{
    const bool minOnly = tag.starts_with("min-");
    const bool maxOnly = tag.starts_with("max-");
    // Both prefixes are four characters long, so "min-velocity" leaves "velocity". The whole rest
    // must match, which keeps "velocity-angle" from being taken for "velocity".
    if (tag.substr(minOnly || maxOnly ? 4 : 0) != key)
        return false;
    // Read only once the key has matched, so text meant for another key is not parsed as a number
    // here.
    float value = node.value<float>();
    if (degrees)
        value = particles::degreesToRadians(value);
    // A key without a prefix leaves both flags false and sets both ends: "velocity" with 50 gives
    // the range 50 to 50.
    if (!maxOnly)
        min = value;
    if (!minOnly)
        max = value;
    return true;
}

}

void ParticleType::load(const ZRMLNodePtr& node)
{
    forEachChild(*node, [&](const std::string& tag, const ZRMLNodePtr& child) {
        if (readRange(*child, tag, "position-radius", minPositionRadius, maxPositionRadius, false) ||
            readRange(*child, tag, "position-angle", minPositionAngle, maxPositionAngle, true) ||
            readRange(*child, tag, "velocity", minVelocity, maxVelocity, false) ||
            readRange(*child, tag, "velocity-angle", minVelocityAngle, maxVelocityAngle, true) ||
            readRange(*child, tag, "acceleration", minAcceleration, maxAcceleration, false) ||
            readRange(*child, tag, "acceleration-angle", minAccelerationAngle, maxAccelerationAngle, true) ||
            readRange(*child, tag, "duration", minDuration, maxDuration, false))
            return;
        if (tag == "name")
            name = child->value();
        else if (tag == "ignore-physics-after")
            ignorePhysicsAfter = child->value<float>();
        else if (tag == "size")
            startSize = finalSize = child->value<Size>();
        else if (tag == "start-size")
            startSize = child->value<Size>();
        else if (tag == "final-size")
            finalSize = child->value<Size>();
        else if (tag == "random-size-multiplier")
            randomSizeMultiplier = child->value<PointF>();
        else if (tag == "colors")
            colors = readColorList(child->value());
        else if (tag == "colors-stops")
            colorsStops = readFloatList(child->value());
        else if (tag == "texture") {
            texture = g_textures.getTexture(child->value(), false);
            // Assigned in both cases, so a later "texture" key with a still image clears the
            // animated pointer left by an earlier one.
            animatedTexture =
                texture && texture->isAnimated() ? std::static_pointer_cast<AnimatedTexture>(texture) : nullptr;
        } else if (tag == "composition-mode") {
            const std::string mode = child->value();
            // An unknown mode leaves the earlier setting in place.
            if (mode == "normal")
                compositionMode = Painter::CompositionMode_Normal;
            else if (mode == "multiply")
                compositionMode = Painter::CompositionMode_Multiply;
            else if (mode == "addition")
                compositionMode = Painter::CompositionMode_Addition;
        }
    });

    // Both defaults hold one entry, so a node with neither list passes the length check, as does
    // one colour without stops; two colours without stops throw.
    if (colors.empty())
        colors.emplace_back(255, 255, 255, 128);
    if (colorsStops.empty())
        colorsStops.push_back(0.0f);
    if (colors.size() != colorsStops.size())
        throw stdext::exception("particle colors must be equal to colorstops-1");

    prepareTexture();
}

void ParticleType::prepareTexture()
{
    if (!texture)
        return;
    // GL belongs to the main thread: run there at once, or posted there from
    // an import on the logic thread. A draw uploads lazily anyway; the upload
    // here gives the mipmaps something to be built from.
    g_mainDispatcher.addEventEx("ParticleTexture", [texture = texture] {
        // Tested when the event runs, not when it is queued. The captured shared pointer keeps the
        // texture alive until then, even if the particle type is gone.
        if (!g_graphics.isOk())
            return;
        texture->upload();
        texture->setSmooth(true);
        texture->buildHardwareMipmaps();
    });
}
