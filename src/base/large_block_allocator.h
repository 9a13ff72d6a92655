#pragma once

#include <cstddef>
#include <cstdlib>
#include <new>

namespace base {

// An allocator for the big columns of a table (a quote file's 100001 rows). A block of a
// megabyte or more is aligned to 2 MiB and offered to the kernel as transparent huge pages, so
// filling a fresh table takes a handful of page faults instead of thousands. Smaller blocks
// come from the ordinary heap.
//
// A freed block of 8 KiB or more is kept by the thread that frees it (up to 64 blocks, 12 MiB
// in all, per thread; given back when the thread ends) and handed out again for that thread's
// next request of its size class: a load into a fresh table, or the window's tables built
// again, then write into memory whose pages are already there, instead of paying a page fault
// for every 4 KiB the heap gave back to the kernel. Sizes are rounded up to whole 4 KiB pages
// below 1 MiB and to whole 2 MiB pages above. Under AddressSanitizer nothing is kept, so that a
// use after free is still found.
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
