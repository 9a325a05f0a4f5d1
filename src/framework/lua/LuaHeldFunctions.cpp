#include "framework/lua/LuaInterface.h"

#include <cstdint>

int32_t LuaInterface::lastWeakRefId = 0;

int LuaInterface::storeWeakRef()
{
    // 0x7fffffff is never an id: the count starts over at 0 before it.
    if (++lastWeakRefId == INT32_MAX)
        lastWeakRefId = 0;
    const int id = lastWeakRefId;
    getRef(m_weakTableRef);
    insert(-2);
    rawSeti(id, -2);
    pop();
    return id;
}

void LuaInterface::pushWeakRef(int id)
{
    getRef(m_weakTableRef);
    rawGeti(id, -1);
    remove(-2);
}

void LuaInterface::pushHeldFunction(int id, uint32_t generation)
{
    static constexpr std::string_view expired =
        "attempt to call an expired lua function from C++,did you forget to hold a reference for that function?";
    // An id of a closed state would name some other function of this one.
    if (m_currentState && generation == stateGeneration()) {
        pushWeakRef(id);
        if (isFunction())
            return;
    }
    throw LuaException(expired, 0);
}
