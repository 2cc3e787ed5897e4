# Cross-compiling for 64-bit Windows with Debian's mingw-w64 (the POSIX thread
# model, which std::thread and std::mutex need). Used for the static Qt and
# libpng as well as for Pelloran itself, so keep it to what all three share.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(PELLORAN_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${PELLORAN_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${PELLORAN_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${PELLORAN_MINGW_TRIPLET}-windres)
set(CMAKE_AR ${PELLORAN_MINGW_TRIPLET}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${PELLORAN_MINGW_TRIPLET}-gcc-ranlib-posix CACHE FILEPATH "")

# Libraries and headers come from the mingw tree (zlib) and from the prefixes
# given in CMAKE_PREFIX_PATH (libpng, Qt); programs from the build machine.
list(APPEND CMAKE_FIND_ROOT_PATH /usr/${PELLORAN_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# A static build: zlib's libz.a, not the import library of zlib1.dll.
set(ZLIB_USE_STATIC_LIBS ON)
