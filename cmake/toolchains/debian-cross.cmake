# What every cross build for a Debian architecture shares; the files for
# each architecture set ROPE_COMPILER_PREFIX (the cross compilers'
# triplet), CMAKE_LIBRARY_ARCHITECTURE (the multiarch folder) and
# CMAKE_SYSTEM_PROCESSOR, then include this.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${ROPE_COMPILER_PREFIX}-gcc)
set(CMAKE_CXX_COMPILER ${ROPE_COMPILER_PREFIX}-g++)
# pkg-config would otherwise find the build machine's libraries first.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/pkgconfig:/usr/share/pkgconfig)
