#pragma once

#include <lua.hpp>

#include <stdexcept>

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
