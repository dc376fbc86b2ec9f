# The source tree SOURCE configured in BINARY for the host HOST, with the headers INCDIR where
# given, or with a pkg-config that finds no module where NO_PKG_CONFIG is set: passes when CMake
# refuses it with a message holding EXPECTED.
set(arguments -G ${GENERATOR} -DCMAKE_CXX_COMPILER=${COMPILER} -DZEVADAVO5_LUA=${HOST})
if(INCDIR)
  list(APPEND arguments -DLUA_INCDIR=${INCDIR})
endif()
if(NO_PKG_CONFIG)
  file(MAKE_DIRECTORY ${BINARY}-no-modules)
  set(ENV{PKG_CONFIG_LIBDIR} ${BINARY}-no-modules)
  unset(ENV{PKG_CONFIG_PATH})
endif()
file(REMOVE_RECURSE ${BINARY})
execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${BINARY} ${arguments}
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
# CMake wraps its messages.
string(REGEX REPLACE "[ \t\n]+" " " message "${output}")
string(FIND "${message}" "${EXPECTED}" found)
if(result EQUAL 0 OR found EQUAL -1)
  message(FATAL_ERROR "configured with status ${result}, and no \"${EXPECTED}\" in:\n${output}")
endif()
