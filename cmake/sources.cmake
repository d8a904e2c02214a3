# The program's sources, listed once for every build (Linux and the Windows
# cross-build); paths are relative to the source root.

# The portable core: never includes a system's windowing or sound headers.
set(LUMI_CORE_SOURCES
  app/command_line.cpp
  app/key_input.cpp
  app/keyboard_layout.cpp
  app/music_disk.cpp
  app/music_folder.cpp
  app/program.cpp
  app/startup.cpp
  app/window_proc.cpp
  assets/content_tables.cpp
  assets/decoders.cpp
  assets/image.cpp
  assets/precompose.cpp
  audio/track_loader.cpp
  audio/transport.cpp
  display/frame_dump.cpp
  display/pixel_converters.cpp
  display/scaled_convert.cpp
  gfx/blend.cpp
  gfx/hit_test.cpp
  gfx/knob.cpp
  screens/compose_frame.cpp
  screens/transition.cpp
  ui/buttons.cpp
  ui/mouse.cpp
  ui/text_scroll.cpp)

# The audio library on libopenmpt, without a sound output.
set(LUMI_AUDIO_SOURCES
  audio/backend/module_mixer.cpp
  audio/backend/module_player.cpp)

# The SDL2 platform layer and its sound output; its entry point apart.
set(LUMI_SDL_SOURCES
  platform/sdl/event_translator.cpp
  platform/sdl/message_queue.cpp
  platform/sdl/mpris.cpp
  platform/sdl/program_host.cpp
  platform/sdl/sdl_output.cpp
  platform/sdl/sdl_platform.cpp)
set(LUMI_SDL_MAIN platform/sdl/main.cpp)

# The Win32 platform layer, its waveOut output and its entry point.
set(LUMI_WIN32_SOURCES
  platform/win32/main.cpp
  platform/win32/presenters.cpp
  platform/win32/program_host.cpp
  platform/win32/wave_output.cpp
  platform/win32/win32_platform.cpp)

# Every list above, checked against the folders: a source file that no list
# names fails the configuration instead of going unbuilt.
function(lumi_check_source_lists)
  file(GLOB_RECURSE found RELATIVE "${CMAKE_SOURCE_DIR}" CONFIGURE_DEPENDS
    "${CMAKE_SOURCE_DIR}/app/*.cpp" "${CMAKE_SOURCE_DIR}/assets/*.cpp"
    "${CMAKE_SOURCE_DIR}/audio/*.cpp" "${CMAKE_SOURCE_DIR}/display/*.cpp"
    "${CMAKE_SOURCE_DIR}/gfx/*.cpp" "${CMAKE_SOURCE_DIR}/screens/*.cpp"
    "${CMAKE_SOURCE_DIR}/ui/*.cpp" "${CMAKE_SOURCE_DIR}/platform/sdl/*.cpp"
    "${CMAKE_SOURCE_DIR}/platform/win32/*.cpp")
  list(FILTER found EXCLUDE REGEX "^assets/data/")
  set(listed ${LUMI_CORE_SOURCES} ${LUMI_AUDIO_SOURCES} ${LUMI_SDL_SOURCES} ${LUMI_SDL_MAIN}
    ${LUMI_WIN32_SOURCES})
  foreach(file IN LISTS found)
    if(NOT file IN_LIST listed)
      message(FATAL_ERROR "${file} is in no source list of cmake/sources.cmake")
    endif()
  endforeach()
endfunction()
lumi_check_source_lists()
