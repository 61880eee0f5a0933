// Independent pieces of work spread over a few threads, natively (the
// engine module has one thread and never includes this).
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <system_error>
#include <thread>
#include <vector>

namespace base {

// Runs work(state, i) for i in [0, count) on up to `threads` threads, this
// one included, each thread with a state of its own made by make() before
// its first piece (a canvas, a buffer, a cache). Every i runs exactly once,
// whatever threads can be had; a thread that cannot start leaves its share
// to the others.
template <typename Make, typename Work>
void parallel_for_with(std::size_t count, unsigned threads, Make make, Work work) {
  std::atomic<std::size_t> next{0};
  const auto drain = [&] {
    std::size_t i = next.fetch_add(1);
    if (i >= count) return;
    auto state = make();
    for (; i < count; i = next.fetch_add(1)) work(state, i);
  };
  std::vector<std::jthread> helpers;
  for (unsigned t = 1; t < threads; ++t) {
    try {
      helpers.emplace_back(drain);
    } catch (const std::system_error&) {
      break;  // the threads started so far and this one do the rest
    }
  }
  drain();
}

// Runs work(i) for i in [0, count) as parallel_for_with does.
template <typename Work>
void parallel_for(std::size_t count, unsigned threads, Work work) {
  parallel_for_with(count, threads, [] { return 0; }, [&](int, std::size_t i) { work(i); });
}

// Threads worth starting for `items` pieces of work: at least `per_thread`
// pieces each, no more than the machine's cores or `max_threads`.
inline unsigned worker_threads(std::size_t items, std::size_t per_thread, unsigned max_threads) {
  const unsigned cores = std::max(1u, std::min(max_threads, std::thread::hardware_concurrency()));
  const std::size_t useful = std::max<std::size_t>(1, items / std::max<std::size_t>(1, per_thread));
  return static_cast<unsigned>(std::min<std::size_t>(cores, useful));
}

}  // namespace base
