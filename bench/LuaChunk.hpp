#pragma once

#include <lua.hpp>

#include <stdexcept>
#include <string>

// A Lua 5.4 chunk compiled once and run on demand: the peer the script machines' benchmarks are
// timed against. `setup` runs once before the chunk is compiled.
struct LuaChunk {
    lua_State *L = nullptr;
    int ref      = LUA_NOREF;
    explicit LuaChunk(const char *source, const char *setup = nullptr)
    {
        L = luaL_newstate();
        luaL_openlibs(L);
        if (setup && luaL_dostring(L, setup) != LUA_OK)
            throw std::runtime_error(lua_tostring(L, -1));
        if (luaL_loadstring(L, source) != LUA_OK)
            throw std::runtime_error(lua_tostring(L, -1));
        ref = luaL_ref(L, LUA_REGISTRYINDEX);
    }
    ~LuaChunk() { lua_close(L); }
    LuaChunk(const LuaChunk &)            = delete;
    LuaChunk &operator=(const LuaChunk &) = delete;
    void Run() const
    {
        lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
        if (lua_pcall(L, 0, 0, 0) != LUA_OK)
            throw std::runtime_error(lua_tostring(L, -1));
    }
};

// The Lua peer of an object pass: 1,184 entity tables moving by the fields named `xvel` and `yvel`,
// and an update of 50 statements (five rounds of movement, a counter in value0 and a branch counted
// in value1), as `entities` and `update`.
inline std::string LuaObjectPassSetup(const std::string &xvel, const std::string &yvel)
{
    std::string setup = "entities = {}\n"
                        "for s = 1, 1184 do\n"
                        "  entities[s] = { xpos = 0, ypos = 0, " + xvel + " = 256, " + yvel + " = -128, value0 = s, value1 = 0, priority = 1 }\n"
                        "end\n"
                        "update = function(o)\n";
    for (int round = 0; round < 5; ++round)
        setup += "  o.xpos = o.xpos + o." + xvel + "\n"
                 "  o.ypos = o.ypos + o." + yvel + "\n"
                 "  local t = o.value0\n"
                 "  t = t * 3\n"
                 "  t = t + 7\n"
                 "  t = t & 0xFFFF\n"
                 "  o.value0 = t\n"
                 "  if t > 0x8000 then\n"
                 "    o.value1 = o.value1 + 1\n"
                 "  end\n";
    return setup + "end\n";
}

// The chunk that runs the update on every entity of priority 1.
inline const char *LuaObjectPassChunk()
{
    return "local update, entities = update, entities\n"
           "for s = 1, #entities do\n"
           "  local e = entities[s]\n"
           "  if e.priority == 1 then update(e) end\n"
           "end\n";
}

// The Lua peer of the 10-million-round loop: a count, a sum and a field write each round.
inline const char *LuaLoopChunk()
{
    return "local i, sum = 0, 0\n"
           "local object = entity\n"
           "while i < 10000000 do\n"
           "  sum = sum + i\n"
           "  object.value0 = sum\n"
           "  i = i + 1\n"
           "end\n";
}
inline const char *LuaLoopSetup() { return "entity = { value0 = 0 }"; }
