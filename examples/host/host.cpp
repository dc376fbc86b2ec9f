// A minimal host application that embeds Lua: it opens the standard libraries and runs one
// script, `zevadavo5-host script [args...]`, which loads the module with require "zevadavo5".
// It exits non-zero when the script raises an error.
#include <cstdio>
#include <lua.hpp>

namespace {

struct command_line {
    int argc;
    char** argv;
};

// The message handler: a string error gets a traceback, any other value is kept as it is.
int add_traceback(lua_State* L) {
    if (!lua_isstring(L, 1)) return 1;
    lua_getglobal(L, "debug");
    if (!lua_istable(L, -1)) return 1;
    lua_getfield(L, -1, "traceback");
    if (!lua_isfunction(L, -1)) return 1;
    lua_pushvalue(L, 1);
    lua_pushinteger(L, 2);
    lua_call(L, 2, 1);
    return 1;
}

// arg[0] is the script, arg[1..] its arguments and arg[-1] the host, as with the lua interpreter.
void set_arg(lua_State* L, const command_line* line) {
    lua_createtable(L, line->argc - 2, 2);
    for (int i = 0; i < line->argc; ++i) {
        lua_pushstring(L, line->argv[i]);
        lua_rawseti(L, -2, i - 1);
    }
    lua_setglobal(L, "arg");
}

// Runs in protected mode, so that every error, a memory error included, reaches main.
int run_script(lua_State* L) {
    const auto* line = static_cast<const command_line*>(lua_touserdata(L, 1));
    luaL_openlibs(L);
    set_arg(L, line);
    if (luaL_loadfile(L, line->argv[1]) != 0) return lua_error(L);
    // Lua guarantees room for only a few values on the stack; the arguments may be many.
    luaL_checkstack(L, line->argc, "too many arguments to script");
    for (int i = 2; i < line->argc; ++i) lua_pushstring(L, line->argv[i]);
    lua_call(L, line->argc - 2, 0);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s script [args...]\n", argv[0]);
        return 2;
    }
    lua_State* L = luaL_newstate();
    if (L == nullptr) {
        std::fprintf(stderr, "%s: cannot create a Lua state\n", argv[0]);
        return 1;
    }
    command_line line{argc, argv};
    lua_pushcfunction(L, add_traceback);
    lua_pushcfunction(L, run_script);
    lua_pushlightuserdata(L, &line);
    const int status = lua_pcall(L, 1, 0, 1);
    if (status != 0) {
        const char* message = lua_tostring(L, -1);
        std::fprintf(stderr, "%s: %s\n", argv[0],
                     message != nullptr ? message : "(error object is not a string)");
    }
    lua_close(L);
    return status == 0 ? 0 : 1;
}
