// What the encryptor and the decryptor share. An update works on a copy of its object, found
// again once the piece's number form is made, and stores it back only once its result is made, so
// that a call that fails for want of memory leaves the object as it was; and only if Lua code run
// during the call (a finalizer at an allocation, a hook) left the object unchanged: otherwise that
// code's call stands and this one raises "encryptor is in use" (or "decryptor is in use") and has
// no effect. Each object counts the calls that change it, to tell.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "cipher/cipher_stream.hpp"
#include "cipher/key_block.hpp"
#include "cipher/keystream.hpp"
#include "lua/lua_api.hpp"
#include "lua/lua_object.hpp"

namespace zevadavo5 {
namespace {

// The fields of a started stream that bound its memory accesses.
inline bool stream_within_limits(const cipher_stream& stream) {
    return stream.chunk_bytes < CIPHER_CHUNK_BYTES && stream.source.count >= 1 &&
           stream.source.count <= KEYSTREAM_MAX_BLOCKS;
}

// The object at 1 once more, after Lua code may have run during the call: the same one, changed
// by nothing since the call read it, else the call raises `in_use` and has no effect.
template <class T>
T* unchanged_object(lua_State* L, const T* object, std::uint64_t changes, const char* in_use) {
    if (!same_object(L, 1, object) || object->changes != changes) luaL_error(L, "%s", in_use);
    return const_cast<T*>(object);
}

// Makes the object finished, once the call's result is on top, if it is unchanged since the call
// read it (`changes`).
template <class T>
int finish_cipher(lua_State* L, const T* object, std::uint64_t changes, const char* in_use) {
    T* now = unchanged_object(L, object, changes, in_use);
    now->phase = decltype(now->phase)::finished;
    ++now->changes;
    return 1;
}

// Pushes the first `header` bytes of next's header, then the piece (a range of the string
// argument 2) run through next's stream, as one string; only then is next, one change further,
// stored as the object, if the object is unchanged since next was copied from it.
template <class T>
int push_cipher_result(lua_State* L, const T* object, T& next, std::size_t header,
                       const unsigned char* piece, std::size_t length, feedback fed_back,
                       const char* in_use) {
    const bool large = header + length > SMALL_RESULT_BYTES;
    const char* text = large ? lua_tostring(L, 2) : nullptr;
    const std::size_t text_size = large ? raw_length(L, 2) : 0;
    result_area result;
    unsigned char* out = result_open(L, result, header + length, {{2, text, text_size}});
    std::memcpy(out, next.header, header);
    cipher_run(next.stream, piece, length, out + header, fed_back);
    result_push(L, result);
    T* now = unchanged_object(L, object, next.changes, in_use);
    ++next.changes;
    *now = next;
    return 1;
}

}  // namespace
}  // namespace zevadavo5
