# Cross build for the box: 32-bit big-endian PowerPC with Debian's
# powerpc-linux-gnu compilers (gcc-powerpc-linux-gnu, g++-powerpc-linux-gnu).
# Programs built here run on this machine through qemu-ppc with the cross
# C library as its sysroot, which CTest uses to run the cross-built tests.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR powerpc)

set(QUINTARA_CROSS_TRIPLE powerpc-linux-gnu)
set(QUINTARA_CROSS_SYSROOT /usr/${QUINTARA_CROSS_TRIPLE}
    CACHE PATH "Target libraries and headers of the cross compiler")

set(CMAKE_C_COMPILER ${QUINTARA_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${QUINTARA_CROSS_TRIPLE}-g++)

# The box's pages are 4 KiB. The linker's PowerPC default aligns segments to
# 64 KiB, which pads every program file with up to 60 KiB of zeros.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-Wl,-z,max-page-size=4096 -Wl,-z,common-page-size=4096")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-Wl,-z,max-page-size=4096 -Wl,-z,common-page-size=4096")

# Look for libraries and headers only among the target's, programs only on the host.
set(CMAKE_FIND_ROOT_PATH ${QUINTARA_CROSS_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Test programs of the cross build run under user-mode emulation when it is there.
find_program(QUINTARA_QEMU_PPC qemu-ppc)
if(QUINTARA_QEMU_PPC)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${QUINTARA_QEMU_PPC} -L ${QUINTARA_CROSS_SYSROOT})
endif()
