# Cross-building for Debian's i386, whose programs the amd64 kernel runs
# itself: no emulator.
set(ROPE_COMPILER_PREFIX i686-linux-gnu)
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR i686)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
