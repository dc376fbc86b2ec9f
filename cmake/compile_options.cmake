# The language, the warnings and the sanitizer flags of every build of the sources: the root
# project's and the fuzzers' (fuzz/).
set(CMAKE_CXX_STANDARD 17)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)

option(ZEVADAVO5_WERROR "Treat warnings as errors" OFF)
add_compile_options(-Wall -Wextra)
# GCC notes each function that passes a vector where that changes the ABI (32-bit x86 without
# SSE): ours are internal, in no interface.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_compile_options(-Wno-psabi)
endif()
if(ZEVADAVO5_WERROR)
  add_compile_options(-Werror)
endif()

# zevadavo5_sanitize(LIST): everything built from here on under the -fsanitize= LIST, stopping
# at the first report.
function(zevadavo5_sanitize list)
  add_compile_options(-fsanitize=${list} -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=${list})
  if(list MATCHES "address")
    # Checking each scope's locals makes GCC take minutes over the inlined lanes of the cipher
    # and slows them many times over, and their variables never outlive their scope.
    add_compile_options(-fno-sanitize-address-use-after-scope)
  endif()
endfunction()
