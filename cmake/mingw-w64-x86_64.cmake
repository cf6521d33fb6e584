# Cross-build for 64-bit Windows with Debian's MinGW-w64 (the posix thread model, which
# std::thread and std::mutex need). Programs are linked statically: the program folder needs
# no DLLs beside the executables.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(KAV_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${KAV_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KAV_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${KAV_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${KAV_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Tests and build-time test discovery run the Windows programs through Wine, in a Wine
# prefix and on an Xvfb display of this build folder's own.
set(CMAKE_CROSSCOMPILING_EMULATOR env KAV_WINE_STATE=${CMAKE_BINARY_DIR}/wine
                                  ${CMAKE_CURRENT_LIST_DIR}/wine-run)
