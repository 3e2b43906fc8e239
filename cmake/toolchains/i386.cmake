# Cross-building for Debian's i386 with its cross compiler and the
# multiarch libraries in /usr/lib/i386-linux-gnu.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER i686-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER i686-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)
set(ROPE_DEBIAN_ARCHITECTURE i386)
# The amd64 kernel runs i386 programs itself: no emulator.
# pkg-config would otherwise find the build machine's libraries first.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/i386-linux-gnu/pkgconfig:/usr/share/pkgconfig)
