#include "base/large_block_allocator.h"

#include <sys/mman.h>

#include <array>

namespace base {
namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;
constexpr std::size_t kLargeBlock = std::size_t{1} << 20;

// Blocks from this size on are kept for reuse when freed (see the header).
constexpr std::size_t kKeptBlock = std::size_t{8} << 10;
// At most this many blocks of at most this many bytes in all are kept, per thread.
constexpr std::size_t kKeptBlocks = 64;
constexpr std::size_t kKeptBytes = std::size_t{12} << 20;

// AddressSanitizer must see every block freed, to catch a use after free.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kKeepBlocks = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kKeepBlocks = false;
#else
constexpr bool kKeepBlocks = true;
#endif
#else
constexpr bool kKeepBlocks = true;
#endif

constexpr std::size_t roundedToHugePages(std::size_t bytes) {
  return (bytes + kHugePage - 1) / kHugePage * kHugePage;
}

constexpr std::size_t kPage = std::size_t{4} << 10;

// The size actually allocated for a request of `bytes` (at least kKeptBlock): whole 4 KiB
// pages below kLargeBlock, whole huge pages from there on. Requests of one size class share
// blocks.
constexpr std::size_t sizeClass(std::size_t bytes) {
  if (bytes >= kLargeBlock) return roundedToHugePages(bytes);
  return (bytes + kPage - 1) / kPage * kPage;
}

static_assert(sizeClass(kKeptBlock) == kKeptBlock &&
              sizeClass(kKeptBlock + 1) == kKeptBlock + kPage);
static_assert(sizeClass(kLargeBlock - 1) == kLargeBlock && sizeClass(kLargeBlock) == kHugePage);

void* allocateNew(std::size_t size) {
  if (size < kHugePage) {
    if (void* block = std::malloc(size)) return block;
    throw std::bad_alloc();
  }
  void* block = std::aligned_alloc(kHugePage, size);
  if (!block) throw std::bad_alloc();
  ::madvise(block, size, MADV_HUGEPAGE);  // a hint: without huge pages it is ordinary memory
  return block;
}

// The freed blocks one thread keeps for reuse; freed with the thread.
class KeptBlocks {
 public:
  KeptBlocks() = default;
  KeptBlocks(const KeptBlocks&) = delete;
  KeptBlocks& operator=(const KeptBlocks&) = delete;
  ~KeptBlocks();

  void* take(std::size_t size) {
    for (std::size_t k = 0; k < m_count; ++k) {
      if (m_blocks[k].size == size) {
        void* const block = m_blocks[k].block;
        m_blocks[k] = m_blocks[--m_count];
        m_bytes -= size;
        return block;
      }
    }
    return nullptr;
  }

  bool keep(void* block, std::size_t size) {
    if (m_count == kKeptBlocks || m_bytes + size > kKeptBytes) return false;
    m_blocks[m_count++] = {block, size};
    m_bytes += size;
    return true;
  }

 private:
  struct Block {
    void* block;
    std::size_t size;
  };
  std::array<Block, kKeptBlocks> m_blocks{};
  std::size_t m_count = 0;
  std::size_t m_bytes = 0;
};

thread_local KeptBlocks t_kept;
// Set once the thread's blocks are gone: a table freed later (one of static lifetime, at exit)
// goes straight back to the heap. Trivially destructible, so it outlives t_kept.
thread_local bool t_keptGone = false;

KeptBlocks::~KeptBlocks() {
  t_keptGone = true;
  for (std::size_t k = 0; k < m_count; ++k) std::free(m_blocks[k].block);
}

}  // namespace

void* allocateLargeBlock(std::size_t bytes) {
  if (bytes < kKeptBlock) {
    if (void* block = std::malloc(bytes == 0 ? 1 : bytes)) return block;
    throw std::bad_alloc();
  }
  const std::size_t size = sizeClass(bytes);
  if (kKeepBlocks && !t_keptGone) {
    if (void* block = t_kept.take(size)) return block;
  }
  return allocateNew(size);
}

void freeLargeBlock(void* block, std::size_t bytes) noexcept {
  if (block == nullptr) return;
  if (bytes >= kKeptBlock && kKeepBlocks && !t_keptGone && t_kept.keep(block, sizeClass(bytes))) {
    return;
  }
  std::free(block);
}

}  // namespace base
