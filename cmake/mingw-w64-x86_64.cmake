# Cross build for 64-bit Windows with Debian's mingw-w64 (g++-mingw-w64-x86-64-posix):
#
#   cmake -S . -B build-win32 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
#
# The posix flavour of the compiler has std::thread, which GoogleTest needs. When wine is
# installed, CTest runs the Windows test programs under it.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(KALVET_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${KALVET_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KALVET_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${KALVET_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${KALVET_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Wine runs without address space randomization (setarch -R, util-linux): with it, now and then
# a library lands where wine maps its shared user data, and wine fails to start.
find_program(KALVET_WINE NAMES wine wine64)
find_program(KALVET_SETARCH setarch)
if(KALVET_WINE AND KALVET_SETARCH)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${KALVET_SETARCH} -R ${KALVET_WINE})
elseif(KALVET_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${KALVET_WINE})
endif()
