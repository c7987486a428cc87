# Cross build for 64-bit Windows with Debian's mingw-w64 (posix thread model):
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
# The programs link the C and C++ runtimes statically, so a .exe runs on a
# Windows machine (or under Wine) with no DLL of the compiler beside it.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(KELVANE_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${KELVANE_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KELVANE_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${KELVANE_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${KELVANE_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# pkg-config looks at the target's libraries only: the build machine's (the
# netCDF library, for one) cannot be linked into a Windows program, and what
# needs them is then left out of the build.
set(ENV{PKG_CONFIG_LIBDIR} "/usr/${KELVANE_MINGW_PREFIX}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

# The tests of a cross build run under Wine, in a Wine prefix of the build's
# own (nothing under $HOME is used). LC_ALL: Wine turns the arguments it is
# given into wide text by the locale's character set.
find_program(KELVANE_WINE64 NAMES wine64 wine PATHS /usr/lib/wine)
find_program(KELVANE_WINESERVER NAMES wineserver64 wineserver PATHS /usr/lib/wine)
if(KELVANE_WINE64 AND KELVANE_WINESERVER)
  set(KELVANE_WINEPREFIX "${CMAKE_BINARY_DIR}/wine-prefix")
  set(CMAKE_CROSSCOMPILING_EMULATOR
      env WINEPREFIX=${KELVANE_WINEPREFIX} WINEDEBUG=-all LC_ALL=C.UTF-8 ${KELVANE_WINE64})
endif()
