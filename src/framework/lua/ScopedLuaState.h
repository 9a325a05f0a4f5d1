#pragma once

struct lua_State;
class LuaInterface;

// Opened first by every native function that Lua calls: the engine then acts on
// the calling coroutine, and the previous state is current again on every exit.
class ScopedLuaState
{
public:
    ScopedLuaState(LuaInterface& lua, lua_State* state);
    ~ScopedLuaState() { restore(); }
    ScopedLuaState(const ScopedLuaState&) = delete;
    ScopedLuaState& operator=(const ScopedLuaState&) = delete;

    // Puts the remembered state back; doing it again changes nothing. Called
    // before raising a Lua error, which may leave this frame without running
    // destructors on other platforms.
    void restore() { *m_slot = m_previous; }
    lua_State* previous() const { return m_previous; }

private:
    lua_State** m_slot;
    lua_State* m_previous;
};
