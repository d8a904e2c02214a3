# Cross-building the Windows program with Debian's mingw-w64 (the POSIX
# thread model, which the standard library's threads need).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(LUMI_MINGW_PREFIX x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${LUMI_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${LUMI_MINGW_PREFIX}-g++-posix)
set(CMAKE_ASM_COMPILER ${LUMI_MINGW_PREFIX}-gcc-posix)
set(CMAKE_RC_COMPILER ${LUMI_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${LUMI_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The Windows x64 ABI keeps the stack 16-byte aligned only, and GCC may spill
# wide vectors with aligned moves: the assembler turns those into unaligned
# moves, which are as fast on aligned data.
set(CMAKE_C_FLAGS_INIT "-Wa,-muse-unaligned-vector-move")
set(CMAKE_CXX_FLAGS_INIT "-Wa,-muse-unaligned-vector-move")
