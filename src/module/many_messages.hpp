// Many at once, in lanes: stream.sums, the digests of an array of messages; stream.hmac_sums,
// their HMACs under one key; and stream.update_each, an array of digests and HMACs each given its
// piece. The memory for the work is taken first, then the arrays are read
// (src/lua/array_reading.hpp), so that no string can be freed under the lanes.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <functional>

#include "lua/array_reading.hpp"
#include "lua/lua_api.hpp"
#include "lua/lua_object.hpp"
#include "md5/lane_paths.hpp"
#include "md5/md5.hpp"
#include "md5/md5_context.hpp"
#include "md5/md5_hmac.hpp"
#include "md5/md5_hmac_many.hpp"
#include "md5/md5_many.hpp"
#include "module/hash_objects.hpp"
#include "module/hex_functions.hpp"

namespace zevadavo5 {
namespace {

constexpr std::size_t PER_MESSAGE = sizeof(md5_message) + MD5_DIGEST_BYTES;

// The work area of a call over n messages: their messages, then their digests.
struct message_work {
    md5_message* messages;
    unsigned char* digests;
};

// Reads the messages of the array at `arg` into the work area.
inline message_work read_messages(lua_State* L, const array_slots& at, int arg, std::size_t n) {
    auto* messages = static_cast<md5_message*>(at.work);
    read_arrays(L, at, n, [&](array_reading& reading, std::size_t i) {
        md5_message& message = messages[i - 1];
        message.bytes = string_element(reading, arg, i, &message.length);
    });
    return {messages, reinterpret_cast<unsigned char*>(messages + n)};
}

// The table of forms becomes the array of the n digests made, each digest in place of its
// message's form; it is left on top.
inline int set_digests(lua_State* L, const array_slots& at, const unsigned char* digests,
                       std::size_t n, digest_encoding encoding) {
    const int digests_table = at.forms();
    // The digests' strings, a batch at a time: each batch copied out of the work area first (Lua
    // 5.1 may collect before it copies a new string's bytes), and the area and the table checked
    // once its strings are made, before they are stored (which runs no Lua code). A batch fits in
    // the stack that Lua gives every C function (LUA_MINSTACK, 20 values), so that none grows.
    constexpr std::size_t BATCH = 16;
    static_assert(BATCH + 4 <= LUA_MINSTACK, "a batch and the call's own values");
    for (std::size_t done = 0; done < n;) {
        const std::size_t count = std::min(BATCH, n - done);
        unsigned char batch[BATCH * MD5_DIGEST_BYTES];
        std::memcpy(batch, digests + MD5_DIGEST_BYTES * done, MD5_DIGEST_BYTES * count);
        for (std::size_t j = 0; j < count; ++j)
            push_digest(L, batch + MD5_DIGEST_BYTES * j, encoding);
        check_forms_and_work(L, at);
        for (std::size_t j = count; j-- > 0;)
            lua_rawseti(L, digests_table, static_cast<int>(done + j + 1));
        done += count;
    }
    lua_settop(L, digests_table);
    return 1;
}

inline int sums(lua_State* L) {
    constexpr int MESSAGES = 1;
    const std::size_t n = check_array(L, MESSAGES, PER_MESSAGE);
    const digest_encoding encoding = check_digest_encoding(L, 2);
    const array_slots at = push_array_slots(L, MESSAGES, n, static_cast<int>(n), n * PER_MESSAGE);
    const message_work work = read_messages(L, at, MESSAGES, n);
    md5_sums(lane_path_chosen(n), work.messages, n, work.digests);
    return set_digests(L, at, work.digests, n, encoding);
}

// The key's states are made as soon as it is read: no pointer to its bytes is held while Lua code
// may run.
inline int hmac_sums(lua_State* L) {
    constexpr int KEY = 1;
    constexpr int MESSAGES = 2;
    std::size_t key_length;
    const char* key = check_string(L, KEY, &key_length);
    md5_hmac keyed{};
    md5_hmac_start(keyed, reinterpret_cast<const unsigned char*>(key), key_length);
    const std::size_t n = check_array(L, MESSAGES, PER_MESSAGE);
    const digest_encoding encoding = check_digest_encoding(L, 3);
    const array_slots at =
        push_array_slots(L, MESSAGES, n, static_cast<int>(n), n * PER_MESSAGE, MESSAGES);
    const message_work work = read_messages(L, at, MESSAGES, n);
    md5_hmac_sums(lane_path_chosen(n), keyed, work.messages, n, work.digests);
    return set_digests(L, at, work.digests, n, encoding);
}

constexpr char HASH_OBJECT_TYPES[] = "zevadavo5.digest or zevadavo5.hmac";

// Element i of the array of digests and HMACs at `arg`, as the context that its update feeds.
inline md5_context* hash_element(lua_State* L, int arg, std::size_t i) {
    lua_rawgeti(L, arg, static_cast<int>(i));
    md5_context* context = nullptr;
    if (digest_object* d = to_object<digest_object>(L, -1))
        context = &d->input();
    else if (hmac_object* h = to_object<hmac_object>(L, -1))
        context = &h->input();
    else
        element_error(L, arg, i, HASH_OBJECT_TYPES);
    lua_pop(L, 1);
    return context;
}

// The updates in lanes when no object comes twice; otherwise one after another, in order.
inline int update_each(lua_State* L) {
    constexpr int DIGESTS = 1;
    constexpr int PIECES = 2;
    constexpr std::size_t per_update =
        sizeof(md5_context_piece) + sizeof(md5_blocks_job) + sizeof(md5_context*);
    const std::size_t n = check_array(L, DIGESTS, per_update);
    const std::size_t pieces_count = check_array(L, PIECES, per_update);
    if (pieces_count != n)
        luaL_argerror(L, PIECES,
                      lua_pushfstring(L, "%d %s for %d %s", static_cast<int>(pieces_count),
                                      pieces_count == 1 ? "piece" : "pieces", static_cast<int>(n),
                                      n == 1 ? "digest" : "digests"));
    const array_slots at = push_array_slots(L, PIECES, n, 0, n * per_update);
    auto* pieces = static_cast<md5_context_piece*>(at.work);
    auto* jobs = reinterpret_cast<md5_blocks_job*>(pieces + n);
    auto* sorted = reinterpret_cast<md5_context**>(jobs + n);
    read_arrays(L, at, n, [&](array_reading& reading, std::size_t i) {
        md5_context_piece& piece = pieces[i - 1];
        piece.context = sorted[i - 1] = hash_element(L, DIGESTS, i);
        piece.bytes = string_element(reading, PIECES, i, &piece.length);
    });
    std::sort(sorted, sorted + n, std::less<md5_context*>());
    if (std::adjacent_find(sorted, sorted + n) == sorted + n) {
        md5_absorb_pieces(lane_path_chosen(n), pieces, n, jobs);
    } else {
        for (std::size_t i = 0; i < n; ++i)
            md5_context_absorb(*pieces[i].context, pieces[i].bytes, pieces[i].length);
    }
    return 0;
}

}  // namespace
}  // namespace zevadavo5
