# Cross-build for 64-bit Windows with Debian's MinGW-w64 (g++-mingw-w64-x86-64).
#
#   cmake -S . -B build-win -G Ninja \
#     -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
#     -DTESSEL_PIPL_TOOL=/path/to/native/tessel_pipl_dump
#
# Without TESSEL_PIPL_TOOL the build compiles the PiPL tool natively itself.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TESSEL_MINGW_TRIPLE x86_64-w64-mingw32)

# The posix-threads flavour of the compiler: the stand-in host runs its
# iterate on std::thread, which GCC 12's win32-threads flavour lacks. Linked
# statically (below), the thread support adds no DLL.
find_program(TESSEL_MINGW_CXX NAMES ${TESSEL_MINGW_TRIPLE}-g++-posix ${TESSEL_MINGW_TRIPLE}-g++
             REQUIRED)
find_program(TESSEL_MINGW_CC NAMES ${TESSEL_MINGW_TRIPLE}-gcc-posix ${TESSEL_MINGW_TRIPLE}-gcc
             REQUIRED)
set(CMAKE_CXX_COMPILER ${TESSEL_MINGW_CXX})
set(CMAKE_C_COMPILER ${TESSEL_MINGW_CC})
set(CMAKE_RC_COMPILER ${TESSEL_MINGW_TRIPLE}-windres)
set(CMAKE_AR ${TESSEL_MINGW_TRIPLE}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${TESSEL_MINGW_TRIPLE}-ranlib CACHE FILEPATH "")
set(TESSEL_MINGW_OBJDUMP ${TESSEL_MINGW_TRIPLE}-objdump)

set(CMAKE_FIND_ROOT_PATH /usr/${TESSEL_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# A plug-in that needs libstdc++-6.dll, libgcc_s_seh-1.dll or
# libwinpthread-1.dll beside the host fails to load on users' machines: link
# the C and C++ runtimes into every binary.
set(TESSEL_MINGW_STATIC_RUNTIME "-static -static-libgcc -static-libstdc++")
set(CMAKE_EXE_LINKER_FLAGS_INIT "${TESSEL_MINGW_STATIC_RUNTIME}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${TESSEL_MINGW_STATIC_RUNTIME}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${TESSEL_MINGW_STATIC_RUNTIME}")

# Test programs run under wine (quiet, in a private prefix) when ctest runs
# them. Their test lists are read when the tests run, not at build time, so
# building needs no wine.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../tools/wine-run.sh)
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
