# Cross-building for Debian's arm64; its programs run under qemu-user. No
# -L for qemu: multiarch's own loader is used. With -L /usr/aarch64-linux-gnu,
# llvmpipe was seen to spin at full CPU and ignore SIGTERM.
set(ROPE_COMPILER_PREFIX aarch64-linux-gnu)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64-static)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
