// The mark on each module's one export, its open function, in the form each platform's linker
// takes: a DLL exports what is dllexport; an ELF or Mach-O object what has default visibility,
// the rest being hidden by the build. The linker's own list of exports (CMakeLists.txt) agrees.
#pragma once

#if defined(_WIN32)
#define ZEVADAVO5_EXPORT extern "C" __declspec(dllexport)
#else
#define ZEVADAVO5_EXPORT extern "C" __attribute__((visibility("default")))
#endif
