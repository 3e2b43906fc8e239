# Cross-building for Debian's arm64 with its cross compiler and the
# multiarch libraries in /usr/lib/aarch64-linux-gnu.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(ROPE_DEBIAN_ARCHITECTURE arm64)
# No -L: multiarch's own loader is used. With -L /usr/aarch64-linux-gnu, llvmpipe
# was seen to spin at full CPU and ignore SIGTERM.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64-static)
# pkg-config would otherwise find the build machine's libraries first.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig)
