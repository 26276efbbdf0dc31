# SPDX-License-Identifier: MIT
# Cross-compiles for 64-bit Windows with mingw-w64's posix thread-model compilers.
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(QUORLIN_MINGW_TRIPLE x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
