# Cross-compiles for 32-bit Windows: the 64-bit toolchain file with the
# i686 compilers of Debian's mingw-w64.
set(PELKO_MINGW_PROCESSOR i686)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
