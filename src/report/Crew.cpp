/*
 * Runs one function in parts on a fixed set of threads, round by round: Run publishes it under the
 * mutex with a new round number, and each Serve loop calls it with its own index and counts down
 * until Run may return.
 */
#include "report/Crew.h"

#include "base/Cores.h"

namespace qrx {

Crew::Crew(size_t helpers) {
  try {
    threads_.reserve(helpers);
    for (size_t k = 0; k < helpers; ++k) {
      threads_.emplace_back([this, k] { Serve(k + 1); });
      KeepOffCallersCore(threads_.back());
    }
  } catch (...) {
    // A smaller crew does the same work.
  }
}

Crew::~Crew() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  start_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

void Crew::Run(const std::function<void(size_t)>& part) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    part_ = &part;
    running_ = threads_.size();
    ++round_;
  }
  start_.notify_all();
  part(0);
  std::unique_lock<std::mutex> lock(mutex_);
  done_.wait(lock, [this] { return running_ == 0; });
  part_ = nullptr;
}

void Crew::Serve(size_t index) {
  size_t seen = 0;
  for (;;) {
    const std::function<void(size_t)>* part;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      // Comparing round numbers lets a thread that reaches this wait after the notification still
      // join the round, and keeps it from serving one twice.
      start_.wait(lock, [&] { return stop_ || round_ != seen; });
      if (stop_) return;
      seen = round_;
      part = part_;
    }
    (*part)(index);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      --running_;
    }
    done_.notify_one();
  }
}

}  // namespace qrx
