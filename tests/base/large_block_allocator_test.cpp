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

// Tables made, freed and made again: a quote file's of 60000 rows (six columns of just under a
// megabyte) and the window's of the longest view (13 columns of 988 rows). Each column is
// cleared cell by cell as it is made; the heap gives such blocks back to the kernel when they
// are freed, so without blocks kept every new table would fault its pages in again.
TEST(LargeBlockAllocator, ATableMadeAgainAfterOneIsFreedFindsItsPagesThere) {
  if (kSanitized) GTEST_SKIP() << "freed blocks are not kept under AddressSanitizer";
  struct Case {
    std::size_t columns, rows;
  };
  for (const Case c : {Case{6, 60000}, Case{13, 988}}) {
    SCOPED_TRACE(c.rows);
    { const NumberTable first(c.columns, c.rows); }
    const long before = minorFaults();
    const NumberTable second(c.columns, c.rows);
    const long faults = minorFaults() - before;
    // Faulting every page in would take columns * rows * 16 / 4096 faults.
    EXPECT_LT(faults, static_cast<long>(c.columns * c.rows * 16 / 4096 / 8))
        << "page faults while making the second table";
    EXPECT_FALSE(second(c.columns - 1, c.rows - 1).has_value());
  }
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
