# Cross build for 64-bit ARM Linux with Debian's g++-aarch64-linux-gnu, for the static programs:
#
#   cmake -S . -B build-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake \
#         -DKALVET_STATIC=ON -DKALVET_TESTS=OFF
#
# Where qemu-user is installed, it runs what the build runs (tools/check-arm64 compares the
# programs with the native ones under it).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(KALVET_CROSS_PREFIX aarch64-linux-gnu)
set(CMAKE_C_COMPILER ${KALVET_CROSS_PREFIX}-gcc)
set(CMAKE_CXX_COMPILER ${KALVET_CROSS_PREFIX}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${KALVET_CROSS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(KALVET_QEMU NAMES qemu-aarch64-static qemu-aarch64)
if(KALVET_QEMU)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${KALVET_QEMU})
endif()
