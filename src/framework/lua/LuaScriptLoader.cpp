#include "framework/lua/LuaInterface.h"

#include "framework/core/Logger.h"
#include "framework/resources/ResourceManager.h"

#include <string>

#include <fmt/format.h>
#include <physfs.h>

namespace {

// The resource manager must not be asked before it has started the virtual file
// system (a state can exist earlier, in tools and tests): the file system
// library does not survive that.
bool fileSystemRunning()
{
    return PHYSFS_isInit() != 0;
}

// The file name a replaced global was called with: the top value. Called
// without any argument it is the empty name (which names no file).
std::string popFileName()
{
    if (g_lua.stackSize() == 0)
        return {};
    return g_lua.popString();
}

// Compiles the file named by the top value onto the stack; a failure raises its
// message as a Lua error. The message lives in an inner scope so that no C++
// object is left alive when lua_error leaves this frame.
void loadScriptFileOrRaise(lua_State* state, ScopedLuaState& scope)
{
    bool loaded = false;
    {
        std::string error;
        try {
            g_lua.loadScriptFile(popFileName());
            loaded = true;
        } catch (const stdext::exception& e) {
            error = e.what();
        }
        if (!loaded)
            g_lua.pushString(error);
    }
    if (!loaded) {
        scope.restore();
        lua_error(state);
    }
}

// dofile(name): runs the script and returns everything it returns. An error
// inside the chunk travels on to the caller like any Lua error.
int luaDofile(lua_State* state)
{
    ScopedLuaState scope(g_lua, state);
    loadScriptFileOrRaise(state, scope);
    lua_call(state, 0, LUA_MULTRET);
    return lua_gettop(state);
}

// loadfile(name): the compiled chunk; a failure is an error, not nil and a message.
int luaLoadfile(lua_State* state)
{
    ScopedLuaState scope(g_lua, state);
    loadScriptFileOrRaise(state, scope);
    return 1;
}

// dofiles(directory [, recursive [, contains]]): runs the directory's scripts.
int luaDofiles(lua_State* state)
{
    ScopedLuaState scope(g_lua, state);
    std::string contains;
    bool recursive = false;
    if (g_lua.stackSize() > 2)
        contains = g_lua.popString();
    if (g_lua.stackSize() > 1)
        recursive = g_lua.popBoolean();
    const std::string directory = popFileName();
    g_lua.loadScriptsInDirectory(directory, recursive, contains);
    return 0;
}

// package.loaders[2], after the preload searcher: modules come from the virtual
// file system, named as the file they are in, relative to the requiring script.
int luaScriptLoader(lua_State* state)
{
    ScopedLuaState scope(g_lua, state);
    std::string error;
    try {
        g_lua.loadScriptFile(popFileName());
        return 1;
    } catch (const stdext::exception& e) {
        error = e.what();
    }
    g_lua.pushString("\n\t" + error);
    return 1;
}

// load and loadstring (the same function in this engine) with the original
// as upvalue: the mode argument is always "t", so a binary chunk is refused,
// with a message naming the chunk rather than the engine's bare one.
int luaLoadText(lua_State* state)
{
    lua_settop(state, 4);
    const bool fromString = lua_type(state, 1) == LUA_TSTRING;
    const std::string name = lua_type(state, 2) == LUA_TSTRING ? lua_tostring(state, 2) : "=(load)";
    bool binary = false;
    if (fromString) {
        size_t length = 0;
        const char* text = lua_tolstring(state, 1, &length);
        binary = length > 0 && text[0] == LUA_SIGNATURE[0];
    }
    if (!binary) {
        lua_pushvalue(state, lua_upvalueindex(1));
        lua_pushvalue(state, 1);
        lua_pushvalue(state, 2);
        lua_pushliteral(state, "t");
        lua_pushvalue(state, 4);
        lua_call(state, 4, LUA_MULTRET);
        const int results = lua_gettop(state) - 4;
        // A reader function's binary chunk is refused by the engine itself.
        if (results != 2 || !lua_isnil(state, -2) || lua_type(state, -1) != LUA_TSTRING ||
            std::string_view(lua_tostring(state, -1)).find("wrong mode") == std::string_view::npos)
            return results;
        lua_settop(state, 4);
    }
    lua_pushnil(state);
    const std::string message = LuaInterface::binaryChunkRefusal(name);
    lua_pushlstring(state, message.data(), message.size());
    return 2;
}

}

