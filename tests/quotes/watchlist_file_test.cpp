#include "quotes/watchlist_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace quotes {
namespace {

namespace fs = std::filesystem;
using Codes = std::vector<std::string>;

std::string bytesOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

TEST(WatchlistName, AcceptsNamesThatMakeOneFileName) {
  for (const char* good : {"自选股", "银行", "A", "my list", "科技-2027", "一二三四五六七八九十"})
    EXPECT_TRUE(isWatchlistName(good)) << good;
  const std::string tooLong(kMaxWatchlistNameCharacters + 1, 'x');
  for (const std::string& bad :
       {std::string(), std::string("a/b"), std::string("a\\b"), std::string(".hidden"),
        std::string(".."), std::string(" lead"), std::string("trail "), std::string("tab\there"),
        std::string("nul\0in", 6), std::string("\xC3\x28"), tooLong})
    EXPECT_FALSE(isWatchlistName(bad)) << bad;
  EXPECT_TRUE(isWatchlistName(std::string(kMaxWatchlistNameCharacters, 'x')));
}

TEST(WatchlistNames, DefaultFirstThenByNameOnlyListFiles) {
  const testing_support::TempDir dir;
  for (const char* name : {"银行.txt", "自选股.txt", "A.txt", "科技.txt.bad", "科技.txt.2.bad",
                           "notes.TXT", ".hidden.txt", "readme"})
    dir.touch(name);
  fs::create_directory(dir.path() / "folder.txt");
  fs::create_symlink(dir.path() / "A.txt", dir.path() / "link.txt");
  fs::create_symlink(dir.path() / "gone", dir.path() / "dangling.txt");
  EXPECT_EQ(watchlistNames(dir.path().string()), (Codes{"自选股", "A", "link", "银行"}));
  EXPECT_TRUE(watchlistNames(dir.path("missing")).empty());
}

TEST(WatchlistFile, ReadsTheCodesOfAListFile) {
  const testing_support::TempDir dir;
  const WatchlistRead read =
      readWatchlistFile(dir.file("自选股.txt", "600000\n000001\r\n600000 浦发银行\n300750"));
  ASSERT_TRUE(read.ok()) << read.reason();
  EXPECT_EQ(read.value().codes(), (Codes{"600000", "000001", "300750"}));
}

TEST(WatchlistFile, MissingFileIsAnEmptyListAndNothingToSetAside) {
  const testing_support::TempDir dir;
  const WatchlistRead read = readWatchlistFile(dir.path("自选股.txt"));
  EXPECT_EQ(read.status(), WatchlistFileStatus::Missing);
  EXPECT_TRUE(read.value().empty());
  EXPECT_FALSE(isSetAsideStatus(read.status()));
}

struct BadFile {
  const char* what;
  WatchlistFileStatus status;
};

// Each case makes the file at `path` its own way.
void makeBadFile(const testing_support::TempDir& dir, const std::string& path, const char* what) {
  const std::string name = fs::path(path).filename().string();
  const std::string kind = what;
  if (kind == "binary") {
    fs::copy_file(std::string(QUORVEL_TEST_DATA) + "/watchlist_not_text_png.txt", path);
  } else if (kind == "over 1 MB") {
    std::string big;
    while (big.size() <= kMaxWatchlistFileBytes) big += "600000\n";
    dir.file(name, big);
  } else if (kind == "a folder") {
    fs::create_directory(path);
  } else if (kind == "a FIFO") {
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  }
}

class BadWatchlistFile : public ::testing::TestWithParam<BadFile> {};

TEST_P(BadWatchlistFile, IsRefusedWithAnEmptyListAndSetAsideUnderBad) {
  const testing_support::TempDir dir;
  const std::string path = dir.path("自选股.txt");
  makeBadFile(dir, path, GetParam().what);
  const fs::file_type type = fs::symlink_status(path).type();
  const std::string before = type == fs::file_type::regular ? bytesOf(path) : std::string();

  const WatchlistRead read = readWatchlistFile(path);
  EXPECT_EQ(read.status(), GetParam().status);
  EXPECT_TRUE(read.value().empty());
  EXPECT_FALSE(read.reason().empty());
  ASSERT_TRUE(isSetAsideStatus(read.status()));

  const base::Result<std::string> aside = setAsideFile(path);
  ASSERT_TRUE(aside.ok()) << aside.reason();
  EXPECT_EQ(aside.value(), path + ".bad");
  EXPECT_FALSE(fs::exists(fs::symlink_status(path)));
  EXPECT_EQ(fs::symlink_status(aside.value()).type(), type);
  if (type == fs::file_type::regular) {
    EXPECT_EQ(bytesOf(aside.value()), before);
  }
  // The folder has no list of that name any more.
  EXPECT_TRUE(watchlistNames(dir.path().string()).empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, BadWatchlistFile,
                         ::testing::Values(BadFile{"binary", WatchlistFileStatus::NotText},
                                           BadFile{"over 1 MB", WatchlistFileStatus::TooLarge},
                                           BadFile{"a folder", WatchlistFileStatus::Unreadable},
                                           BadFile{"a FIFO", WatchlistFileStatus::Unreadable}));

TEST(WatchlistFile, TextWithTabsFormFeedsAndEndMarkIsText) {
  EXPECT_TRUE(looksLikeText("600000\t浦发\f\r\n\x1A"));
  EXPECT_FALSE(looksLikeText(std::string("600000\0", 7)));
  EXPECT_FALSE(looksLikeText("600000\x1B[0m"));
}

TEST(WatchlistFile, UnreadableFileIsRefused) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
  const testing_support::TempDir dir;
  const std::string path = dir.file("自选股.txt", "600000\n");
  fs::permissions(path, fs::perms::none);
  EXPECT_EQ(readWatchlistFile(path).status(), WatchlistFileStatus::Unreadable);
}

TEST(WatchlistFile, SettingAsideNeverReplacesAnEarlierBadFile) {
  const testing_support::TempDir dir;
  const std::string path = dir.path("自选股.txt");
  dir.file("自选股.txt.bad", "first");
  dir.file("自选股.txt.2.bad", "second");
  dir.file("自选股.txt", "third");
  const base::Result<std::string> aside = setAsideFile(path);
  ASSERT_TRUE(aside.ok()) << aside.reason();
  EXPECT_EQ(aside.value(), path + ".3.bad");
  EXPECT_EQ(bytesOf(path + ".bad"), "first");
  EXPECT_EQ(bytesOf(path + ".2.bad"), "second");
  EXPECT_EQ(bytesOf(path + ".3.bad"), "third");
}

TEST(WatchlistFile, SettingAsideAMissingFileFails) {
  const testing_support::TempDir dir;
  EXPECT_FALSE(setAsideFile(dir.path("自选股.txt")).ok());
  EXPECT_FALSE(fs::exists(dir.path("自选股.txt.bad")));
}

}  // namespace
}  // namespace quotes
