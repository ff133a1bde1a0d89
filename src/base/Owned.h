// Ownership of records whose types a higher layer defines. The link context
// lives at the bottom of the layers, yet it owns object files, symbol lists
// and the memory configuration, which the layers above it define. It names
// them only through forward declarations; the code that creates a record is
// the code that knows its type, and it hands over how to destroy it, so
// nothing here (and nothing in the context's destructor) needs a definition
// from above.
#pragma once

#include <memory>
#include <type_traits>

namespace qrx {

// Destroys a record through the function that its creator supplied. An empty
// deleter belongs to an empty pointer and is never called.
template <class T>
struct LayerDeleter {
  void (*destroy)(T*) = nullptr;

  LayerDeleter() = default;
  // Taking over from a std::unique_ptr: the conversion is compiled where the
  // record was made, with its type complete, and that is where `delete` is
  // instantiated.
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  LayerDeleter(const std::default_delete<U>&)  // NOLINT: implicit on purpose
      : destroy([](T* record) {
          static_assert(sizeof(T) > 0, "the record's type must be complete where it is handed over");
          delete record;
        }) {}

  void operator()(T* record) const { destroy(record); }
};

// An owning pointer to a record of a higher layer. A std::unique_ptr<T>
// converts to it, so `owned = std::make_unique<T>()` works where T is known.
template <class T>
using Owned = std::unique_ptr<T, LayerDeleter<T>>;

// A value of a higher layer's type held by the context. It is made on first
// use, by the code that uses it and therefore knows its type, and destroyed
// with the context or by Reset(). Access it as `slot->member`, or `*slot` for the value itself.
template <class T>
class LayerSlot {
 public:
  LayerSlot() = default;
  LayerSlot(const LayerSlot&) = delete;
  LayerSlot& operator=(const LayerSlot&) = delete;

  T* operator->() const { return &Get(); }
  T& operator*() const { return Get(); }
  // The held lists read like the lists themselves: slot[i], for (x : slot).
  template <class Index>
  decltype(auto) operator[](Index i) const {
    return Get()[i];
  }
  auto begin() const { return Get().begin(); }
  auto end() const { return Get().end(); }
  T& Get() const {
    if (!value_) value_ = std::make_unique<T>();
    return *value_;
  }
  // Destroys the value; the next use makes a fresh one.
  void Reset() { value_.reset(); }

 private:
  mutable Owned<T> value_;
};

}  // namespace qrx
