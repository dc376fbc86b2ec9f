# The Lua host the module is built for: its headers, its Lua version and where modules go.
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/hosts.txt ZEVADAVO5_HOSTS REGEX "^[^#]")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/hosts.txt)

# zevadavo5_lua_version_num(VARIABLE DIR...): LUA_VERSION_NUM of the first lua.h in the DIRs, or
# of the compiler's own include directories (pkg-config leaves those out). Lua 5.5 defines it as
# an expression of LUA_VERSION_MAJOR_N and LUA_VERSION_MINOR_N.
function(zevadavo5_lua_version_num variable)
  foreach(dir IN LISTS ARGN CMAKE_CXX_IMPLICIT_INCLUDE_DIRECTORIES)
    if(EXISTS ${dir}/lua.h)
      set(header ${dir}/lua.h)
      break()
    endif()
  endforeach()
  if(NOT header)
    message(FATAL_ERROR "no lua.h in ${ARGN}: give the host's headers with -DLUA_INCDIR=DIR")
  endif()
  file(STRINGS ${header} defines REGEX "^#define[ \t]+LUA_VERSION_(NUM|MAJOR_N|MINOR_N)[ \t]")
  foreach(define IN LISTS defines)
    string(REGEX REPLACE "^#define[ \t]+([A-Z_]+)[ \t]+(.*)$" "\\1;\\2" define "${define}")
    list(GET define 0 name)
    list(GET define 1 value)
    set(${name} "${value}")
  endforeach()
  string(REGEX REPLACE "LUA_VERSION_MAJOR_N" "${LUA_VERSION_MAJOR_N}" num "${LUA_VERSION_NUM}")
  string(REGEX REPLACE "LUA_VERSION_MINOR_N" "${LUA_VERSION_MINOR_N}" num "${num}")
  if(NOT num MATCHES "^[ ()0-9*+]+$")
    message(FATAL_ERROR "${header} defines no LUA_VERSION_NUM that this build reads")
  endif()
  math(EXPR num "${num}")
  set(${variable} ${num} PARENT_SCOPE)
  set(ZEVADAVO5_LUA_HEADER ${header} PARENT_SCOPE)
endfunction()

# Headers given without a host (as LuaRocks gives them) make the host theirs: lua5.1 for 5.1's
# and LuaJIT's, lua5.X for the others'.
set(host lua5.1)
if(LUA_INCDIR AND NOT DEFINED ZEVADAVO5_LUA)
  zevadavo5_lua_version_num(num ${LUA_INCDIR})
  math(EXPR minor "${num} % 100")
  set(host lua5.${minor})
endif()
set(ZEVADAVO5_LUA ${host} CACHE STRING "Lua host, also its pkg-config name: one of ${ZEVADAVO5_HOSTS}")
set_property(CACHE ZEVADAVO5_LUA PROPERTY STRINGS ${ZEVADAVO5_HOSTS})
if(NOT ZEVADAVO5_LUA IN_LIST ZEVADAVO5_HOSTS)
  message(FATAL_ERROR "ZEVADAVO5_LUA is ${ZEVADAVO5_LUA}; it must be one of ${ZEVADAVO5_HOSTS}")
endif()

# LuaJIT and the C++ build of Lua 5.1 load Lua 5.1 modules.
if(ZEVADAVO5_LUA MATCHES "^lua(5\\.[2-5])$")
  set(ZEVADAVO5_LUA_VERSION ${CMAKE_MATCH_1})
else()
  set(ZEVADAVO5_LUA_VERSION 5.1)
endif()
# A STRING, not a PATH: CMake would make a relative PATH absolute under the current directory,
# and install() resolves a relative destination under the prefix given at install time.
set(ZEVADAVO5_INSTALL_CMOD "lib/lua/${ZEVADAVO5_LUA_VERSION}" CACHE STRING
    "Directory for zevadavo5.so, relative to the install prefix or absolute")

# The host's headers, and its library as the target ZevAdaVO5Lua, for the host program and on
# Windows for the modules: as LUA_INCDIR and LUA_LIBRARIES (LuaRocks hands over the headers of the
# Lua it builds for, and its library on Windows; a cross build names both), else from pkg-config.
if(LUA_INCDIR)
  set(LUA_INCLUDE_DIRS ${LUA_INCDIR})
  if(LUA_LIBRARIES)
    add_library(ZevAdaVO5Lua INTERFACE)
    target_include_directories(ZevAdaVO5Lua INTERFACE ${LUA_INCDIR})
    target_link_libraries(ZevAdaVO5Lua INTERFACE ${LUA_LIBRARIES})
  endif()
else()
  find_package(PkgConfig)
  if(NOT PKG_CONFIG_FOUND)
    message(FATAL_ERROR "pkg-config finds the headers of ${ZEVADAVO5_LUA}: install it, or give "
                        "-DLUA_INCDIR=DIR")
  endif()
  pkg_check_modules(LUA IMPORTED_TARGET GLOBAL ${ZEVADAVO5_LUA})
  if(NOT LUA_FOUND)
    message(FATAL_ERROR "pkg-config has no ${ZEVADAVO5_LUA} (${ZEVADAVO5_LUA}.pc): install the "
                        "headers of ${ZEVADAVO5_LUA}, or give them with -DLUA_INCDIR=DIR")
  endif()
  add_library(ZevAdaVO5Lua ALIAS PkgConfig::LUA)
endif()
# Headers of another Lua would build a module that crashes its host: refused here.
zevadavo5_lua_version_num(num ${LUA_INCLUDE_DIRS})
string(REPLACE "." "0" expected "${ZEVADAVO5_LUA_VERSION}")
if(NOT num EQUAL expected)
  math(EXPR minor "${num} % 100")
  message(FATAL_ERROR "${ZEVADAVO5_LUA_HEADER} is Lua 5.${minor}'s (LUA_VERSION_NUM ${num}), not "
                      "${ZEVADAVO5_LUA}'s: give the headers of ${ZEVADAVO5_LUA}, or "
                      "-DZEVADAVO5_LUA=lua5.${minor} for these")
endif()
if(WIN32 AND NOT TARGET ZevAdaVO5Lua)
  message(FATAL_ERROR "A Windows build links the Lua DLL's import library: set LUA_LIBRARIES")
endif()
