# Cross build for the printer's 32-bit ARMv7 processor (Debian armhf) on a Debian build
# machine with the armhf architecture added: compilers from crossbuild-essential-armhf,
# libraries of architecture armhf, flex, bison and moc from the build machine. Programs run
# under qemu-arm (user-mode emulation), also when CTest starts them.
#
#   cmake -S . -B build-armhf -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/armhf-toolchain.cmake
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR armv7l)

set(VOREL_CROSS_TRIPLE arm-linux-gnueabihf)
set(CMAKE_C_COMPILER ${VOREL_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${VOREL_CROSS_TRIPLE}-g++)
# Debian's multiarch layout: armhf libraries and their CMake packages live under
# /usr/lib/arm-linux-gnueabihf of the build machine itself, so there is no separate sysroot.
set(CMAKE_LIBRARY_ARCHITECTURE ${VOREL_CROSS_TRIPLE})
# Find modules that ask pkg-config (OpenSSL's) must get the armhf libraries' paths too.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${VOREL_CROSS_TRIPLE}/pkgconfig:/usr/share/pkgconfig)

# The armhf loader and libraries sit where qemu-arm looks for them (/lib/ld-linux-armhf.so.3),
# so no -L prefix is needed.
find_program(VOREL_QEMU_ARM qemu-arm REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${VOREL_QEMU_ARM})
