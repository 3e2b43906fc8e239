# Cross-building for Debian's armhf; its programs run under qemu-user, with
# multiarch's own loader (see arm64.cmake).
set(ROPE_COMPILER_PREFIX arm-linux-gnueabihf)
set(CMAKE_LIBRARY_ARCHITECTURE arm-linux-gnueabihf)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm-static)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
