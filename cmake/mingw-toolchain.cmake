# Cross-compiling toolchain for the Windows deliverables: mingw-w64's GCC with posix threads.
#
# ORBELLE_ARCH selects the target: x86_64 (default, the 64-bit deliverables) or i686 (the 32-bit
# deliverables). Pass it on the first configure: -DORBELLE_ARCH=i686.
set(ORBELLE_ARCH "x86_64" CACHE STRING "Target architecture: x86_64 or i686")
set_property(CACHE ORBELLE_ARCH PROPERTY STRINGS x86_64 i686)
if(NOT ORBELLE_ARCH MATCHES "^(x86_64|i686)$")
  message(FATAL_ERROR "ORBELLE_ARCH must be x86_64 or i686, not '${ORBELLE_ARCH}'")
endif()
# Try-compile projects re-read this file; hand the choice on to them.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ORBELLE_ARCH)

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${ORBELLE_ARCH})

set(_triple ${ORBELLE_ARCH}-w64-mingw32)
set(CMAKE_C_COMPILER   ${_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_triple}-g++-posix)
set(CMAKE_RC_COMPILER  ${_triple}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Every .exe runs under Wine (and on a bare Windows) with no runtime DLL beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT    "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
