#pragma once

#include "framework/core/Color.h"
#include "framework/core/Matrix3.h"
#include "framework/core/Size.h"
#include "framework/graphics/ShaderProgram.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class Texture;
using TexturePtr = std::shared_ptr<Texture>;

// The program class the painter draws with: the painter's vertex attributes,
// its uniform slots, the last value sent for each painter uniform (so an
// unchanged value is never sent again) and up to three extra textures, bound
// to units 1 to 3.
class PainterShaderProgram : public ShaderProgram
{
public:
    enum Attribute { VERTEX_ATTR = 0, TEXCOORD_ATTR = 1 };

    // Slots of the location table; uniforms from ITEM_ID_UNIFORM on are looked
    // up only by the shader manager's setup operations.
    enum Uniform {
        PROJECTION_MATRIX_UNIFORM = 0,
        TEXTURE_MATRIX_UNIFORM = 1,
        COLOR_UNIFORM = 2,
        OPACITY_UNIFORM = 3,
        TIME_UNIFORM = 4,
        TEX0_UNIFORM = 5,
        TEX1_UNIFORM = 6,
        TEX2_UNIFORM = 7,
        TEX3_UNIFORM = 8,
        RESOLUTION_UNIFORM = 9,
        TRANSFORM_MATRIX_UNIFORM = 10,
        OUTFIT_ID_UNIFORM = 11,
        MOUNT_ID_UNIFORM = 12,
        ITEM_ID_UNIFORM = 13,
        MAP_ZOOM = 14,
        MAP_WALKOFFSET = 15,
        MAP_CENTER_COORD = 16,
        MAP_GLOBAL_COORD = 17,
        TEXT_OFFSET = 18,
        TEXT_CENTER = 19,
    };

    static constexpr size_t MaxMultiTextures = 3;

    PainterShaderProgram();

    bool link() override;
    virtual void setupUniforms();

    void setTransformMatrix(const Matrix3& transformMatrix);
    void setProjectionMatrix(const Matrix3& projectionMatrix);
    // Compared by pointer: texture matrices live in the texture manager's table.
    void setTextureMatrix(const Matrix3* textureMatrix);
    void setColor(const Color& color);
    void setOpacity(float opacity);
    void setResolution(const Size& resolution);
    // Seconds since the last link.
    void updateTime();

    // At most three. Off the main thread the file is resolved against the
    // calling script and the texture work posted to the main thread.
    void addMultiTexture(const std::string& file);
    void bindMultiTextures() const;
    size_t getMultiTextureCount() const { return m_multiTextures.size(); }

    void setUseFramebuffer(bool useFramebuffer) { m_useFramebuffer = useFramebuffer; }
    bool useFramebuffer() const { return m_useFramebuffer; }

    // The 1-based position in the shader manager's list; 0 when not registered.
    uint8_t getId() const { return m_id; }
    void setId(uint8_t id) { m_id = id; }

private:
    void sendMatrix(int slot, const Matrix3& matrix);

    uint8_t m_id = 0;
    bool m_useFramebuffer = false;
    float m_startTime;
    float m_opacity = 1.0f;
    float m_time = 0.0f;
    Color m_color;
    Matrix3 m_transformMatrix;
    Matrix3 m_projectionMatrix;
    const Matrix3* m_textureMatrix = nullptr;
    Size m_resolution;
    std::vector<TexturePtr> m_multiTextures;
};

using PainterShaderProgramPtr = std::shared_ptr<PainterShaderProgram>;
