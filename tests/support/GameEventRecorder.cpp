#include "support/GameEventRecorder.h"

#include "framework/lua/LuaInterface.h"
#include "framework/lua/LuaValueCasts.h"
#include "framework/core/stdext/StringUtils.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string_view>

namespace {

// The recorders live in the script state, one per table, under
// __eventRecorders[<table name>]; the chunk gets the table's name.
constexpr const char* Install = R"(
local tableName = ...
local target = _G[tableName]
if target == nil then
    target = {}
    _G[tableName] = target
end
__eventRecorders = __eventRecorders or {}
assert(__eventRecorders[tableName] == nil, 'a recorder is already installed on ' .. tableName)

local previous = getmetatable(target)
local rec = {events = {}, handlers = {}, standins = {}, previous = previous, target = target}
__eventRecorders[tableName] = rec

local function isEvent(key)
    return type(key) == 'string' and key:match('^on%u') ~= nil
end

local function number(v)
    if v ~= v then return 'nan' end
    if v == math.huge then return 'inf' end
    if v == -math.huge then return '-inf' end
    if v == math.floor(v) and math.abs(v) < 2^63 then return string.format('%d', v) end
    for digits = 14, 17 do
        local s = string.format('%.' .. digits .. 'g', v)
        if tonumber(s) == v then return s end
    end
end

function rec.describe(object)
    local named, class = pcall(function() return object:getClassName() end)
    if not named then class = type(object) end
    local known, id = pcall(function() return object:getId() end)
    if known and id ~= nil then return class .. '(' .. tostring(id) .. ')' end
    return class
end

local text
local function key(k, seen)
    if type(k) == 'string' and k:match('^[%a_][%w_]*$') then return k end
    return '[' .. text(k, seen) .. ']'
end

function text(v, seen)
    local kind = type(v)
    if kind == 'nil' or kind == 'boolean' then return tostring(v) end
    if kind == 'number' then return number(v) end
    if kind == 'string' then
        return "'" .. v:gsub("[%c'\\]", function(c) return '\\' .. c:byte() end) .. "'"
    end
    if kind == 'function' then return '<function>' end
    if kind == 'userdata' then return rec.describe(v) end
    if kind ~= 'table' then return '<' .. kind .. '>' end
    seen = seen or {}
    if seen[v] then return '<cycle>' end
    seen[v] = true
    local parts, n = {}, 0
    while v[n + 1] ~= nil do
        n = n + 1
        parts[n] = text(v[n], seen)
    end
    local keyed = {}
    for k, value in pairs(v) do
        if not (type(k) == 'number' and k >= 1 and k <= n and k == math.floor(k)) then
            keyed[#keyed + 1] = key(k, seen) .. '=' .. text(value, seen)
        end
    end
    table.sort(keyed)
    for _, part in ipairs(keyed) do parts[#parts + 1] = part end
    seen[v] = nil
    return '{' .. table.concat(parts, ', ') .. '}'
end

local function standin(name)
    local f = rec.standins[name]
    if f then return f end
    f = function(...)
        local event = {name}
        for i = 1, select('#', ...) do event[i + 1] = text((select(i, ...))) end
        rec.events[#rec.events + 1] = event
        local handler = rec.handlers[name]
        if type(handler) == 'table' then
            for _, each in pairs(handler) do
                if each(...) == true then return true end
            end
            return false
        elseif handler ~= nil then
            return handler(...)
        end
    end
    rec.standins[name] = f
    return f
end

-- The handlers already set move out of the table, so that every read of an
-- event name reaches the metatable.
local moved = {}
for k, v in pairs(target) do
    if isEvent(k) then moved[k] = v end
end
for k, v in pairs(moved) do
    rec.handlers[k] = v
    rawset(target, k, nil)
end

local oldIndex = previous and previous.__index
local oldNewIndex = previous and previous.__newindex
local meta = {}
if previous then
    for k, v in pairs(previous) do meta[k] = v end
end
meta.__index = function(t, k)
    if isEvent(k) then return standin(k) end
    if type(oldIndex) == 'function' then return oldIndex(t, k) end
    if type(oldIndex) == 'table' then return oldIndex[k] end
end
meta.__newindex = function(t, k, v)
    if not isEvent(k) then
        if type(oldNewIndex) == 'function' then return oldNewIndex(t, k, v) end
        if type(oldNewIndex) == 'table' then oldNewIndex[k] = v return end
        rawset(t, k, v)
        return
    end
    -- The stand-in a script read stands for the handlers set at that time.
    local own, current = rec.standins[k], rec.handlers[k]
    if v == own then return end
    if type(v) == 'table' then
        local list = {}
        for _, each in ipairs(v) do
            if each == own then
                if type(current) == 'table' then
                    for _, old in ipairs(current) do list[#list + 1] = old end
                elseif current ~= nil then
                    list[#list + 1] = current
                end
            else
                list[#list + 1] = each
            end
        end
        v = list
    end
    rec.handlers[k] = v
end
setmetatable(target, meta)
)";

// The handlers return by rawset, so a __newindex in the restored metatable does not see them. They
// come from the record, which also holds what scripts set while it was installed; a handler set to
// nil meanwhile stays absent. Without a record there is nothing to undo.
constexpr const char* Uninstall = R"(
local tableName = ...
local rec = __eventRecorders and __eventRecorders[tableName]
if not rec then return end
setmetatable(rec.target, rec.previous)
for k, v in pairs(rec.handlers) do rawset(rec.target, k, v) end
__eventRecorders[tableName] = nil
)";

// One string: events apart by newlines, their parts by 0x1F; the argument
// texts hold no control bytes.
constexpr const char* Take = R"(
local rec = __eventRecorders[...]
local lines = {}
for i, event in ipairs(rec.events) do lines[i] = table.concat(event, '\31') end
rec.events = {}
return table.concat(lines, '\n')
)";

// Calls the chunk with one argument, which it reads as "...", and leaves the asked number of
// results on the stack for the caller to pop. A failing call leaves its message there instead, and
// popping it into the exception clears the stack again. The "=" in the chunk name makes Lua show
// the name as it stands in messages.
void runChunk(const std::string& code, const std::string& argument, int results)
{
    g_lua.loadBuffer(code, "=GameEventRecorder");
    g_lua.pushString(argument);
    if (g_lua.pcall(1, results) != 0)
        throw std::runtime_error("event recorder: " + g_lua.popString());
}

} // namespace

// The arguments are already written as text, so they are joined unchanged: a name onStep with 1
// and 'a' gives "onStep(1, 'a')", and one without arguments gives "onStep()".
std::string GameEventRecorder::Event::text() const
{
    std::string line = name + "(";
    for (size_t i = 0; i < arguments.size(); ++i)
        line += (i ? ", " : "") + arguments[i];
    return line + ")";
}

GameEventRecorder::GameEventRecorder(std::string table) : m_table(std::move(table))
{
    if (!g_lua.hasState())
        throw std::logic_error("the event recorder needs a script state");
    // Remembered so that the destructor can tell this state from a later one, which has no record
    // of this recorder. When installing fails, as it does for a table that already has a recorder,
    // the constructor throws and no destructor runs, so the earlier recorder keeps its record.
    m_stateGeneration = g_lua.stateGeneration();
    runChunk(Install, m_table, 0);
}

GameEventRecorder::~GameEventRecorder()
{
    // A state that is closed or replaced took the table and the record with it.
    if (!g_lua.hasState() || g_lua.stateGeneration() != m_stateGeneration)
        return;
    // Done without runChunk, which throws: an exception leaving a destructor would end the
    // program, so a failure is reported to the running test instead.
    g_lua.loadBuffer(Uninstall, "=GameEventRecorder");
    g_lua.pushString(m_table);
    if (g_lua.pcall(1, 0) != 0)
        ADD_FAILURE() << "event recorder: " << g_lua.popString();
}

// Rebuilds events from the string the Take chunk returns. The line "onStep", 0x1F, "1", 0x1F,
// "true" becomes the name onStep with the arguments 1 and true. The chunk empties the list as it
// reads it, so the same events cannot be fetched twice.
std::vector<GameEventRecorder::Event> GameEventRecorder::take()
{
    runChunk(Take, m_table, 1);
    const std::string all = g_lua.popString();
    std::vector<Event> events;
    for (const std::string& line : stdext::split(all, "\n")) {
        Event event;
        // Fields are split by hand: an argument may be empty.
        bool first = true;
        // Runs once per separator and once more for the last field. A line without a separator is
        // a name alone; a line ending in a separator gives one last empty argument, since start
        // then equals the line's length, which substr still accepts.
        for (size_t start = 0;;) {
            const size_t end = line.find('\x1f', start);
            std::string field = line.substr(start, end - start); // to the end when none follows
            if (first)
                event.name = std::move(field);
            else
                event.arguments.push_back(std::move(field));
            first = false;
            if (end == std::string::npos)
                break;
            start = end + 1;
        }
        events.push_back(std::move(event));
    }
    return events;
}

// Goes through take, so the events are gone for the other two take methods as well.
std::vector<std::string> GameEventRecorder::takeLines()
{
    std::vector<std::string> lines;
    for (const Event& event : take())
        lines.push_back(event.text());
    return lines;
}

std::vector<std::string> GameEventRecorder::takeNames()
{
    std::vector<std::string> names;
    // The vector returned by take lives until the loop ends and belongs to nobody else, so the
    // names can be moved out of it.
    for (Event& event : take())
        names.push_back(std::move(event.name));
    return names;
}

// The text is pasted behind an assignment, so it must be a single Lua expression. The writer looks
// the field up for each object, so the new form holds from the next event on, while events already
// noted keep their text.
void GameEventRecorder::describeObjects(const std::string& function)
{
    run("__eventRecorders[...].describe = " + function);
}

// Passes the table's name along, by which the code reaches its own record through "...".
void GameEventRecorder::run(const std::string& code) const
{
    runChunk(code, m_table, 0);
}
