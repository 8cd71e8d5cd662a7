# Cross-compiles for 64-bit Windows with Debian's mingw-w64 and runs the
# results under Wine (cmake/wine-run), so that ctest runs the Windows tests.
# mingw-w64-i686.cmake sets PELKO_MINGW_PROCESSOR to i686 for 32-bit.
if(NOT PELKO_MINGW_PROCESSOR)
  set(PELKO_MINGW_PROCESSOR x86_64)
endif()
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${PELKO_MINGW_PROCESSOR})
set(pelko_mingw ${PELKO_MINGW_PROCESSOR}-w64-mingw32)

# The posix thread model: the C++ library's threads and mutexes.
set(CMAKE_C_COMPILER ${pelko_mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${pelko_mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${pelko_mingw}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${pelko_mingw})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Every DLL and program carries its own copy of the compiler's run-time
# libraries, so that nothing but the system's DLLs is needed beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")

set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run)
