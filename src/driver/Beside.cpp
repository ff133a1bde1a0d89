/*
 * Blocks threads until a stage is reached or given up, with one mutex guarding both fields.
 */
#include "driver/Beside.h"

namespace qrx {

void Progress::Reach(int stage) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stage > reached_) reached_ = stage;
  }
  changed_.notify_all();
}

void Progress::GiveUp() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    givenUp_ = true;
  }
  changed_.notify_all();
}

bool Progress::WaitFor(int stage) {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [&] { return reached_ >= stage || givenUp_; });
  // A reached stage outlasts GiveUp: with reached_ at 2, WaitFor(1) still returns true.
  return reached_ >= stage;
}

}  // namespace qrx
