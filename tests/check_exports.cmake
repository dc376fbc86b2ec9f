# The module MODULE exports its open function EXPORT (default luaopen_zevadavo5) and nothing else
# of its own. An ELF module links no Lua library (the host supplies the Lua API); a Windows DLL
# must import the Lua API from the Lua DLL. NM, READELF and OBJDUMP are the target's tools.
if(NOT EXPORT)
  set(EXPORT luaopen_zevadavo5)
endif()
foreach(tool IN ITEMS NM READELF OBJDUMP)
  if(NOT ${tool})
    string(TOLOWER ${tool} ${tool})
  endif()
endforeach()

if(MODULE MATCHES "\\.dll$")
  execute_process(COMMAND ${OBJDUMP} -p ${MODULE} OUTPUT_VARIABLE headers
                  COMMAND_ERROR_IS_FATAL ANY)
  # The names of the export table: its rows after its heading, "\t[   0] name" (binutils 2.44
  # adds " -- Ordinal Base 1" to the heading, a line of column names, and the ordinal and hint
  # before the name: "\t[   0] +base[   1]  0000 name").
  string(REGEX MATCH "\\[Ordinal/Name Pointer\\] Table[^\n]*\n(\t[^\n]*\n)*" table "${headers}")
  string(REGEX MATCHALL "\t\\[[ 0-9]+\\][^\n]+" lines "${table}")
  set(ignored "^$")
  if(NOT headers MATCHES "DLL Name: lua[^\n]*\\.dll")
    message(SEND_ERROR "the DLL does not import the Lua API from the Lua DLL")
  endif()
else()
  execute_process(COMMAND ${NM} -D --defined-only ${MODULE} OUTPUT_VARIABLE symbols
                  COMMAND_ERROR_IS_FATAL ANY)
  string(REGEX MATCHALL "[^\n]+" lines "${symbols}")
  set(ignored "^(_init|_fini|__bss_start|_edata|_end)$")
  execute_process(COMMAND ${READELF} -d ${MODULE} OUTPUT_VARIABLE dynamic
                  COMMAND_ERROR_IS_FATAL ANY)
  if(dynamic MATCHES "NEEDED[^\n]*lua")
    message(SEND_ERROR "the module links a Lua library; the host must supply the Lua API")
  endif()
  # A host loads it beside whatever C++ library it has, or none: the module needs only the C
  # library (a sanitizer's runtime brings its own needs).
  if(dynamic MATCHES "NEEDED[^\n]*libstdc\\+\\+"
     AND NOT dynamic MATCHES "NEEDED[^\n]*lib(a|t|ub)san")
    message(SEND_ERROR "the module needs the C++ library at run time")
  endif()
endif()

# Each line ends with a name.
set(found_open OFF)
foreach(line IN LISTS lines)
  string(REGEX REPLACE "^.* " "" name "${line}")
  if(name STREQUAL EXPORT)
    set(found_open ON)
  elseif(NOT name MATCHES "${ignored}")
    message(SEND_ERROR "unexpected export: ${name}")
  endif()
endforeach()
if(NOT found_open)
  message(SEND_ERROR "${EXPORT} is not exported")
endif()
