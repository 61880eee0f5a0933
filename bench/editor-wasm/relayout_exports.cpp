// Exports of the benchmark module only: the relayout that follows every
// edit, switched off and run on its own, so that an edit and its relayout
// can be timed apart. Never part of the shipped module.
#include <cstdint>

#include "editor_wasm/boundary.h"
#include "editor_wasm/engine.h"

extern "C" {

__attribute__((export_name("tn_bench_defer_relayout"))) void tn_bench_defer_relayout(std::int32_t deferred) {
  editor_wasm::module_engine().set_relayout_deferred(deferred != 0);
}

__attribute__((export_name("tn_bench_relayout"))) void tn_bench_relayout() { editor_wasm::module_engine().relayout_now(); }

}  // extern "C"
