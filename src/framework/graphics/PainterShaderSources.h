/*
 * Holds GLSL source text for the painter, mostly as halves that meet in one function. A main piece
 * declares calculatePosition() or calculatePixel() and calls it, and the piece joined to it
 * supplies the body. The line sources have a main of their own and need no partner.
 */
#pragma once

#include <string>
#include <string_view>

// The painter's built-in shader pieces. A program's source is two pieces, the
// one with main first; every source is compiled behind Shader::SourceHeader.
namespace PainterShaderSources {

// The 1.0 added to the coordinate lets the matrix translate as well as scale.
inline constexpr std::string_view texturedMainVertex = R"(
attribute highp vec2 a_TexCoord;
uniform highp mat3 u_TextureMatrix;
varying highp vec2 v_TexCoord;
highp vec4 calculatePosition();
void main()
{
    gl_Position = calculatePosition();
    v_TexCoord = (u_TextureMatrix * vec3(a_TexCoord, 1.0)).xy;
}
)";

// Writes no v_TexCoord, so it suits pixel pieces that read none, such as colorPixelFragment.
inline constexpr std::string_view plainMainVertex = R"(
highp vec4 calculatePosition();
void main()
{
    gl_Position = calculatePosition();
}
)";

// The transform applies first, then the projection.
inline constexpr std::string_view positionVertex = R"(
attribute highp vec2 a_Vertex;
uniform highp mat3 u_TransformMatrix;
uniform highp mat3 u_ProjectionMatrix;
highp vec4 calculatePosition()
{
    return vec4(u_ProjectionMatrix * u_TransformMatrix * vec3(a_Vertex.xy, 1.0), 1.0);
}
)";

// Only alpha is scaled: 0.8 at opacity 0.5 becomes 0.4.
inline constexpr std::string_view opacityMainFragment = R"(
uniform lowp float u_Opacity;
lowp vec4 calculatePixel();
void main()
{
    gl_FragColor = calculatePixel();
    gl_FragColor.a *= u_Opacity;
}
)";

inline constexpr std::string_view texturePixelFragment = R"(
varying mediump vec2 v_TexCoord;
uniform lowp vec4 u_Color;
uniform sampler2D u_Tex0;
lowp vec4 calculatePixel()
{
    return texture2D(u_Tex0, v_TexCoord) * u_Color;
}
)";

inline constexpr std::string_view colorPixelFragment = R"(
uniform lowp vec4 u_Color;
lowp vec4 calculatePixel()
{
    return u_Color;
}
)";

// Uses the texture as a mask: its alpha picks the pixels, its colour is ignored.
inline constexpr std::string_view replaceColorPixelFragment = R"(
uniform vec4 u_Color;
varying vec2 v_TexCoord;
uniform sampler2D u_Tex0;
lowp vec4 calculatePixel()
{
    if (texture2D(u_Tex0, v_TexCoord).a > 0.01)
        return u_Color;
    return vec4(0.0, 0.0, 0.0, 0.0);
}
)";

// Takes only x and y from the product and fixes z at 1.0.
inline constexpr std::string_view lineVertex = R"(
attribute vec2 a_Vertex;
uniform mat3 u_TransformMatrix;
uniform mat3 u_ProjectionMatrix;
void main()
{
    gl_Position = vec4((u_ProjectionMatrix * u_TransformMatrix * vec3(a_Vertex.xy, 1.0)).xy, 1.0, 1.0);
}
)";

inline constexpr std::string_view lineFragment = R"(
uniform vec4 u_Color;
void main()
{
    gl_FragColor = u_Color;
}
)";

// The vertex source of the textured program, which script fragment shaders
// are linked with as well.
inline std::string texturedVertex()
{
    return std::string(texturedMainVertex) + std::string(positionVertex);
}

}
