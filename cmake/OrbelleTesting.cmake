# GoogleTest, built from Debian's sources with the project's own toolchain, and the helper that
# makes one test executable per library.
#
# Tests run under Wine through CMAKE_CROSSCOMPILING_EMULATOR (scripts/wine-exec.sh); ctest is meant
# to be started by scripts/wine-session.sh, which owns the Wine prefix, the wineserver and the
# display of a run.

if(NOT ORBELLE_TESTS)
  function(orbelle_add_test_executable)
  endfunction()
  return()
endif()

enable_testing()
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_SOURCE_DIR}/scripts/wine-exec.sh)

set(ORBELLE_GOOGLETEST_DIR /usr/src/googletest CACHE PATH "GoogleTest sources (Debian package googletest)")
if(NOT EXISTS ${ORBELLE_GOOGLETEST_DIR}/CMakeLists.txt)
  message(FATAL_ERROR "GoogleTest sources not found in ${ORBELLE_GOOGLETEST_DIR}: run scripts/setup.sh")
endif()
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
add_subdirectory(${ORBELLE_GOOGLETEST_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)

include(GoogleTest)

# orbelle_add_test_executable(NAME SOURCES... LIBS... [LABELS...] [TIMEOUT seconds])
# One executable of GoogleTest cases; every case becomes a ctest test, listed when ctest runs
# (discovery needs Wine, so it must not run at build time).
function(orbelle_add_test_executable name)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 60)
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest_main GTest::gmock orbelle_warnings)
  set(props TIMEOUT ${T_TIMEOUT})
  if(T_LABELS)
    list(APPEND props LABELS "${T_LABELS}")
  endif()
  # Tests that draw share one Wine desktop: they run one at a time (beside the other tests), or
  # under load their dialogs open too late for the tests' bounded waits.
  if("drawing" IN_LIST T_LABELS)
    list(APPEND props RESOURCE_LOCK wine_desktop)
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES ${props})
endfunction()
