// A growable array of plain values for model data of any size. Large storage is mapped from
// the system, so that growing it moves pages instead of copying them, and capacity that was
// never written costs no memory; small storage comes from the heap. Failing to get memory throws
// std::bad_alloc, as the standard containers do. Moving and reading are for any thread; one
// array is not shared between threads that change it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace quarvel {

namespace obj_storage {
// Storage of at least `capacity` bytes (set to what it has) that keeps the first `used` bytes of
// `old` (of `oldCapacity` bytes, or none), which it gives up.
[[nodiscard]] void* Grow(void* old, std::size_t oldCapacity, std::size_t used, std::size_t& capacity);
void Free(void* storage, std::size_t capacity);
// Asks for huge pages over the mapping [storage, storage + bytes) (page-aligned, a whole mapping)
// before it is first written: a first write then costs one fault per 2 MiB instead of one per
// 4 KiB, which is most of the cost of filling fresh memory. Any thread; harmless where the system
// has none.
void AdviseHugePages(void* storage, std::size_t bytes);
// Gives the system back the whole pages of bytes [from, to) of mapped storage of `capacity`
// bytes, which then read as zero; heap storage is left as it is. For an array about to go.
void Discard(void* storage, std::size_t capacity, std::size_t from, std::size_t to);
}  // namespace obj_storage

// Large storage that arrays give up is kept, up to a bound, for the arrays of the next reading:
// memory the process has already written costs neither page faults nor zeroing. This gives it
// back to the system; call it when a run of readings ends.
void ReleaseObjMemory();

template <class T>
class ObjArray {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  using value_type = T;
  using iterator = T*;
  using const_iterator = const T*;

  ObjArray() = default;
  ObjArray(std::initializer_list<T> values) { Append(values.begin(), values.size()); }
  ObjArray(const ObjArray& other) { Append(other.data_, other.size_); }
  ObjArray(ObjArray&& other) noexcept
      : data_(std::exchange(other.data_, nullptr)),
        size_(std::exchange(other.size_, 0)),
        capacity_(std::exchange(other.capacity_, 0)),
        borrowed_(std::exchange(other.borrowed_, false)) {}
  // An empty array over `capacity` elements at `at`, which another array owns and which must
  // outlive this one: filled in place, as long as it stays within them (past them it moves to
  // storage of its own, as any array grows).
  [[nodiscard]] static ObjArray Borrow(T* at, std::size_t capacity) {
    ObjArray array;
    array.data_ = at;
    array.capacity_ = capacity;
    array.borrowed_ = true;
    return array;
  }
  // Whether it still fills what Borrow gave it.
  [[nodiscard]] bool borrowed() const { return borrowed_; }
  ObjArray& operator=(const ObjArray& other) {
    if (this != &other) {
      clear();
      Append(other.data_, other.size_);
    }
    return *this;
  }
  ObjArray& operator=(ObjArray&& other) noexcept {
    if (this != &other) {
      Release();
      data_ = std::exchange(other.data_, nullptr);
      size_ = std::exchange(other.size_, 0);
      capacity_ = std::exchange(other.capacity_, 0);
      borrowed_ = std::exchange(other.borrowed_, false);
    }
    return *this;
  }
  ~ObjArray() { Release(); }

  [[nodiscard]] std::size_t size() const { return size_; }
  [[nodiscard]] bool empty() const { return size_ == 0; }
  [[nodiscard]] std::size_t capacity() const { return capacity_; }
  [[nodiscard]] T* data() { return data_; }
  [[nodiscard]] const T* data() const { return data_; }
  [[nodiscard]] T* begin() { return data_; }
  [[nodiscard]] T* end() { return data_ + size_; }
  [[nodiscard]] const T* begin() const { return data_; }
  [[nodiscard]] const T* end() const { return data_ + size_; }
  [[nodiscard]] T& operator[](std::size_t i) { return data_[i]; }
  [[nodiscard]] const T& operator[](std::size_t i) const { return data_[i]; }
  [[nodiscard]] T& front() { return data_[0]; }
  [[nodiscard]] const T& front() const { return data_[0]; }
  [[nodiscard]] T& back() { return data_[size_ - 1]; }
  [[nodiscard]] const T& back() const { return data_[size_ - 1]; }

  [[gnu::always_inline]] void push_back(const T& value) {
    if (size_ == capacity_) [[unlikely]]
      Reserve(size_ + 1);
    data_[size_++] = value;
  }
  // `count` more elements, not yet written; their address.
  [[nodiscard, gnu::always_inline]] T* Extend(std::size_t count) {
    if (capacity_ - size_ < count) [[unlikely]]
      Reserve(size_ + count);
    T* at = data_ + size_;
    size_ += count;
    return at;
  }
  void Append(const T* values, std::size_t count) {
    if (count == 0) return;
    std::memcpy(static_cast<void*>(Extend(count)), values, count * sizeof(T));
  }
  void Append(std::size_t count, const T& value) {
    T* at = Extend(count);
    std::fill(at, at + count, value);
  }
  void resize(std::size_t count, const T& value = T{}) {
    if (count > size_) {
      Append(count - size_, value);
    } else {
      size_ = count;
    }
  }
  void assign(std::size_t count, const T& value) {
    clear();
    Append(count, value);
  }
  void clear() { size_ = 0; }
  // Room for `count` elements in all, exactly (reading grows by half each time it runs out).
  void reserve(std::size_t count) {
    if (count > capacity_) Resize(count);
  }

  friend bool operator==(const ObjArray& a, const ObjArray& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }
  friend bool operator==(const ObjArray& a, const std::vector<T>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }

 private:
  [[gnu::noinline]] void Reserve(std::size_t count) { Resize(std::max(count, capacity_ + capacity_ / 2 + 16)); }
  void Resize(std::size_t count) {
    if (count > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_alloc();
    std::size_t bytes = count * sizeof(T);
    if (borrowed_) {
      T* own = static_cast<T*>(obj_storage::Grow(nullptr, 0, 0, bytes));
      if (size_ > 0) std::memcpy(static_cast<void*>(own), data_, size_ * sizeof(T));
      data_ = own;
      borrowed_ = false;
    } else {
      data_ = static_cast<T*>(obj_storage::Grow(data_, capacity_ * sizeof(T), size_ * sizeof(T), bytes));
    }
    capacity_ = bytes / sizeof(T);
  }
  void Release() {
    if (data_ != nullptr && !borrowed_) obj_storage::Free(data_, capacity_ * sizeof(T));
    data_ = nullptr;
    size_ = 0;
    capacity_ = 0;
    borrowed_ = false;
  }

  T* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
  bool borrowed_ = false;
};

}  // namespace quarvel
