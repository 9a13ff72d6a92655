#include "base/large_block_allocator.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstddef>
#include <optional>

#include "base/table.h"

namespace base {
namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

long minorFaults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

// A table like a quote file's of 60000 rows: six columns of just under a megabyte, each
// cleared cell by cell as it is made (the heap gives such blocks back to the kernel when they
// are freed, so every new table would fault its pages in again).
TEST(LargeBlockAllocator, ATableMadeAgainAfterOneIsFreedFindsItsPagesThere) {
  if (kSanitized) GTEST_SKIP() << "freed blocks are not kept under AddressSanitizer";
  constexpr std::size_t kRows = 60000;
  { const NumberTable first(6, kRows); }
  const long before = minorFaults();
  const NumberTable second(6, kRows);
  const long faults = minorFaults() - before;
  // Faulting every page in would take 6 * 60000 * 16 / 4096, about 1400.
  EXPECT_LT(faults, 100) << "page faults while making the second table";
  EXPECT_FALSE(second(5, kRows - 1).has_value());
}

TEST(LargeBlockAllocator, BlocksOfEverySizeHoldTheirBytes) {
  // Sizes around the classes: below the kept size, powers of two, huge pages.
  for (const std::size_t bytes :
       {std::size_t{1}, std::size_t{65535}, std::size_t{65536}, std::size_t{65537},
        std::size_t{1} << 19, (std::size_t{1} << 20) - 1, std::size_t{1} << 20,
        (std::size_t{2} << 20) + 1, std::size_t{7} << 20}) {
    SCOPED_TRACE(bytes);
    auto* const first = static_cast<unsigned char*>(allocateLargeBlock(bytes));
    auto* const second = static_cast<unsigned char*>(allocateLargeBlock(bytes));
    ASSERT_NE(first, second);
    first[0] = 1;
    first[bytes - 1] = 2;
    second[0] = 3;
    second[bytes - 1] = 4;
    EXPECT_EQ(first[bytes - 1], 2);
    EXPECT_EQ(second[0], bytes == 1 ? 4 : 3);
    freeLargeBlock(first, bytes);
    auto* const third = static_cast<unsigned char*>(allocateLargeBlock(bytes));
    third[bytes - 1] = 5;
    EXPECT_EQ(second[bytes - 1], 4);
    freeLargeBlock(second, bytes);
    freeLargeBlock(third, bytes);
  }
}

}  // namespace
}  // namespace base
