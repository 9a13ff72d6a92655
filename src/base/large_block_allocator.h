#pragma once

#include <cstddef>
#include <cstdlib>
#include <new>

namespace base {

// An allocator for the big columns of a table (a quote file's 100001 rows). A block of a
// megabyte or more is aligned to 2 MiB and offered to the kernel as transparent huge pages, so
// filling a fresh table takes a handful of page faults instead of thousands. Smaller blocks
// come from the ordinary heap.
void* allocateLargeBlock(std::size_t bytes);
void freeLargeBlock(void* block, std::size_t bytes) noexcept;

template <class T>
struct LargeBlockAllocator {
  using value_type = T;

  LargeBlockAllocator() = default;
  template <class U>
  LargeBlockAllocator(const LargeBlockAllocator<U>&) noexcept {}

  T* allocate(std::size_t n) { return static_cast<T*>(allocateLargeBlock(n * sizeof(T))); }
  void deallocate(T* p, std::size_t n) noexcept { freeLargeBlock(p, n * sizeof(T)); }

  friend bool operator==(const LargeBlockAllocator&, const LargeBlockAllocator&) { return true; }
};

}  // namespace base
