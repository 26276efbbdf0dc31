# SPDX-License-Identifier: MIT
# Cross-compiles for 32-bit Windows with mingw-w64's posix thread-model compilers.
set(CMAKE_SYSTEM_PROCESSOR x86)
set(QUORLIN_MINGW_TRIPLE i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
