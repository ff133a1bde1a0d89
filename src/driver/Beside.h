// Work done on a thread of its own beside the link's phases.
#pragma once

#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "base/Cores.h"

namespace qrx {

// Runs `work` on a new thread kept off the caller's core. get() waits for
// its result or rethrows what it threw. When no thread can be had, `work`
// runs in get() instead, on the caller's thread.
template <typename Result>
class Beside {
 public:
  Beside() = default;
  template <typename Work>
  explicit Beside(Work work) : task_(std::make_shared<std::packaged_task<Result()>>(std::move(work))) {
    result_ = task_->get_future();
    try {
      thread_ = std::thread([task = task_] { (*task)(); });
      task_.reset();
      KeepOffCallersCore(thread_);
    } catch (const std::system_error&) {
      // Left to get().
    }
  }
  Beside(Beside&&) = default;
  Beside& operator=(Beside&& other) {
    Join();
    thread_ = std::move(other.thread_);
    task_ = std::move(other.task_);
    result_ = std::move(other.result_);
    return *this;
  }
  ~Beside() { Join(); }

  bool valid() const { return result_.valid(); }
  // Waits for work that has started; work left to get() is not started.
  void wait() { Join(); }
  Result get() {
    if (task_) (*task_)();
    Join();
    return result_.get();
  }

 private:
  void Join() {
    if (thread_.joinable()) thread_.join();
  }

  std::thread thread_;
  std::shared_ptr<std::packaged_task<Result()>> task_;  // while it has not run on a thread
  std::future<Result> result_;
};

// How far the link has got, for work beside it that waits for a stage: the
// link reaches its stages in order, or gives up on the way, after which no
// further stage is reached.
class Progress {
 public:
  void Reach(int stage);
  void GiveUp();
  // Whether `stage` was reached; false once the link has given up before it.
  bool WaitFor(int stage);

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int reached_ = 0;
  bool givenUp_ = false;
};

}  // namespace qrx
