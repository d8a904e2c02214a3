# The X session fixture for tests that drive the built program from outside:
# an Xvfb server, the program with its frame dump and audio capture, xdotool,
# screenshots and CPU time. Included by the folders that use it.
if(NOT TARGET lumi_x_session)
  pkg_check_modules(LUMI_X11 REQUIRED IMPORTED_TARGET x11)
  add_library(lumi_x_session STATIC "${CMAKE_CURRENT_LIST_DIR}/x_session.cpp")
  target_include_directories(lumi_x_session PUBLIC "${LUMI_ROOT}")
  target_link_libraries(lumi_x_session PUBLIC PkgConfig::LUMI_X11 Threads::Threads)
endif()

# A test program that drives the built musicdisk from outside, one test at a
# time (each starts its own X server and program).
function(lumi_add_program_tests name timeout)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBRARIES" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE lumi_x_session ${ARG_LIBRARIES} GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    LUMI_ROOT="${LUMI_ROOT}"
    LUMI_PROGRAM="$<TARGET_FILE:lumivorten>")
  add_dependencies(${name} lumivorten)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT ${timeout} RUN_SERIAL TRUE)
endfunction()
