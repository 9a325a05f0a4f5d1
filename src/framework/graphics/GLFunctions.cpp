#include "framework/graphics/GLFunctions.h"

GLFunctions g_gl;

GLFunctions GLFunctions::fromDriver()
{
    GLFunctions functions;
#define ZRC_GL_ASSIGN(member, glName) functions.member = glName;
    ZRC_GL_FUNCTIONS(ZRC_GL_ASSIGN)
#undef ZRC_GL_ASSIGN
    return functions;
}
