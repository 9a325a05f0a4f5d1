/*
 * Holds the program's one table of GL entry points, fills such a table from the driver, and reads
 * info logs through whichever getters the caller passes.
 */
#include "framework/graphics/GLFunctions.h"

#include <vector>

GLFunctions g_gl;

GLFunctions GLFunctions::fromDriver()
{
    GLFunctions functions;
#define ZRC_GL_ASSIGN(member, glName) functions.member = glName;
    ZRC_GL_FUNCTIONS(ZRC_GL_ASSIGN)
#undef ZRC_GL_ASSIGN
    return functions;
}

std::string readInfoLog(GLuint id, decltype(GLFunctions::getShaderiv) getiv,
                        decltype(GLFunctions::getShaderInfoLog) getInfoLog)
{
    GLint length = 0;
    getiv(id, GL_INFO_LOG_LENGTH, &length);
    // GL counts the terminating null, so 1 means an empty log.
    if (length <= 1)
        return {};
    std::vector<char> text(static_cast<size_t>(length));
    getInfoLog(id, length - 1, nullptr, text.data());
    return text.data();
}
