# The Windows program, cross-built with mingw-w64: the portable core, the
# audio layer with its waveOut output, and the Win32 platform layer. Inputs:
#   LUMI_HOST_EMBED_ASSETS  the asset embedder built for the build machine
#   LUMI_OPENMPT_PREFIX     libopenmpt built static for Windows
set(LUMI_HOST_EMBED_ASSETS "" CACHE FILEPATH "embed_assets built for the build machine")
set(LUMI_OPENMPT_PREFIX "" CACHE PATH "static libopenmpt for Windows (include/, lib/)")
if(NOT EXISTS "${LUMI_HOST_EMBED_ASSETS}")
  message(FATAL_ERROR "LUMI_HOST_EMBED_ASSETS must name embed_assets built for this machine")
endif()
if(NOT EXISTS "${LUMI_OPENMPT_PREFIX}/lib/libopenmpt.a")
  message(FATAL_ERROR "LUMI_OPENMPT_PREFIX must hold a static libopenmpt for Windows")
endif()

find_package(Threads REQUIRED)

add_executable(embed_assets IMPORTED)
set_target_properties(embed_assets PROPERTIES IMPORTED_LOCATION "${LUMI_HOST_EMBED_ASSETS}")

add_library(openmpt_static STATIC IMPORTED)
set_target_properties(openmpt_static PROPERTIES
  IMPORTED_LOCATION "${LUMI_OPENMPT_PREFIX}/lib/libopenmpt.a"
  INTERFACE_INCLUDE_DIRECTORIES "${LUMI_OPENMPT_PREFIX}/include"
  INTERFACE_LINK_LIBRARIES "ole32;rpcrt4")  # its Libs.private

add_subdirectory(assets/data)

# The source lists are cmake/sources.cmake's, shared with the Linux build.
add_library(lumicore STATIC ${LUMI_CORE_SOURCES})
target_include_directories(lumicore PUBLIC "${CMAKE_SOURCE_DIR}")
target_link_libraries(lumicore PUBLIC lumiassets)
set_property(SOURCE app/command_line.cpp APPEND PROPERTY COMPILE_DEFINITIONS
  LUMI_VERSION="${PROJECT_VERSION}")

# The mixing and the output-independent player; the Windows output lives in
# platform/win32/.
add_library(lumiaudio STATIC ${LUMI_AUDIO_SOURCES})
target_link_libraries(lumiaudio PUBLIC lumicore openmpt_static Threads::Threads)

# The icon resource "IDI_MAIN", made from the compiled-in 32 x 32 icon.
enable_language(RC)
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(LUMI_ICON_BIN "${CMAKE_BINARY_DIR}/assets/data/generated/iconAsset.bin")
set(LUMI_ICON_ICO "${CMAKE_BINARY_DIR}/resources/lumivorten.ico")
add_custom_command(
  OUTPUT "${LUMI_ICON_ICO}"
  COMMAND "${CMAKE_COMMAND}" -E make_directory "${CMAKE_BINARY_DIR}/resources"
  COMMAND Python3::Interpreter "${CMAKE_SOURCE_DIR}/tools/embed/make_ico.py" "${LUMI_ICON_BIN}" 32 32
          "${LUMI_ICON_ICO}"
  DEPENDS "${LUMI_ICON_BIN}" "${CMAKE_SOURCE_DIR}/tools/embed/make_ico.py"
  COMMENT "Making the window icon"
  VERBATIM)
file(WRITE "${CMAKE_BINARY_DIR}/resources/lumivorten.rc" "IDI_MAIN ICON \"${LUMI_ICON_ICO}\"\n")
set_source_files_properties("${CMAKE_BINARY_DIR}/resources/lumivorten.rc" PROPERTIES
  OBJECT_DEPENDS "${LUMI_ICON_ICO}")

add_executable(lumivorten WIN32 ${LUMI_WIN32_SOURCES} "${CMAKE_BINARY_DIR}/resources/lumivorten.rc")
target_link_libraries(lumivorten PRIVATE lumicore lumiaudio winmm gdi32 user32 shell32)
# No DLL beyond Windows' own: the C++ runtime and the thread library go in.
target_link_options(lumivorten PRIVATE -static -static-libgcc -static-libstdc++)
set_target_properties(lumivorten PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}")

# A console helper for the Wine tests: prints what Windows knows about the
# program's window.
add_executable(window_probe "${CMAKE_SOURCE_DIR}/tests/wine/window_probe.cpp")
target_link_options(window_probe PRIVATE -static -static-libgcc -static-libstdc++)
set_target_properties(window_probe PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}")
