# Cross-build for 64-bit Windows with Debian's mingw-w64 toolchain
# (g++-mingw-w64-x86-64-posix): cmake --preset windows.
#
# The executables are linked statically, C and C++ runtimes and winpthread
# included, so that they run on a Windows machine with nothing installed.
# Tests built here run under wine when it is installed (CMAKE_CROSSCOMPILING_EMULATOR).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(QUELLIX_MINGW_PREFIX x86_64-w64-mingw32)
# The posix thread model: std::thread and std::mutex need it (GoogleTest uses them).
find_program(CMAKE_C_COMPILER NAMES ${QUELLIX_MINGW_PREFIX}-gcc-posix ${QUELLIX_MINGW_PREFIX}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${QUELLIX_MINGW_PREFIX}-g++-posix ${QUELLIX_MINGW_PREFIX}-g++ REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${QUELLIX_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${QUELLIX_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

find_program(QUELLIX_WINE NAMES wine wine64)
if(QUELLIX_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${QUELLIX_WINE})
endif()
