# The web page, built with Emscripten (emcmake, see scripts/build-web.sh): the
# portable core, the audio layer with its Web Audio output, the web platform
# layer, and libopenmpt's library sources. Inputs:
#   LUMI_HOST_EMBED_ASSETS  the asset embedder built for the build machine
#   LUMI_OPENMPT_SOURCE     libopenmpt's source tree (Debian's source package)
# Output: lumivorten.js and lumivorten.wasm in the build folder.
set(LUMI_HOST_EMBED_ASSETS "" CACHE FILEPATH "embed_assets built for the build machine")
set(LUMI_OPENMPT_SOURCE "" CACHE PATH "libopenmpt's source tree")
if(NOT EXISTS "${LUMI_HOST_EMBED_ASSETS}")
  message(FATAL_ERROR "LUMI_HOST_EMBED_ASSETS must name embed_assets built for this machine")
endif()
if(NOT EXISTS "${LUMI_OPENMPT_SOURCE}/libopenmpt/libopenmpt.hpp")
  message(FATAL_ERROR "LUMI_OPENMPT_SOURCE must name libopenmpt's source tree")
endif()

add_executable(embed_assets IMPORTED)
set_target_properties(embed_assets PROPERTIES IMPORTED_LOCATION "${LUMI_HOST_EMBED_ASSETS}")

# libopenmpt: the library's own sources only (no player, examples, tests or
# optional codecs), as its build lists them. It reports failures with C++
# exceptions, WebAssembly's own; the program's code has none and is built
# without, which the waiting message loop needs (see ASYNCIFY below).
set(S "${LUMI_OPENMPT_SOURCE}")
file(GLOB LUMI_OPENMPT_SOURCES
  "${S}/common/*.cpp" "${S}/soundbase/*.cpp" "${S}/sounddsp/*.cpp" "${S}/soundlib/*.cpp"
  "${S}/soundlib/plugins/*.cpp" "${S}/soundlib/plugins/dmo/*.cpp")
list(APPEND LUMI_OPENMPT_SOURCES
  "${S}/libopenmpt/libopenmpt_c.cpp" "${S}/libopenmpt/libopenmpt_cxx.cpp"
  "${S}/libopenmpt/libopenmpt_ext_impl.cpp" "${S}/libopenmpt/libopenmpt_impl.cpp")
add_library(openmpt_static STATIC ${LUMI_OPENMPT_SOURCES})
set_target_properties(openmpt_static PROPERTIES CXX_STANDARD 17)
target_compile_definitions(openmpt_static PRIVATE LIBOPENMPT_BUILD)
target_include_directories(openmpt_static PRIVATE "${S}" "${S}/src" "${S}/common" "${S}/build/svn_version")
target_include_directories(openmpt_static SYSTEM INTERFACE "${S}")
# A library of elsewhere: its warnings are not this project's to act on.
target_compile_options(openmpt_static PRIVATE -fwasm-exceptions -w)
# Every source but the two interface files starts with the library's common
# header: compiled once, it saves a good part of the build's time.
target_precompile_headers(openmpt_static PRIVATE "${S}/common/stdafx.h")
set_source_files_properties("${S}/libopenmpt/libopenmpt_c.cpp" "${S}/libopenmpt/libopenmpt_cxx.cpp"
  PROPERTIES SKIP_PRECOMPILE_HEADERS ON)

add_subdirectory(assets/data)

add_library(lumicore STATIC ${LUMI_CORE_SOURCES})
target_include_directories(lumicore PUBLIC "${CMAKE_SOURCE_DIR}")
target_link_libraries(lumicore PUBLIC lumiassets)
# The start-up decodes every picture before the first frame: the core is
# built for speed, with WebAssembly's 128-bit vectors for its pixel loops
# (integer work, the same bits as without), libopenmpt (the bulk of the
# code) for size. The build type's -Os turns inlining off (clang drives it
# with -fno-inline-functions) and a later -O3 does not turn it back on:
# without -finline-functions even std::min and Image::at stay calls.
set(LUMI_WEB_SPEED -O3 -finline-functions -msimd128)
target_compile_options(lumicore PRIVATE -fno-exceptions ${LUMI_WEB_SPEED})
set_property(SOURCE app/command_line.cpp APPEND PROPERTY COMPILE_DEFINITIONS
  LUMI_VERSION="${PROJECT_VERSION}")

add_library(lumiaudio STATIC ${LUMI_AUDIO_SOURCES})
target_link_libraries(lumiaudio PUBLIC lumicore openmpt_static)
target_compile_options(lumiaudio PRIVATE -fwasm-exceptions)

add_executable(lumivorten ${LUMI_WEB_SOURCES})
target_link_libraries(lumivorten PRIVATE lumicore lumiaudio)
target_compile_options(lumivorten PRIVATE -fno-exceptions ${LUMI_WEB_SPEED})
# The message loop waits in getMessage as on every platform: Asyncify puts
# the waiting functions' stack aside while the browser runs. Only the
# functions between main and that wait are rewritten (they hold no
# exception handlers, which Asyncify cannot rewrite).
# (wasm-opt may inline the two start-up functions into main before it
# rewrites; binaryen then warns that their names match nothing.)
set(LUMI_WAITING_FUNCTIONS
  "main"
  "lumi::runProgram(int, char const* const*, lumi::ProgramHost&, lumi::Platform&, lumi::AudioLibrary&)"
  "lumi::runMusicDisk(int, char**, lumi::Platform&, lumi::AudioLibrary&)"
  "lumi::platform::WebPlatform::getMessage(lumi::Message&)")
list(JOIN LUMI_WAITING_FUNCTIONS "\",\n\"" waiting)
file(WRITE "${CMAKE_BINARY_DIR}/waiting-functions.json" "[\"${waiting}\"]\n")
target_link_options(lumivorten PRIVATE
  -fwasm-exceptions
  "-sASYNCIFY=1"
  "-sASYNCIFY_IMPORTS=['lumi_page_wait']"
  "-sASYNCIFY_ONLY=@${CMAKE_BINARY_DIR}/waiting-functions.json"
  -sMODULARIZE=1
  -sEXPORT_NAME=createLumivorten
  -sINVOKE_RUN=0
  -sALLOW_MEMORY_GROWTH=1
  -sINITIAL_MEMORY=33554432
  -sENVIRONMENT=web
  -sEXPORTED_FUNCTIONS=_main
  "-sEXPORTED_RUNTIME_METHODS=['callMain','FS','UTF8ToString']")
set_target_properties(lumivorten PROPERTIES
  SUFFIX ".js"
  RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}")

# The core's WebAssembly vector paths run only in this build: a check of the
# shadow decoder against its definition, run under Node.js by
# scripts/build-web.sh after every build.
add_executable(lumi_decoder_check "${CMAKE_SOURCE_DIR}/tests/web/decoder_check.cpp"
  "${CMAKE_SOURCE_DIR}/tests/support/shadow_definition.cpp")
target_include_directories(lumi_decoder_check PRIVATE "${CMAKE_SOURCE_DIR}")
target_link_libraries(lumi_decoder_check PRIVATE lumicore)
target_compile_options(lumi_decoder_check PRIVATE -fno-exceptions ${LUMI_WEB_SPEED})
target_link_options(lumi_decoder_check PRIVATE -sENVIRONMENT=node -sSINGLE_FILE=1
  -sALLOW_MEMORY_GROWTH=1)
set_target_properties(lumi_decoder_check PROPERTIES
  SUFFIX ".js"
  RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}")
