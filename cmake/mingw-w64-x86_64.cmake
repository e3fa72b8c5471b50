# Cross-build for 64-bit Windows with mingw-w64 (Debian's
# g++-mingw-w64-x86-64-posix). The POSIX thread model gives std::thread and
# std::mutex; everything is linked statically so that the DLL and the test
# programs import only Windows system DLLs.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VELMORAN_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${VELMORAN_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VELMORAN_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${VELMORAN_MINGW_TRIPLE}-windres)

# Libraries and headers come from the mingw sysroot and from the static
# dependencies built into the build tree (VELMORAN_WINDOWS_DEPS), never from
# the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${VELMORAN_MINGW_TRIPLE})
if(DEFINED VELMORAN_WINDOWS_DEPS)
  list(APPEND CMAKE_FIND_ROOT_PATH ${VELMORAN_WINDOWS_DEPS})
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")
