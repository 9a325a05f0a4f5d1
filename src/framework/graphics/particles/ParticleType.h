#pragma once

#include "framework/core/Color.h"
#include "framework/core/Point.h"
#include "framework/core/Size.h"

#include <memory>
#include <string>
#include <vector>

class Texture;
class AnimatedTexture;
class ZRMLNode;
using TexturePtr = std::shared_ptr<Texture>;
using AnimatedTexturePtr = std::shared_ptr<AnimatedTexture>;
using ZRMLNodePtr = std::shared_ptr<ZRMLNode>;

class ParticleType;
using ParticleTypePtr = std::shared_ptr<ParticleType>;

// How one kind of particle looks and the ranges its motion is drawn from: one
// "Particle" node of a particle document, shared by name. Angles are radians
// once read; the angle defaults are the number 360 as it stands.
class ParticleType
{
public:
    // Reads the node's keys in document order, so a later key overrides an
    // earlier one. Throws on a value that does not read and when the colour
    // and stop lists differ in length.
    void load(const ZRMLNodePtr& node);

    const std::string& getName() const { return name; }

    std::string name;
    std::vector<Color> colors;
    std::vector<float> colorsStops;
    TexturePtr texture;
    AnimatedTexturePtr animatedTexture;
    int compositionMode = 0;
    Size startSize{32, 32};
    Size finalSize{32, 32};
    PointF randomSizeMultiplier{1.0f, 1.0f}; // x the minimum, y the maximum
    float minPositionRadius = 0.0f;
    float maxPositionRadius = 3.0f;
    float minPositionAngle = 0.0f;
    float maxPositionAngle = 360.0f;
    float minVelocity = 32.0f;
    float maxVelocity = 64.0f;
    float minVelocityAngle = 0.0f;
    float maxVelocityAngle = 360.0f;
    float minAcceleration = 32.0f;
    float maxAcceleration = 64.0f;
    float minAccelerationAngle = 0.0f;
    float maxAccelerationAngle = 360.0f;
    float minDuration = 0.0f;
    float maxDuration = 10.0f;
    float ignorePhysicsAfter = -1.0f; // below 0: motion for the whole life

private:
    void prepareTexture();
};

namespace particles {

// Degrees as documents write them to radians, in single precision.
float degreesToRadians(float degrees);

}
