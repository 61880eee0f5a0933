# The engine module is the same source tree configured a second time with the
# wasm32-wasi toolchain. One `cmake --build` of the native tree builds it.
include(ExternalProject)

set(TAVRIN_WASM_BINARY_DIR ${CMAKE_BINARY_DIR}/wasm)
set(TAVRIN_EDITOR_WASM ${TAVRIN_WASM_BINARY_DIR}/lib/editor-wasm/editor_wasm.wasm)
set(TAVRIN_EDITOR_WASM_SELFTEST ${TAVRIN_WASM_BINARY_DIR}/lib/editor-wasm/editor_wasm_selftest.wasm)
set(TAVRIN_EDITOR_WASM_BENCH ${TAVRIN_WASM_BINARY_DIR}/lib/editor-wasm/editor_wasm_bench.wasm)

ExternalProject_Add(editor_wasm_build
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${TAVRIN_WASM_BINARY_DIR}
  CMAKE_ARGS
    -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/wasm32-wasi.cmake
    -DCMAKE_BUILD_TYPE=Release
  # Build settings the module shares with the native program.
  CMAKE_CACHE_ARGS
    -DTAVRIN_CITIZEN_PORTAL_URL:STRING=${TAVRIN_CITIZEN_PORTAL_URL}
    -DTAVRIN_VERIFICATION_URL:STRING=${TAVRIN_VERIFICATION_URL}
  BUILD_ALWAYS ON
  INSTALL_COMMAND ""
  USES_TERMINAL_BUILD OFF
  BUILD_BYPRODUCTS ${TAVRIN_EDITOR_WASM} ${TAVRIN_EDITOR_WASM_SELFTEST} ${TAVRIN_EDITOR_WASM_BENCH})

if(TAVRIN_NODE)
  add_test(NAME editor_wasm_module
    COMMAND ${TAVRIN_NODE} ${PROJECT_SOURCE_DIR}/lib/editor-wasm/tests/module_test.mjs
            ${TAVRIN_EDITOR_WASM} ${TAVRIN_EDITOR_WASM_SELFTEST}
            $<TARGET_FILE:editor_wasm_script> ${PROJECT_SOURCE_DIR})
  set_tests_properties(editor_wasm_module PROPERTIES LABELS "wasm" TIMEOUT 300)
else()
  message(WARNING "node not found: the engine module test is not registered")
endif()