void LuaInterface::installScriptLoaders()
{
    lua_State* state = m_currentState;
    // Only the preload searcher stays ahead of the engine's loader: Lua's own
    // searchers would read the operating system's files (whatever package.path
    // and package.cpath a script sets) and load native libraries.
    lua_getglobal(state, "package");
    lua_getfield(state, -1, "loaders");
    lua_rawgeti(state, -1, 1);
    lua_createtable(state, 2, 0);
    lua_insert(state, -2);
    lua_rawseti(state, -2, 1);
    lua_pushcclosure(state, &luaScriptLoader, 0);
    lua_rawseti(state, -2, 2);
    lua_setfield(state, -3, "loaders");
    lua_pop(state, 2);

    pushCClosure(&luaDofile, 0);
    setGlobal("dofile");
    pushCClosure(&luaDofiles, 0);
    setGlobal("dofiles");
    pushCClosure(&luaLoadfile, 0);
    setGlobal("loadfile");
    for (const char* name : {"load", "loadstring"}) {
        lua_getglobal(state, name);
        lua_pushcclosure(state, &luaLoadText, 1);
        lua_setglobal(state, name);
    }

    // Relative file names anywhere in the program resolve against the running script.
    g_resources.setSourcePathProvider([] { return g_lua.getCurrentSourcePath(0); });
}

void LuaInterface::loadScriptFile(const std::string& fileName)
{
    std::string path = fileName;
    if (!path.starts_with('/'))
        path = getCurrentSourcePath(0) + "/" + path;
    path = g_resources.guessFilePath(path, "lua");
    if (!fileSystemRunning())
        throw stdext::exception("unable to open file '{}': {}", path, "the virtual file system is not running");
    const std::string contents = g_resources.readFileContents(path);
    loadBuffer(contents, "@" + path);
}

int LuaInterface::runScriptFile(const std::string& fileName)
{
    loadScriptFile(fileName);
    protectedCall(0, 0);
    return 0;
}

bool LuaInterface::tryRunScript(const std::string& fileName)
{
    try {
        runScriptFile(fileName);
        return true;
    } catch (const stdext::exception& e) {
        g_logger.error("Failed to load script '{}': {}", fileName, e.what());
        return false;
    }
}

void LuaInterface::loadScriptsInDirectory(const std::string& directory, bool recursive, const std::string& contains)
{
    if (!fileSystemRunning())
        return;
    for (const std::string& name : g_resources.listDirectoryFiles(directory, false, false, false)) {
        const std::string path = directory + "/" + name;
        if (recursive && g_resources.directoryExists(path)) {
            loadScriptsInDirectory(path, true, contains);
            continue;
        }
        if (!g_resources.isFileType(name, "lua") || (!contains.empty() && name.find(contains) == std::string::npos))
            continue;

        bool loaded = false;
        {
            std::string message;
            try {
                loadScriptFile(path);
                loaded = true;
            } catch (const stdext::exception& e) {
                message = e.what();
            }
            if (!loaded)
                pushString(message);
        }
        if (!loaded)
            error();
        call(0, 0);
    }
}

void LuaInterface::evalExpression(std::string_view expression, std::string_view chunkName)
{
    if (expression.empty()) {
        pushNil();
        return;
    }
    loadBuffer(fmt::format("__exp = ({})", expression), chunkName);
    pop(protectedCall(0, -1));
    getGlobal("__exp");
    pushNil();
    setGlobal("__exp");
}

void LuaInterface::compileFunction(std::string_view code, std::string_view chunkName)
{
    if (code.empty()) {
        pushNil();
        return;
    }
    if (code.starts_with("function"))
        loadBuffer(fmt::format("__func = {}", code), chunkName);
    else
        loadBuffer(fmt::format("__func = function(self)\n{}\nend", code), chunkName);
    pop(protectedCall(0, -1));
    getGlobal("__func");
    pushNil();
    setGlobal("__func");
}

std::string LuaInterface::getCurrentSourcePath(int level)
{
    if (!m_currentState)
        return {};
    // Besides the owner rule: while no owner is set, only the thread that made
    // the state may walk its call stack; any other would race with it.
    if (!isOnOwnerThread()) {
        g_logger.warning("GetCurrentSourcePath is being called outside the context of the lua call.");
        return {};
    }
    for (;; ++level) {
        pushStackFunction(level);
        if (isLuaFunction())
            return functionSourceDir();
        const bool noSuchLevel = isNil();
        pop();
        if (noSuchLevel)
            return {};
    }
}

void LuaInterface::pushStackFunction(int level)
{
    lua_Debug info{};
    if (lua_getstack(m_currentState, level, &info))
        lua_getinfo(m_currentState, "f", &info);
    else
        pushNil();
}

std::string LuaInterface::functionSourceDir()
{
    lua_Debug info{};
    lua_getinfo(m_currentState, ">Sn", &info);
    const std::string_view source = info.source ? info.source : "";
    if (!source.starts_with('@'))
        return {};
    std::string_view path = source.substr(1);
    const size_t slash = path.rfind('/');
    path = slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
    const size_t colon = path.rfind(':');
    if (colon != std::string_view::npos)
        path = path.substr(0, colon);
    return std::string(path);
}

int LuaInterface::createSandboxTable()
{
    newTable();
    newTable();
    getRef(m_globalsRef);
    setField("__index");
    setMetatable();
    return ref();
}

void LuaInterface::setThreadEnvironment(int ref)
{
    pushThread();
    getRef(ref);
    setEnv();
    pop();
}

void LuaInterface::restoreGlobalEnvironment()
{
    setThreadEnvironment(m_globalsRef);
}
