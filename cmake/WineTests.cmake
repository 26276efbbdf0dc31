# SPDX-License-Identifier: MIT
# Windows test programs run under Wine, in private prefixes inside the build tree:
#   bare - nothing registered; the system's device categories are as Wine leaves them
#   e2e  - the project's filters registered, for tests on the whole capture path
#   check - registered by each row of the receiver check's test itself, one row at a time; a
#           64-bit Windows for both architectures, where a 32-bit program has a registry view of
#           its own beside the 64-bit one, as on most owners' machines
#   arrival - the filters registered and unregistered by its test while rckeys runs
# Their architecture is the toolchain's: win32 prefixes for 32-bit programs, win64 for 64-bit
# ones, each build tree with prefixes of its own, so no registry view is shared between the two.
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(QUORLIN_WINE_ARCH win64 CACHE INTERNAL "Architecture of the build tree's Wine prefixes")
else()
  set(QUORLIN_WINE_ARCH win32 CACHE INTERNAL "Architecture of the build tree's Wine prefixes")
endif()
set(quorlin_wine_arch_env ${CMAKE_COMMAND} -E env QUORLIN_WINE_ARCH=${QUORLIN_WINE_ARCH})
set(QUORLIN_WINE_RUN ${quorlin_wine_arch_env} ${CMAKE_SOURCE_DIR}/scripts/wine-run)
set(QUORLIN_WINE_SERVER ${quorlin_wine_arch_env} ${CMAKE_SOURCE_DIR}/scripts/wine-server)
set(QUORLIN_WINE_PREFIXES bare e2e check arrival)
# For the Wine scripts, which find the build tree's prefixes in wine/: their architecture.
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/wine/arch CONTENT "${QUORLIN_WINE_ARCH}\n")

foreach(prefix IN LISTS QUORLIN_WINE_PREFIXES)
  set(dir ${CMAKE_BINARY_DIR}/wine/${prefix})
  set(QUORLIN_WINE_PREFIX_${prefix} ${dir})
  set(arch ${QUORLIN_WINE_ARCH})
  if(prefix STREQUAL "check")
    set(arch win64)
  endif()
  set(arch_env ${CMAKE_COMMAND} -E env QUORLIN_WINE_ARCH=${arch})
  # Runs a Windows program in the prefix: the emulator of the test programs that run there.
  set(QUORLIN_WINE_EMULATOR_${prefix} ${arch_env} ${CMAKE_SOURCE_DIR}/scripts/wine-run --prefix ${dir})
  add_custom_command(OUTPUT ${dir}/.quorlin-ready
    COMMAND ${arch_env} ${CMAKE_SOURCE_DIR}/scripts/wine-prefix ${dir}
    DEPENDS ${CMAKE_SOURCE_DIR}/scripts/wine-prefix
    COMMENT "Making Wine prefix ${prefix} (${arch})")
  list(APPEND quorlin_prefix_stamps ${dir}/.quorlin-ready)

  # One wineserver serves every test program of a run; the desktop keeper (tests/support) holds
  # the prefix's desktop meanwhile, so that no test program's output is held by it.
  add_test(NAME wine_server_start_${prefix}
    COMMAND ${arch_env} ${CMAKE_SOURCE_DIR}/scripts/wine-server start ${dir} $<TARGET_FILE:quorlin_desktop_keeper>)
  add_test(NAME wine_server_stop_${prefix} COMMAND ${arch_env} ${CMAKE_SOURCE_DIR}/scripts/wine-server stop ${dir})
  set_tests_properties(wine_server_start_${prefix} PROPERTIES FIXTURES_SETUP wine_${prefix} TIMEOUT 120)
  set_tests_properties(wine_server_stop_${prefix} PROPERTIES FIXTURES_CLEANUP wine_${prefix} TIMEOUT 60)
endforeach()
add_custom_target(wine_prefixes ALL DEPENDS ${quorlin_prefix_stamps})

# Every test program runs in the bare prefix unless quorlin_add_test puts it in another.
set(CMAKE_CROSSCOMPILING_EMULATOR ${QUORLIN_WINE_EMULATOR_bare})

# quorlin_wine_path(<out> <unix-path>): the path as a Windows program in the prefixes sees it.
function(quorlin_wine_path out path)
  string(REPLACE "/" "\\" win "${path}")
  set(${out} "Z:${win}" PARENT_SCOPE)
endfunction()
