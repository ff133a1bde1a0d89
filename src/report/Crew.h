// A few threads kept for work done in parts.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace qrx {

// Run(part) calls part(1) .. part(size() - 1) on the crew's threads, one
// each, and part(0) on the caller's, and returns once all have returned. The
// threads are started once, ahead of the work, and kept off the core of the
// thread that starts them: a new thread may wait for a core longer than a
// part takes. A part must not throw.
class Crew {
 public:
  // Starts up to `helpers` threads; fewer when no more can be had.
  explicit Crew(size_t helpers);
  Crew(const Crew&) = delete;
  Crew& operator=(const Crew&) = delete;
  ~Crew();

  size_t size() const { return threads_.size() + 1; }
  void Run(const std::function<void(size_t)>& part);

 private:
  void Serve(size_t index);

  std::mutex mutex_;
  std::condition_variable start_;
  std::condition_variable done_;
  const std::function<void(size_t)>* part_ = nullptr;
  size_t round_ = 0;    // counts the calls of Run
  size_t running_ = 0;  // parts of this round not yet returned
  bool stop_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace qrx
