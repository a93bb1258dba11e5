# Cross build for 64-bit Windows with MinGW-w64. The -posix variant: the win32-thread one has no
# std::thread or std::mutex.
#   LAUNCHER_WINDOWS_PREFIX        the Windows libraries from scripts/windows-deps, searched
#                                  beside MinGW's own
#   LAUNCHER_MINGW_SHARED_RUNTIME  link the C++ runtime as DLLs, as the shared Qt does: one runtime
#                                  in the process. Off, programs link statically, so Wine needs
#                                  none of MinGW's DLLs (the platform layer's contract tests).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES LAUNCHER_WINDOWS_PREFIX LAUNCHER_MINGW_SHARED_RUNTIME)
set(CMAKE_FIND_ROOT_PATH ${LAUNCHER_WINDOWS_PREFIX} /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
if(NOT LAUNCHER_MINGW_SHARED_RUNTIME)
  set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
endif()
# Windows programs run under Wine; the lane replaces this with its wrapper for an unprivileged user.
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
