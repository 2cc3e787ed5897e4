# What the Windows build (cross-compiled with mingw-w64, see
# mingw-w64-x86_64.cmake and scripts/windows-qt) adds to the common one.

# The sanitizers have no mingw runtime.
if(PELLORAN_SANITIZE OR PELLORAN_FUZZ)
  message(WARNING "The Windows build has no sanitizers or fuzzers; building without them.")
  set(PELLORAN_SANITIZE OFF CACHE BOOL "" FORCE)
  set(PELLORAN_FUZZ OFF CACHE BOOL "" FORCE)
endif()

# The C and C++ runtimes and winpthread linked in, so that the programs need
# only the DLLs every Windows has; release programs stripped.
add_link_options(-static $<$<CONFIG:Release,MinSizeRel>:-s>)

# The tests run under Wine (cmake/wine-run sets up a prefix of the build's
# own), and are listed when ctest runs rather than at build time, when no
# Wine server has been started yet.
if(CMAKE_CROSSCOMPILING AND NOT CMAKE_CROSSCOMPILING_EMULATOR)
  set(CMAKE_CROSSCOMPILING_EMULATOR sh ${PROJECT_SOURCE_DIR}/cmake/wine-run ${CMAKE_BINARY_DIR}/wine)
endif()
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)

set(PELLORAN_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH
    "GoogleTest's sources, built for the tests' target system")

# The icon, the name "Pelloran" and the version, as Explorer shows them.
function(pelloran_windows_resources target description)
  set(PELLORAN_RC_NAME ${target})
  set(PELLORAN_RC_DESCRIPTION ${description})
  set(PELLORAN_RC_ICON ${PROJECT_SOURCE_DIR}/resources/icons/AAA.ico)
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/program.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
endfunction()

# A static Qt links only the windows platform plugin into a program; the
# window's tests and the screenshot tool draw offscreen, and so may the window.
function(pelloran_windows_qt_plugins target)
  qt_import_plugins(${target} INCLUDE Qt6::QOffscreenIntegrationPlugin)
endfunction()

set(PELLORAN_LINUX_BUILD "" CACHE PATH
    "A Linux release build, whose pelloran-cli the Windows one is compared with")
