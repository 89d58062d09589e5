# The browser build: Debian's emscripten (em++, the wasm32 target) through its own CMake platform
# file, as emcmake would pass it. Its JavaScript steps run on node and need acorn, which Debian
# installs as a node module outside node's default search path for some node builds: NODE_PATH
# names the folder for every step of the build, not only this configure run.
set(LORQ_EMSCRIPTEN_ROOT "/usr/share/emscripten" CACHE PATH "Where emscripten is installed")
set(LORQ_NODE_MODULES "/usr/share/nodejs" CACHE PATH "Where Debian installs node modules (acorn)")
if(NOT EXISTS "${LORQ_EMSCRIPTEN_ROOT}/cmake/Modules/Platform/Emscripten.cmake")
  message(FATAL_ERROR "the web preset needs Debian's emscripten (apt-get install emscripten node-acorn); "
                      "nothing found in ${LORQ_EMSCRIPTEN_ROOT}")
endif()
set(ENV{NODE_PATH} "${LORQ_NODE_MODULES}")
include("${LORQ_EMSCRIPTEN_ROOT}/cmake/Modules/Platform/Emscripten.cmake")
# The link runs the JavaScript optimiser on node: it gets NODE_PATH even when ninja is run by hand.
set(CMAKE_CXX_LINKER_LAUNCHER "${CMAKE_COMMAND};-E;env;NODE_PATH=${LORQ_NODE_MODULES}")
# The filter reports failures by exceptions caught at its boundary: they must work in wasm.
# 128-bit SIMD lets the compiler vectorise the loops over pixels (a third faster on a photo); every
# browser of the last years runs it.
set(CMAKE_CXX_FLAGS_INIT "-fexceptions -msimd128")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-fexceptions -msimd128")
