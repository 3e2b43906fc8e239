# Cross-building for Debian's armhf with its cross compiler and the
# multiarch libraries in /usr/lib/arm-linux-gnueabihf.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CMAKE_C_COMPILER arm-linux-gnueabihf-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabihf-g++)
set(CMAKE_LIBRARY_ARCHITECTURE arm-linux-gnueabihf)
set(ROPE_DEBIAN_ARCHITECTURE armhf)
# No -L: multiarch's own loader is used. With -L /usr/arm-linux-gnueabihf, llvmpipe
# was seen to spin at full CPU and ignore SIGTERM.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm-static)
# pkg-config would otherwise find the build machine's libraries first.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/arm-linux-gnueabihf/pkgconfig:/usr/share/pkgconfig)
