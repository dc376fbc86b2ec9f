// Many at once, in lanes: stream.sums, the digests of an array of messages, and
// stream.update_each, an array of digests each given its piece. The memory for the work is taken
// first, then the arrays are read (src/lua/array_reading.hpp), so that no string can be freed
// under the lanes.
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
#include "md5/md5_many.hpp"
#include "module/hash_objects.hpp"
#include "module/hex_functions.hpp"

namespace zevadavo5 {
namespace {

// The table of forms becomes the array of digests made, each digest in place of its message's
// form.
inline int sums(lua_State* L) {
    constexpr int MESSAGES = 1;
    constexpr std::size_t per_message = sizeof(md5_message) + MD5_DIGEST_BYTES;
    const std::size_t n = check_array(L, MESSAGES, per_message);
    const digest_form form = check_digest_form(L, 2);
    const array_slots at = push_array_slots(L, MESSAGES, n, static_cast<int>(n), n * per_message);
    const int digests_table = at.forms();
    auto* messages = static_cast<md5_message*>(at.work);
    auto* digests = reinterpret_cast<unsigned char*>(messages + n);
    read_arrays(L, at, n, [&](array_reading& reading, std::size_t i) {
        md5_message& message = messages[i - 1];
        message.bytes = string_element(reading, MESSAGES, i, &message.length);
    });
    md5_sums(lane_path_chosen(n), messages, n, digests);
    // The digests' strings, a batch at a time: each batch copied out of the work area first (Lua
    // 5.1 may collect before it copies a new string's bytes), and the area and the table checked
    // once its strings are made, before they are stored (which runs no Lua code). A batch fits in
    // the stack that Lua gives every C function (LUA_MINSTACK, 20 values), so that none grows.
    constexpr std::size_t BATCH = 16;
    static_assert(BATCH + 3 <= LUA_MINSTACK, "a batch and the call's own values");
    for (std::size_t done = 0; done < n;) {
        const std::size_t count = std::min(BATCH, n - done);
        unsigned char batch[BATCH * MD5_DIGEST_BYTES];
        std::memcpy(batch, digests + MD5_DIGEST_BYTES * done, MD5_DIGEST_BYTES * count);
        for (std::size_t j = 0; j < count; ++j) push_digest(L, batch + MD5_DIGEST_BYTES * j, form);
        check_forms_and_work(L, at);
        for (std::size_t j = count; j-- > 0;)
            lua_rawseti(L, digests_table, static_cast<int>(done + j + 1));
        done += count;
    }
    lua_settop(L, digests_table);
    return 1;
}

// Element i of the array of digests at `arg`, as its context.
inline md5_context* digest_element(lua_State* L, int arg, std::size_t i) {
    lua_rawgeti(L, arg, static_cast<int>(i));
    digest_object* d = to_object<digest_object>(L, -1);
    if (d == nullptr) element_error(L, arg, i, digest_object::TYPE);
    lua_pop(L, 1);
    return &d->context;
}

// The updates in lanes when no digest comes twice; otherwise one after another, in order.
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
        piece.context = sorted[i - 1] = digest_element(L, DIGESTS, i);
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
