# Cross-build for 64-bit Windows with Debian's MinGW-w64 toolchain (posix thread model).
# Libraries that Debian carries for MinGW live under /usr/x86_64-w64-mingw32; the ones it does not
# (pystring, GoogleTest) are built by scripts/windows-check.sh into MOTEFALL_WINDOWS_DEPS.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${MINGW_TRIPLE}-windres)

set(MOTEFALL_WINDOWS_DEPS "" CACHE PATH "Prefix of the libraries built for Windows by windows-check.sh")
set(CMAKE_FIND_ROOT_PATH /usr/${MINGW_TRIPLE} ${MOTEFALL_WINDOWS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The MinGW runtime (libstdc++, libgcc, winpthread) goes into every binary, so
# programs and libraries run without runtime DLLs copied beside them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
# A library that exports all its symbols must not export the runtime's with them.
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -Wl,--exclude-libs,libgcc_eh.a:libwinpthread.a:libpthread.a:libz.a")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${CMAKE_SHARED_LINKER_FLAGS_INIT}")
# Tests and tools run under Wine on the build machine.
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/lib/wine/wine64)
