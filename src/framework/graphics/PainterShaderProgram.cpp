/*
 * Links a painter shader program, gives its uniforms their slots and keeps a copy of the value
 * last sent for each setting. link() names the attributes, links, then has setupUniforms() look up
 * the locations and upload the stored values, so that GPU and copies agree from the start. After
 * that a setter compares with its copy and, on a change, binds the program, sends the value and
 * stores it. Extra textures are collected by addMultiTexture() and put on their units by
 * bindMultiTextures().
 */
#include "framework/graphics/PainterShaderProgram.h"

#include "framework/core/Clock.h"
#include "framework/core/EventDispatcher.h"
#include "framework/core/Logger.h"
#include "framework/core/ThreadRoles.h"
#include "framework/graphics/GLFunctions.h"
#include "framework/graphics/Texture.h"
#include "framework/graphics/TextureManager.h"
#include "framework/resources/ResourceManager.h"

PainterShaderProgram::PainterShaderProgram() : m_startTime(g_clock.seconds())
{}

bool PainterShaderProgram::link()
{
    m_startTime = g_clock.seconds();
    // Attribute locations take effect only when a program is linked, so both are named before
    // ShaderProgram::link().
    bindAttributeLocation(VERTEX_ATTR, "a_Vertex");
    bindAttributeLocation(TEXCOORD_ATTR, "a_TexCoord");
    if (!ShaderProgram::link())
        return false;
    // Uniform uploads go to the program in use, so it has to be bound while setupUniforms() runs.
    bind();
    setupUniforms();
    release();
    return true;
}

void PainterShaderProgram::setupUniforms()
{
    bindUniformLocation(TRANSFORM_MATRIX_UNIFORM, "u_TransformMatrix");
    bindUniformLocation(PROJECTION_MATRIX_UNIFORM, "u_ProjectionMatrix");
    bindUniformLocation(TEXTURE_MATRIX_UNIFORM, "u_TextureMatrix");
    bindUniformLocation(COLOR_UNIFORM, "u_Color");
    bindUniformLocation(OPACITY_UNIFORM, "u_Opacity");
    bindUniformLocation(TIME_UNIFORM, "u_Time");
    bindUniformLocation(TEX0_UNIFORM, "u_Tex0");
    bindUniformLocation(TEX1_UNIFORM, "u_Tex1");
    bindUniformLocation(TEX2_UNIFORM, "u_Tex2");
    bindUniformLocation(TEX3_UNIFORM, "u_Tex3");
    bindUniformLocation(RESOLUTION_UNIFORM, "u_Resolution");

    // Linking resets uniforms to zero, while the setters skip a value equal to their copy. Without
    // these uploads setOpacity(1.0) on a new program would return early and leave u_Opacity at 0.
    sendMatrix(TRANSFORM_MATRIX_UNIFORM, m_transformMatrix);
    sendMatrix(PROJECTION_MATRIX_UNIFORM, m_projectionMatrix);
    sendMatrix(TEXTURE_MATRIX_UNIFORM, m_textureMatrix ? *m_textureMatrix : Matrix3());
    g_gl.uniform4f(getUniformLocation(COLOR_UNIFORM), m_color.getRedF(), m_color.getGreenF(), m_color.getBlueF(),
                   m_color.getAlphaF());
    g_gl.uniform1f(getUniformLocation(OPACITY_UNIFORM), m_opacity);
    g_gl.uniform1f(getUniformLocation(TIME_UNIFORM), m_time);
    // A sampler holds a unit number: u_Tex0 reads unit 0, u_Tex3 unit 3. Slots 5 to 8 must stay
    // consecutive for this sum to reach them.
    for (int unit = 0; unit < 4; ++unit)
        g_gl.uniform1i(getUniformLocation(TEX0_UNIFORM + unit), unit);
    g_gl.uniform2f(getUniformLocation(RESOLUTION_UNIFORM), static_cast<float>(m_resolution.width()),
                   static_cast<float>(m_resolution.height()));
}

