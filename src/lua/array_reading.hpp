// Arrays of strings read by a call over many (stream.sums, stream.hmac_sums, stream.update_each,
// stream.file_sums) while Lua code may run. A number element needs its string form made, and any
// allocation may run Lua code (a finalizer), which may change the arrays, or with the debug library
// replace the call's own values on its stack. So each form made is kept in a table of forms, at the
// element's index; after each conversion the call's values are checked to be still in their slots;
// and the elements are all read again, a number taking the form made for it, until a reading has
// converted nothing. No Lua code ran during that last reading: every string it gave is still alive
// and where it was read. A form is taken only if it is the very string that this call made for the
// element (its address is kept in the work area, beyond the caller's part): a table of forms that
// is not the call's own (Lua 5.3 and later collect after they push a new table, and a finalizer may
// put one of its own in the slot) or an entry that such code changed gives no form, and the number
// is made its form again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "lua/lua_api.hpp"
#include "lua/string_argument.hpp"

namespace zevadavo5 {
namespace {

// The stack of such a call, from the bottom: its arguments 1 to `arrays`, of which those from
// `first_array` on are its arrays (those before, read and done with), the table of forms, the work
// area (a userdata). Each is found again by its address, which no other live
// value shares: a table of Lua code's own put in a slot is refused like any other value. The work
// area is found by its size too, an odd one, which no object of the module has: should such code
// have its block freed (a full collection that it asks for) and another userdata made there,
// the call writes into nothing but another call's work area.
struct array_slots {
    static constexpr int MAX_ARRAYS = 2;
    int arrays;
    const void* tables[MAX_ARRAYS + 1];  // the arrays', then the forms'
    void* work;
    std::size_t work_bytes;  // odd
    const char** made;       // in the work area: the form made for each element, or null
    int first_array;

    int forms() const { return arrays + 1; }
    int work_area() const { return arrays + 2; }
};

// Raises the error of replaced arguments unless the table of forms and the work area are still
// in their slots.
inline void check_forms_and_work(lua_State* L, const array_slots& at) {
    if (lua_topointer(L, at.forms()) != at.tables[at.arrays] ||
        lua_touserdata(L, at.work_area()) != at.work ||
        raw_length(L, at.work_area()) != at.work_bytes)
        replaced_error(L);
}

// The same for the arrays too.
inline void check_array_slots(lua_State* L, const array_slots& at) {
    for (int i = at.first_array; i <= at.arrays; ++i)
        if (lua_topointer(L, i) != at.tables[i - 1]) replaced_error(L);
    check_forms_and_work(L, at);
}

// Leaves the arguments up to the last array alone on the stack and pushes above them the table of
// forms, with room for `forms` elements in its array part, and the work area: the caller's
// `work_bytes`, then the record of the forms made for `elements` elements. The arrays' addresses
// are read before the allocations, which may run Lua code; the table's after its own, once it is a
// table (the forms it holds are checked one by one), the work area's as the allocation gives it.
inline array_slots push_array_slots(lua_State* L, int arrays, std::size_t elements, int forms,
                                    std::size_t work_bytes, int first_array = 1) {
    lua_settop(L, arrays);
    const std::size_t record = (work_bytes + alignof(const char*) - 1) / alignof(const char*);
    const std::size_t odd_bytes = (record + elements) * sizeof(const char*) | 1;
    array_slots at{arrays, {}, nullptr, odd_bytes, nullptr, first_array};
    for (int i = first_array; i <= arrays; ++i) at.tables[i - 1] = lua_topointer(L, i);
    lua_createtable(L, forms, 0);
    if (!lua_istable(L, -1)) replaced_error(L);
    at.tables[arrays] = lua_topointer(L, -1);
    at.work = lua_newuserdata(L, at.work_bytes);
    at.made = static_cast<const char**>(at.work) + record;
    for (std::size_t i = 0; i < elements; ++i) at.made[i] = nullptr;
    check_array_slots(L, at);
    return at;
}

// An array's length, with room for `per_element` bytes of work for each element (and the record
// of its form).
inline std::size_t check_array(lua_State* L, int arg, std::size_t per_element) {
    luaL_checktype(L, arg, LUA_TTABLE);
    const std::size_t n = raw_length(L, arg);
    if (n > static_cast<std::size_t>(INT32_MAX) / (per_element + sizeof(const char*)))
        luaL_argerror(L, arg, "too many elements");
    return n;
}

// Lua's error for element i of the array at `arg`, not of the named type (its value on top).
[[noreturn]] inline int element_error(lua_State* L, int arg, std::size_t i, const char* type) {
    luaL_argerror(L, arg,
                  lua_pushfstring(L, "%s expected at index %d, got %s", type, static_cast<int>(i),
                                  error_type_name(L, -1)));
    std::abort();
}

// One reading of every element: whether it has converted a number.
struct array_reading {
    lua_State* L;
    array_slots at;
    bool converted;
};

// Element i of the array at `arg` as a string: a string itself; a number through the form this
// call made for it, made (and the reading marked as converting) when there is none.
inline const unsigned char* string_element(array_reading& reading, int arg, std::size_t i,
                                           std::size_t* length) {
    lua_State* L = reading.L;
    const int forms = reading.at.forms();
    lua_rawgeti(L, arg, static_cast<int>(i));
    const int type = lua_type(L, -1);
    if (type == LUA_TSTRING) {
        const char* bytes = lua_tolstring(L, -1, length);
        lua_pop(L, 1);
        return reinterpret_cast<const unsigned char*>(bytes);
    }
    if (type != LUA_TNUMBER) element_error(L, arg, i, "string");
    // The form stays alive in the table of forms once the number's value is popped.
    const char*& made = reading.at.made[i - 1];
    lua_rawgeti(L, forms, static_cast<int>(i));
    const char* bytes = lua_type(L, -1) == LUA_TSTRING ? lua_tolstring(L, -1, length) : nullptr;
    if (bytes == nullptr || bytes != made) {
        lua_pop(L, 1);
        push_number_form(L, -1);
        check_array_slots(L, reading.at);
        made = bytes = lua_tolstring(L, -1, length);
        lua_pushvalue(L, -1);
        lua_rawseti(L, forms, static_cast<int>(i));
        reading.converted = true;
    }
    lua_pop(L, 2);
    return reinterpret_cast<const unsigned char*>(bytes);
}

// Calls read_element(reading, i) for i from 1 to n, reading element i of the arrays (each string
// through string_element), in readings until one converts nothing.
template <class ReadElement>
void read_arrays(lua_State* L, const array_slots& at, std::size_t n, ReadElement read_element) {
    array_reading reading{L, at, true};
    while (reading.converted) {
        reading.converted = false;
        check_array_slots(L, at);
        for (std::size_t i = 1; i <= n; ++i) read_element(reading, i);
    }
}

}  // namespace
}  // namespace zevadavo5
