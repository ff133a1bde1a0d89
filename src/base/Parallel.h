// Work done on more than one thread: parts shared out over threads
// (ParallelFor), and a task run beside the caller (Beside). Both fall back to
// the calling thread when no thread can be started: the work is the same,
// only slower, so a link never fails for want of a thread.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>

namespace qrx {

// The cores this process may run on (at least one).
size_t UsableCores();

// Runs `work` on a thread of its own. get() waits for its result or rethrows
// what it threw. When no thread can be had, `work` runs in get() instead, on
// the caller's thread.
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
    } catch (const std::system_error&) {
      // Left to get().
    } catch (const std::bad_alloc&) {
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
    if (task_) std::exchange(task_, nullptr)->operator()();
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

// Calls part(0) .. part(count - 1) and returns once all have returned:
// part(0) on the calling thread, every other beside it on a thread of its
// own. A part whose thread cannot be started runs on the calling thread
// after part(0), in order. A part must not throw.
void ParallelFor(size_t count, const std::function<void(size_t)>& part);

// How far the caller has got, for work beside it that waits for a stage: the
// caller reaches its stages in order, or gives up on the way, after which no
// further stage is reached.
class Progress {
 public:
  void Reach(int stage);
  void GiveUp();
  // Whether `stage` was reached; false once the caller has given up before it.
  bool WaitFor(int stage);

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int reached_ = 0;
  bool givenUp_ = false;
};

}  // namespace qrx