void PainterShaderProgram::sendMatrix(int slot, const Matrix3& matrix)
{
    g_gl.uniformMatrix3fv(getUniformLocation(slot), 1, GL_FALSE, matrix.data());
}

void PainterShaderProgram::setTransformMatrix(const Matrix3& transformMatrix)
{
    if (transformMatrix == m_transformMatrix)
        return;
    bind();
    sendMatrix(TRANSFORM_MATRIX_UNIFORM, transformMatrix);
    m_transformMatrix = transformMatrix;
}

void PainterShaderProgram::setProjectionMatrix(const Matrix3& projectionMatrix)
{
    if (projectionMatrix == m_projectionMatrix)
        return;
    bind();
    sendMatrix(PROJECTION_MATRIX_UNIFORM, projectionMatrix);
    m_projectionMatrix = projectionMatrix;
}

void PainterShaderProgram::setTextureMatrix(const Matrix3* textureMatrix)
{
    // The same pointer counts as unchanged even if the matrix behind it has new contents. The
    // matrix must outlive its use here, because setupUniforms() reads through the stored pointer
    // on a later link.
    if (textureMatrix == m_textureMatrix)
        return;
    bind();
    sendMatrix(TEXTURE_MATRIX_UNIFORM, textureMatrix ? *textureMatrix : Matrix3());
    m_textureMatrix = textureMatrix;
}

void PainterShaderProgram::setColor(const Color& color)
{
    if (color == m_color)
        return;
    bind();
    g_gl.uniform4f(getUniformLocation(COLOR_UNIFORM), color.getRedF(), color.getGreenF(), color.getBlueF(),
                   color.getAlphaF());
    m_color = color;
}

void PainterShaderProgram::setOpacity(float opacity)
{
    if (opacity == m_opacity)
        return;
    bind();
    g_gl.uniform1f(getUniformLocation(OPACITY_UNIFORM), opacity);
    m_opacity = opacity;
}

void PainterShaderProgram::setResolution(const Size& resolution)
{
    if (resolution == m_resolution)
        return;
    bind();
    g_gl.uniform2f(getUniformLocation(RESOLUTION_UNIFORM), static_cast<float>(resolution.width()),
                   static_cast<float>(resolution.height()));
    m_resolution = resolution;
}

void PainterShaderProgram::updateTime()
{
    // Linked at 10.0 and called at 12.5, this gives 2.5.
    const float time = g_clock.seconds() - m_startTime;
    if (time == m_time)
        return;
    bind();
    g_gl.uniform1f(getUniformLocation(TIME_UNIFORM), time);
    m_time = time;
}

void PainterShaderProgram::addMultiTexture(const std::string& file)
{
    if (!isMainThread()) {
        // The captured self keeps the program alive until the event runs.
        g_mainDispatcher.addEventEx("AddMultiTexture",
                                    [self = static_self_cast<PainterShaderProgram>(),
                                     path = g_resources.resolvePath(file)] { self->addMultiTexture(path); });
        return;
    }
    if (m_multiTextures.size() >= MaxMultiTextures) {
        g_logger.error("Cannot add more multi textures to shader, the max is 3");
        return;
    }
    const TexturePtr texture = g_textures.getTexture(file, false);
    // A texture that fails to load takes no place, so the next one added gets its unit.
    if (!texture)
        return;
    texture->setSmooth(true);
    texture->setRepeat(true);
    texture->upload();
    m_multiTextures.push_back(texture);
}

void PainterShaderProgram::bindMultiTextures() const
{
    if (m_multiTextures.empty())
        return;
    GLenum unit = GL_TEXTURE1;
    for (const TexturePtr& texture : m_multiTextures) {
        g_gl.activeTexture(unit++);
        g_gl.bindTexture(GL_TEXTURE_2D, texture->getId());
    }
    // Texture binds act on the active unit. Left on the last one, the next bind would replace an
    // extra texture.
    g_gl.activeTexture(GL_TEXTURE0);
}
