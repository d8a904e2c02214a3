# The X session fixture for tests that drive the built program from outside:
# an Xvfb server, the program with its frame dump and audio capture, xdotool,
# screenshots and CPU time. Included by the folders that use it.
if(NOT TARGET lumi_x_session)
  pkg_check_modules(LUMI_X11 REQUIRED IMPORTED_TARGET x11)
  add_library(lumi_x_session STATIC "${CMAKE_CURRENT_LIST_DIR}/x_session.cpp")
  target_include_directories(lumi_x_session PUBLIC "${LUMI_ROOT}")
  target_link_libraries(lumi_x_session PUBLIC PkgConfig::LUMI_X11 Threads::Threads)
endif()
