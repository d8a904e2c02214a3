# The web page, built with Emscripten (emcmake): the portable core, the audio
# layer with its Web Audio output, and the web platform layer. Inputs:
#   LUMI_HOST_EMBED_ASSETS  the asset embedder built for the build machine
#   LUMI_OPENMPT_PREFIX     libopenmpt built static with emcc
# Output: lumivorten.js and lumivorten.wasm in the build folder.
set(LUMI_HOST_EMBED_ASSETS "" CACHE FILEPATH "embed_assets built for the build machine")
set(LUMI_OPENMPT_PREFIX "" CACHE PATH "static libopenmpt built with emcc (include/, lib/)")
if(NOT EXISTS "${LUMI_HOST_EMBED_ASSETS}")
  message(FATAL_ERROR "LUMI_HOST_EMBED_ASSETS must name embed_assets built for this machine")
endif()
if(NOT EXISTS "${LUMI_OPENMPT_PREFIX}/lib/libopenmpt.a")
  message(FATAL_ERROR "LUMI_OPENMPT_PREFIX must hold a static libopenmpt built with emcc")
endif()

# libopenmpt reports failures with C++ exceptions: WebAssembly's own.
add_compile_options(-fwasm-exceptions)
add_link_options(-fwasm-exceptions)

add_executable(embed_assets IMPORTED)
set_target_properties(embed_assets PROPERTIES IMPORTED_LOCATION "${LUMI_HOST_EMBED_ASSETS}")

add_library(openmpt_static STATIC IMPORTED)
set_target_properties(openmpt_static PROPERTIES
  IMPORTED_LOCATION "${LUMI_OPENMPT_PREFIX}/lib/libopenmpt.a"
  INTERFACE_INCLUDE_DIRECTORIES "${LUMI_OPENMPT_PREFIX}/include")

add_subdirectory(assets/data)

file(GLOB LUMI_CORE_SOURCES CONFIGURE_DEPENDS
  app/*.cpp display/*.cpp assets/*.cpp gfx/*.cpp screens/*.cpp ui/*.cpp audio/*.cpp)
add_library(lumicore STATIC ${LUMI_CORE_SOURCES} app/platform_api.h)
target_include_directories(lumicore PUBLIC "${CMAKE_SOURCE_DIR}")
target_link_libraries(lumicore PUBLIC lumiassets)
set_property(SOURCE app/command_line.cpp APPEND PROPERTY COMPILE_DEFINITIONS
  LUMI_VERSION="${PROJECT_VERSION}")

add_library(lumiaudio STATIC audio/backend/module_mixer.cpp audio/backend/module_player.cpp)
target_link_libraries(lumiaudio PUBLIC lumicore openmpt_static)

file(GLOB LUMI_WEB_SOURCES CONFIGURE_DEPENDS platform/web/*.cpp)
add_executable(lumivorten ${LUMI_WEB_SOURCES} platform/sdl/message_queue.cpp)
target_link_libraries(lumivorten PRIVATE lumicore lumiaudio)
set(LUMI_PAGE_JS "${CMAKE_SOURCE_DIR}/platform/web/page.js")
target_link_options(lumivorten PRIVATE
  -sALLOW_MEMORY_GROWTH=1
  -sINITIAL_MEMORY=33554432
  -sENVIRONMENT=web
  -sEXPORTED_FUNCTIONS=_main,_malloc,_free
  -sEXPORTED_RUNTIME_METHODS=[]
  --post-js "${LUMI_PAGE_JS}")
set_target_properties(lumivorten PROPERTIES
  SUFFIX ".js"
  RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}"
  LINK_DEPENDS "${LUMI_PAGE_JS}")
