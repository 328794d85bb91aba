// Work shared out over a few threads within one step of a run (the matrix
// route's trials, the figures of a motion). The callers hand out the parts
// through a counter, so that a thread that could not be started leaves its
// parts to the others.
#ifndef LODEX_COMMON_WORKERS_H_
#define LODEX_COMMON_WORKERS_H_

#include <functional>
#include <system_error>
#include <thread>
#include <vector>

namespace lodex {

// Runs `work` on the calling thread and on up to workers - 1 others at once,
// and returns when every run of it has ended.
inline void RunOnWorkers(int workers, const std::function<void()>& work) {
  std::vector<std::thread> helpers;
  for (int w = 1; w < workers; ++w) {
    try {
      helpers.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // the threads that started do the rest
    }
  }
  work();
  for (std::thread& helper : helpers) helper.join();
}

}  // namespace lodex

#endif  // LODEX_COMMON_WORKERS_H_
