/*
 * Keeps the GL calls of the painter and the shader programs behind one replaceable table, built
 * from a single list of names. The list is expanded twice, once here to declare the members and
 * once in fromDriver to assign them, so a new entry point needs one new line and the two can't
 * drift apart. Graphics::init stores the filled table in g_gl after glewInit, and calls then go
 * through its members. Frame-buffer functions are not in the list: FrameBuffer calls those by
 * their GL names.
 */
#pragma once

// GLEW must come before any other OpenGL header.
#include <GL/glew.h>

#include <string>
#include <type_traits>

// The OpenGL entry points the painter and the shader programs call, as one
// table of plain function pointers. Graphics::init fills it from libGL and
// GLEW; tests swap entries for counting wrappers to see every call made.
#define ZRC_GL_FUNCTIONS(X)                                                                                            \
    X(enable, glEnable)                                                                                                \
    X(disable, glDisable)                                                                                              \
    X(viewport, glViewport)                                                                                            \
    X(scissor, glScissor)                                                                                              \
    X(blendFunc, glBlendFunc)                                                                                          \
    X(blendFuncSeparate, glBlendFuncSeparate)                                                                          \
    X(blendEquation, glBlendEquation)                                                                                  \
    X(colorMask, glColorMask)                                                                                          \
    X(clearColor, glClearColor)                                                                                        \
    X(clear, glClear)                                                                                                  \
    X(activeTexture, glActiveTexture)                                                                                  \
    X(bindTexture, glBindTexture)                                                                                      \
    X(lineWidth, glLineWidth)                                                                                          \
    X(drawArrays, glDrawArrays)                                                                                        \
    X(enableVertexAttribArray, glEnableVertexAttribArray)                                                              \
    X(disableVertexAttribArray, glDisableVertexAttribArray)                                                            \
    X(vertexAttribPointer, glVertexAttribPointer)                                                                      \
    X(createShader, glCreateShader)                                                                                    \
    X(deleteShader, glDeleteShader)                                                                                    \
    X(shaderSource, glShaderSource)                                                                                    \
    X(compileShader, glCompileShader)                                                                                  \
    X(getShaderiv, glGetShaderiv)                                                                                      \
    X(getShaderInfoLog, glGetShaderInfoLog)                                                                            \
    X(createProgram, glCreateProgram)                                                                                  \
    X(deleteProgram, glDeleteProgram)                                                                                  \
    X(attachShader, glAttachShader)                                                                                    \
    X(bindAttribLocation, glBindAttribLocation)                                                                        \
    X(linkProgram, glLinkProgram)                                                                                      \
    X(getProgramiv, glGetProgramiv)                                                                                    \
    X(getProgramInfoLog, glGetProgramInfoLog)                                                                          \
    X(getUniformLocation, glGetUniformLocation)                                                                        \
    X(useProgram, glUseProgram)                                                                                        \
    X(uniform1f, glUniform1f)                                                                                          \
    X(uniform2f, glUniform2f)                                                                                          \
    X(uniform4f, glUniform4f)                                                                                          \
    X(uniform1i, glUniform1i)                                                                                          \
    X(uniformMatrix3fv, glUniformMatrix3fv)

// GL 1.1 names are functions, GLEW's are pointer variables: either way, a pointer.
#define ZRC_GL_POINTER_TYPE(glName) std::add_pointer_t<std::remove_pointer_t<decltype(glName)>>

// The members are plain pointers, so a table can be copied, and one entry can be swapped without
// touching the others. fromDriver copies the pointers as they are at that moment: if GLEW's
// variables change later, a table made earlier keeps the old ones. That is why GLEW has to be
// initialised before the table is filled.
struct GLFunctions
{
// For X(enable, glEnable) this declares a member named enable, a pointer to a function with
// glEnable's signature. Taking the type from the GL name itself means that a wrapper with the
// wrong parameters fails to compile when it is assigned. Each member starts as null, so calling
// through a table that has not been filled is undefined behaviour.
#define ZRC_GL_MEMBER(member, glName) ZRC_GL_POINTER_TYPE(glName) member = nullptr;
    // The helper macro is needed for this one expansion only and is undefined right after it, as
    // is its counterpart in fromDriver.
    ZRC_GL_FUNCTIONS(ZRC_GL_MEMBER)
#undef ZRC_GL_MEMBER

    // Every entry from the driver; needs GLEW initialised on a current context.
    static GLFunctions fromDriver();
};

// Shared by the whole program and not locked. Its entries are null until Graphics::init assigns
// the table, so nothing may call through it before then.
extern GLFunctions g_gl;

// The info log of a shader or a program without its last character (normally
// a line feed): read with a buffer one byte shorter than the length GL gives.
std::string readInfoLog(GLuint id, decltype(GLFunctions::getShaderiv) getiv,
                        decltype(GLFunctions::getShaderInfoLog) getInfoLog);
