/*
 * Requests below 1 MiB go to malloc; larger ones are aligned to 2 MiB and rounded up to a multiple
 * of it, and std::free releases both kinds.
 */
#include "base/large_block_allocator.h"

#include <sys/mman.h>

namespace base {
namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;
constexpr std::size_t kLargeBlock = std::size_t{1} << 20;

constexpr std::size_t roundedToHugePages(std::size_t bytes) {
  return (bytes + kHugePage - 1) / kHugePage * kHugePage;
}

}  // namespace

void* allocateLargeBlock(std::size_t bytes) {
  if (bytes < kLargeBlock) {
    // Zero bytes asks for one, since malloc(0) may return null without being out of memory.
    if (void* block = std::malloc(bytes == 0 ? 1 : bytes)) return block;
    throw std::bad_alloc();
  }
  const std::size_t size = roundedToHugePages(bytes);
  void* block = std::aligned_alloc(kHugePage, size);
  if (!block) throw std::bad_alloc();
  ::madvise(block, size, MADV_HUGEPAGE);  // a hint: without huge pages it is ordinary memory
  return block;
}

void freeLargeBlock(void* block, std::size_t) noexcept { std::free(block); }

}  // namespace base
