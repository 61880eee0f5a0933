# Shared helpers for every library, test, benchmark and fuzz target.

set(TAVRIN_TEST_DATA_DIR ${PROJECT_SOURCE_DIR}/tests/data)

add_library(tavrin_warnings INTERFACE)
target_compile_options(tavrin_warnings INTERFACE -Wall -Wextra)
if(TAVRIN_WASM)
  # Engine code reports errors as values; the module is built without
  # exceptions or RTTI so that nothing pulls in the unwinder.
  target_compile_options(tavrin_warnings INTERFACE -fno-exceptions -fno-rtti)
endif()

# Fuzz builds instrument every library, so that the fuzzers get coverage
# feedback from the code under test and not only from their entry points.
if(TAVRIN_FUZZ AND NOT TAVRIN_WASM)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
endif()

if(TAVRIN_SANITIZE AND NOT TAVRIN_WASM)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# tavrin_vector_code(<target>)
# Code written with four-lane vector types (pixels, glyph coverage) and the
# JPEG decoder's vector paths run as 128-bit SIMD in the engine module too,
# as natively (Chromium, Node and Debian 12's WebKitGTK run it). Lane
# operations are IEEE operations either way, so the results are the native
# ones. Only for such libraries: elsewhere the compiler's own vectorising of
# plain loops made the module's relayout slower.
function(tavrin_vector_code target)
  if(TAVRIN_WASM)
    target_compile_options(${target} PRIVATE -msimd128)
  endif()
endfunction()

# tavrin_library(<name> SOURCES ... [DEPS ...] [NATIVE_DEPS ...])
# A static engine or program library with public headers under include/.
function(tavrin_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;NATIVE_DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE tavrin_warnings)
  if(NOT TAVRIN_WASM AND ARG_NATIVE_DEPS)
    target_link_libraries(${name} PUBLIC ${ARG_NATIVE_DEPS})
  endif()
endfunction()

# tavrin_tests(<name> SOURCES ... [DEPS ...] [LABELS ...])
# One GoogleTest executable registered as one CTest test. Engine library tests
# carry the label "engine", which the sanitizer pass selects.
function(tavrin_tests name)
  if(TAVRIN_WASM)
    return()
  endif()
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;DEPS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main tavrin_warnings)
  target_compile_definitions(${name} PRIVATE
    TAVRIN_TEST_DATA_DIR="${TAVRIN_TEST_DATA_DIR}"
    TAVRIN_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  add_test(NAME ${name} COMMAND ${name})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 600)
  endif()
  set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}" TIMEOUT ${ARG_TIMEOUT})
endfunction()
