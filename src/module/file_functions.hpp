// Files read in C into the module's own memory, with no Lua string per piece: d:update_file(f)
// and h:update_file(f), an io library handle absorbed from where it stands to its end, and
// stream.file_sums, the digests of many files by name, side by side in lanes. Every allocation
// comes before the reading: no Lua code runs while a file of theirs is open or a read is under
// way, so that no error can leave a descriptor open.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

extern "C" {
#include <lualib.h>  // LUA_FILEHANDLE, in lauxlib.h from Lua 5.2 on
}

#include "files/file_lanes.hpp"
#include "lua/array_reading.hpp"
#include "lua/lua_api.hpp"
#include "lua/lua_object.hpp"
#include "md5/lane_paths.hpp"
#include "md5/md5_context.hpp"
#include "md5/md5_many.hpp"
#include "module/hash_objects.hpp"
#include "module/hex_functions.hpp"
#include "platform/file_io.hpp"

namespace zevadavo5 {
namespace {

// The piece of a handle read at a time, in a userdata of the call's.
constexpr std::size_t HANDLE_PIECE_BYTES = 64 * 1024;

// The io library's handle: on Lua 5.2 and later a luaL_Stream, closed when it has no close
// function; on Lua 5.1 a FILE*, and on LuaJIT a struct that begins with one, null once closed.
#if LUA_VERSION_NUM >= 502
typedef luaL_Stream file_handle;
inline std::FILE* handle_stream(const file_handle* h) {
    return h->closef != nullptr ? h->f : nullptr;
}
#else
#if defined(LUA_JITLIBNAME)
struct file_handle {
    std::FILE* f;
    std::uint32_t type;
};
#else
struct file_handle {
    std::FILE* f;
};
#endif
inline std::FILE* handle_stream(const file_handle* h) {
    return h->f;
}
#endif

// The stream of the open io library handle at `arg`, checked as the io library checks its own
// (its metatable), and more: the userdata must be of a handle's size, so that no other userdata
// given the handles' metatable (debug.setmetatable) is read as one.
inline std::FILE* check_file_handle(lua_State* L, int arg) {
    const void* handle = luaL_checkudata(L, arg, LUA_FILEHANDLE);
    if (raw_length(L, arg) != sizeof(file_handle)) type_error(L, arg, LUA_FILEHANDLE);
    std::FILE* stream = handle_stream(static_cast<const file_handle*>(handle));
    if (stream == nullptr) luaL_argerror(L, arg, "attempt to use a closed file");
    return stream;
}

// The io library's failure: nil, the system's text for the error and its number.
inline int push_io_failure(lua_State* L, int error) {
    lua_pushnil(L);
    lua_pushstring(L, std::strerror(error));
    lua_pushinteger(L, error);
    return 3;
}

// The object takes the handle's bytes from where it stands to its end, into a copy of its
// context that replaces it only when every read succeeded.
template <class T>
int hash_update_file(lua_State* L) {
    check_object<T>(L, 1);
    check_file_handle(L, 2);
    lua_settop(L, 2);
    auto* bytes = static_cast<unsigned char*>(lua_newuserdata(L, HANDLE_PIECE_BYTES));
    // Found again: the allocation may have run Lua code.
    T* h = check_object<T>(L, 1);
    std::FILE* file = check_file_handle(L, 2);
    md5_context context = h->input();
    const int mode = stream_bytes_begin(file);
    file_piece piece;
    do {
        piece = stream_read(file, bytes, HANDLE_PIECE_BYTES);
        md5_context_absorb(context, bytes, piece.length);
    } while (!piece.ended && piece.error == 0);
    stream_bytes_end(file, mode);
    if (piece.error != 0) return push_io_failure(L, piece.error);
    h->input() = context;
    lua_settop(L, 1);
    return 1;
}

// The message of name i's failure, as io.open words it: "NAME: REASON". The name is read again
// from the array, where Lua code run by an earlier allocation may have changed it.
inline void push_file_failure(lua_State* L, int names, std::size_t i, int error) {
    lua_rawgeti(L, names, static_cast<int>(i));
    if (lua_type(L, -1) == LUA_TNUMBER) {
        push_number_form(L, -1);
        lua_remove(L, -2);
    } else if (lua_type(L, -1) != LUA_TSTRING) {
        replaced_error(L);
    }
    lua_pushliteral(L, ": ");
    lua_pushstring(L, std::strerror(error));
    lua_concat(L, 3);
}

// The table of forms becomes the array of digests, `false` for each name that failed; the table
// of failures, above the work area, their messages at the same indices.
inline int file_sums(lua_State* L) {
    constexpr int NAMES = 1;
    constexpr std::size_t per_name = sizeof(md5_message) + sizeof(file_result);
    const std::size_t n = check_array(L, NAMES, per_name);
    const digest_encoding encoding = check_digest_encoding(L, 2);
    const std::size_t lanes = std::min(lane_path_lanes(lane_path_chosen(n)), n);
    const std::size_t piece_bytes = file_piece_bytes(lanes);
    constexpr std::size_t per_lane =
        sizeof(file_lane) + sizeof(md5_context_piece) + sizeof(md5_blocks_job);
    const array_slots at = push_array_slots(L, NAMES, n, static_cast<int>(n),
                                            n * per_name + lanes * (per_lane + piece_bytes));
    lua_newtable(L);
    const int failures = at.work_area() + 1;
    const void* failures_table = lua_topointer(L, failures);
    auto* names = static_cast<md5_message*>(at.work);
    auto* lane_room = reinterpret_cast<file_lane*>(names + n);
    auto* pieces = reinterpret_cast<md5_context_piece*>(lane_room + lanes);
    auto* jobs = reinterpret_cast<md5_blocks_job*>(pieces + lanes);
    auto* results = reinterpret_cast<file_result*>(jobs + lanes);
    auto* piece_room = reinterpret_cast<unsigned char*>(results + n);
    read_arrays(L, at, n, [&](array_reading& reading, std::size_t i) {
        md5_message& name = names[i - 1];
        name.bytes = string_element(reading, NAMES, i, &name.length);
    });
    file_sums_run({names, n, results, lane_room, lanes, piece_room, piece_bytes, pieces, jobs});
    // Every file is closed. The results, each copied out of the work area before the allocation
    // that makes its value and stored once the slots are checked again.
    for (std::size_t i = 0; i < n; ++i) {
        const file_result result = results[i];
        if (result.error != 0) {
            push_file_failure(L, NAMES, i + 1, result.error);
            check_array_slots(L, at);
            if (lua_topointer(L, failures) != failures_table) replaced_error(L);
            lua_rawseti(L, failures, static_cast<int>(i + 1));
            lua_pushboolean(L, 0);
        } else {
            push_digest(L, result.digest, encoding);
            check_forms_and_work(L, at);
        }
        lua_rawseti(L, at.forms(), static_cast<int>(i + 1));
    }
    lua_remove(L, at.work_area());
    return 2;
}

}  // namespace
}  // namespace zevadavo5
