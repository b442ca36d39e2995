#include "platform/assets/ObjArray.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <utility>
#include <vector>

namespace quarvel::obj_storage {

namespace {

// From this size on, storage is mapped.
constexpr std::size_t kMappedBytes = std::size_t{1} << 20;

bool Mapped(std::size_t capacity) { return capacity >= kMappedBytes; }

std::size_t PageSize() {
  static const std::size_t size = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  return size;
}

// Mappings given back by arrays, kept for the next ones: writing into memory the process
// already has costs no page faults and no zeroing. Bounded; ReleaseObjMemory empties it.
struct Retained {
  std::mutex mutex;
  std::vector<std::pair<void*, std::size_t>> mappings;
  std::size_t bytes = 0;
};
constexpr std::size_t kRetainedBytes = std::size_t{1} << 29;

Retained& Kept() {
  static Retained* retained = new Retained();  // outlives every array, even at exit
  return *retained;
}

// The smallest kept mapping of at least `capacity` bytes, or none.
std::pair<void*, std::size_t> TakeKept(std::size_t capacity) {
  Retained& kept = Kept();
  std::lock_guard lock(kept.mutex);
  std::size_t best = kept.mappings.size();
  for (std::size_t i = 0; i < kept.mappings.size(); ++i) {
    if (kept.mappings[i].second >= capacity &&
        (best == kept.mappings.size() || kept.mappings[i].second < kept.mappings[best].second)) {
      best = i;
    }
  }
  if (best == kept.mappings.size()) return {nullptr, 0};
  const auto taken = kept.mappings[best];
  kept.mappings.erase(kept.mappings.begin() + static_cast<std::ptrdiff_t>(best));
  kept.bytes -= taken.second;
  return taken;
}

// Keeps a mapping for a next array, or unmaps it when the kept ones are at their bound.
void GiveBack(void* storage, std::size_t capacity) {
  capacity = (capacity + PageSize() - 1) / PageSize() * PageSize();
  Retained& kept = Kept();
  {
    std::lock_guard lock(kept.mutex);
    if (kept.bytes + capacity <= kRetainedBytes) {
      kept.mappings.emplace_back(storage, capacity);
      kept.bytes += capacity;
      return;
    }
  }
  ::munmap(storage, capacity);
}

}  // namespace

void AdviseHugePages(void* storage, std::size_t bytes) {
  // The whole mapping, so that it stays one mapping (the system splits a mapping whose parts are
  // advised differently, and mremap moves only whole ones); growing it keeps the advice. Only
  // advice: where the system has no huge pages to give, pages stay small.
  (void)::madvise(storage, bytes, MADV_HUGEPAGE);
}

void Discard(void* storage, std::size_t capacity, std::size_t from, std::size_t to) {
  if (!Mapped(capacity)) return;
  const std::size_t page = PageSize();
  const std::size_t first = (from + page - 1) / page * page;
  const std::size_t last = to / page * page;
  if (last > first) (void)::madvise(static_cast<char*>(storage) + first, last - first, MADV_DONTNEED);
}

void* Grow(void* old, std::size_t oldCapacity, std::size_t used, std::size_t& capacity) {
  if (!Mapped(capacity)) {
    void* grown = std::realloc(old, capacity);
    if (grown == nullptr) throw std::bad_alloc();
    return grown;
  }
  capacity = (capacity + PageSize() - 1) / PageSize() * PageSize();
  // Kept memory serves new storage and large steps; a mapping growing a little moves instead.
  const bool step = old == nullptr || !Mapped(oldCapacity) || capacity >= 2 * oldCapacity;
  const auto [kept, keptCapacity] = step ? TakeKept(capacity) : std::pair<void*, std::size_t>{nullptr, 0};
  if (kept != nullptr) {
    if (old != nullptr) {
      std::memcpy(kept, old, used);
      Free(old, oldCapacity);
    }
    capacity = keptCapacity;
    return kept;
  }
  if (old != nullptr && Mapped(oldCapacity)) {
    void* moved = ::mremap(old, oldCapacity, capacity, MREMAP_MAYMOVE);
    if (moved == MAP_FAILED) throw std::bad_alloc();
    return moved;
  }
  void* mapped = ::mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) throw std::bad_alloc();
  AdviseHugePages(mapped, capacity);
  if (old != nullptr) {
    std::memcpy(mapped, old, used);
    std::free(old);
  }
  return mapped;
}

void Free(void* storage, std::size_t capacity) {
  if (Mapped(capacity)) {
    GiveBack(storage, capacity);
  } else {
    std::free(storage);
  }
}

}  // namespace quarvel::obj_storage

namespace quarvel {

void ReleaseObjMemory() {
  obj_storage::Retained& kept = obj_storage::Kept();
  std::vector<std::pair<void*, std::size_t>> mappings;
  {
    std::lock_guard lock(kept.mutex);
    mappings.swap(kept.mappings);
    kept.bytes = 0;
  }
  for (const auto& [storage, capacity] : mappings) ::munmap(storage, capacity);
}

}  // namespace quarvel
