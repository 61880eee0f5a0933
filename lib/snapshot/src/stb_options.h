// The build of Debian's stb_image decoder that documents' pictures go
// through: only the two formats documents carry, decoded from memory, no
// stdio, no failure texts (errors are reported in Turkish by the caller),
// pictures up to the engine's largest side. The JPEG decoder's SSE2 paths
// run (the inverse DCT, colour conversion and chroma upsampling), which give
// the very bytes of its scalar code: natively, and in the engine module
// through the same operations in WebAssembly SIMD. Included once by the
// engine's decoder and once by the tests' reference build, before they
// include the implementation with their own allocation hooks.
#pragma once

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_NO_STDIO
#define STBI_NO_HDR
#define STBI_NO_LINEAR
#if defined(__wasm_simd128__)
#include "sse2_on_wasm.h"
#define STBI_SSE2
#elif !defined(__SSE2__)
#define STBI_NO_SIMD
#endif
#define STBI_NO_FAILURE_STRINGS
#define STBI_MAX_DIMENSIONS 16384
