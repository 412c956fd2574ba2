// EkObject, the common polymorphic base, and the small ownership types.
#pragma once

#include <atomic>
#include <cstdint>

class EkObject {
 public:
  virtual ~EkObject() = default;
};

// {mode, object}: mode 2 means owned; any other mode only borrows.
struct EkOwnedPointer {
  enum : int32_t { Borrowed = 1, Owned = 2 };
  int32_t mode = 0;
  EkObject* object = nullptr;

  void Reset() {
    if (mode == Owned && object != nullptr) delete object;
    mode = 0;
  }
};

// {object, owns}: deletes the object on Reset when it owns it.
struct EkOwnedObjectHolder {
  EkObject* object = nullptr;
  bool owns = false;

  void Reset() {
    if (owns && object != nullptr) {
      delete object;
      object = nullptr;
    }
  }
};

// A handle to a shared block whose first member is its atomic reference count.
// Block must have `std::atomic<int32_t> refs` and be deletable.
template <class Block>
class EkRefHandle {
 public:
  EkRefHandle() = default;
  explicit EkRefHandle(Block* block) : block_(block) {}
  EkRefHandle(const EkRefHandle& other) : block_(other.Copy()) {}
  EkRefHandle& operator=(const EkRefHandle& other) {
    if (block_ != other.block_) {
      Block* b = other.Copy();
      Release();
      block_ = b;
    }
    return *this;
  }
  ~EkRefHandle() { Release(); }

  Block* Copy() const {
    if (block_ != nullptr) block_->refs.fetch_add(1, std::memory_order_relaxed);
    return block_;
  }
  void Release() {
    if (block_ != nullptr && block_->refs.fetch_sub(1, std::memory_order_acq_rel) - 1 < 1) delete block_;
    block_ = nullptr;
  }
  Block* Get() const { return block_; }
  Block* operator->() const { return block_; }

 private:
  Block* block_ = nullptr;
};
