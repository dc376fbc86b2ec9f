# The Lua host the module is built for: its headers, its Lua version and where modules go.
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/hosts.txt ZEVADAVO5_HOSTS REGEX "^[^#]")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/hosts.txt)
set(ZEVADAVO5_LUA "lua5.1" CACHE STRING "Lua host, also its pkg-config name: one of ${ZEVADAVO5_HOSTS}")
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
  pkg_check_modules(LUA REQUIRED IMPORTED_TARGET GLOBAL ${ZEVADAVO5_LUA})
  add_library(ZevAdaVO5Lua ALIAS PkgConfig::LUA)
endif()
if(WIN32 AND NOT TARGET ZevAdaVO5Lua)
  message(FATAL_ERROR "A Windows build links the Lua DLL's import library: set LUA_LIBRARIES")
endif()
