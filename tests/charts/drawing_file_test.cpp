/*
 * Checks how drawings are kept as JSON: the text itself, the file's name and loading from disk.
 * The text tests write and read back, and expect content the reader does not understand to survive
 * the trip. The loading tests separate three outcomes. A missing file gives an empty, writable
 * result; an unreadable one is moved aside first, which makes its path free to write; one of a
 * newer version is shown but must not be written.
 */
#include "charts/drawing_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "charts/drawing_test_support.h"
#include "support/temp_dir.h"

namespace charts {
namespace {

using testing::day;
using testing::drawingOf;

// A folder of the system's temporary directory, removed with what is in it.
class TemporaryFolder {
 public:
  // Gives a path and leaves creating the file to the test; the missing-file case relies on that.
  std::string file(const std::string& name) const { return m_dir.path(name); }

 private:
  testing_support::TempDir m_dir;
};

void write(const std::string& path, const std::string& bytes) {
  // The temporary stream closes at the end of the statement, so the bytes are in the file before
  // the test loads it. Binary mode keeps line ends as given, and an existing file is replaced.
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened reads as an empty string.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Three drawings that each strain the format differently: one with its own colour and width, one
// with times inside a day, and one whose text needs escaping.
DrawingFile sample() {
  DrawingFile file;
  Drawing line =
      drawingOf(DrawingTool::Channel,
                {{day(2025, 1, 6), 12.25}, {day(2025, 2, 3), 13}, {day(2025, 1, 8), 11}});
  line.colour = {255, 128, 0};
  line.width = 3;
  // Minutes of the day as a fraction: 575 / 1440 is 09:35 and 600 / 1440 is 10:00.
  Drawing minute = drawingOf(DrawingTool::Ray, {{day(2025, 1, 6) + 575.0 / 1440, 9.5},
                                                {day(2025, 1, 6) + 600.0 / 1440, 9.75}});
  file.drawings = {line, minute,
                   drawingOf(DrawingTool::Note, {{day(2025, 1, 7), 10}}, "放量\"突破\"")};
  return file;
}

TEST(DrawingFileText, DrawingsComeBackAsTheyWereWritten) {
  const DrawingFile file = sample();
  const base::Result<DrawingFile> read = readDrawingFileText(drawingFileText(file));
  ASSERT_TRUE(read.ok()) << read.reason();
  EXPECT_EQ(read.value().version, kDrawingFileVersion);
  ASSERT_EQ(read.value().drawings.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    const Drawing& back = read.value().drawings[i];
    const Drawing& written = file.drawings[i];
    EXPECT_EQ(back.id, written.id);
    EXPECT_EQ(back.tool, written.tool);
    EXPECT_EQ(back.colour, written.colour);
    EXPECT_EQ(back.width, written.width);
    EXPECT_EQ(back.text, written.text);
    ASSERT_EQ(back.anchors.size(), written.anchors.size());
    for (std::size_t a = 0; a < back.anchors.size(); ++a) {
      // The time passes through a written date and back, and 575 / 1440 has no exact binary form,
      // so it gets a tolerance of 1e-9 days, about 0.09 ms. The price must come back exactly.
      EXPECT_NEAR(back.anchors[a].time, written.anchors[a].time, 1e-9);
      EXPECT_EQ(back.anchors[a].price, written.anchors[a].price);
    }
  }
}

TEST(DrawingFileText, UnknownMembersAndRecordsAreWrittenBack) {
  // Unknown content at three levels: a member of the file (owner), a member of a drawing (locked)
  // and a whole record whose tool is unknown (fibonacci).
  const std::string text = R"({"version": 1, "owner": {"name": "张"},
    "drawings": [
      {"id": "a1", "tool": "horizontal", "anchors": [{"time": "2025-01-06", "price": 12}],
       "colour": "#00ff00", "width": 2, "locked": true},
      {"id": "b2", "tool": "fibonacci", "anchors": [], "levels": [0.382, 0.618]}
    ]})";
  const base::Result<DrawingFile> read = readDrawingFileText(text);
  ASSERT_TRUE(read.ok()) << read.reason();
  // The record with the unknown tool does not count as a drawing; it is carried along in
  // otherRecords.
  ASSERT_EQ(read.value().drawings.size(), 1u);
  EXPECT_EQ(read.value().drawings[0].colour, (Rgb{0, 255, 0}));
  DrawingFile changed = read.value();
  // An edit in between shows that saving a changed drawing does not lose the unknown content
  // around it.
  changed.drawings[0].anchors[0].price = 13;
  const base::Result<DrawingFile> again = readDrawingFileText(drawingFileText(changed));
  ASSERT_TRUE(again.ok());
  // Kept as compact JSON, so the spaces of the source text are gone.
  EXPECT_EQ(again.value().otherFields, R"({"owner":{"name":"张"}})");
  EXPECT_EQ(again.value().otherRecords,
            std::vector<std::string>{
                R"({"id":"b2","tool":"fibonacci","anchors":[],"levels":[0.382,0.618]})"});
  ASSERT_EQ(again.value().drawings.size(), 1u);
  EXPECT_EQ(again.value().drawings[0].otherFields, R"({"locked":true})");
  EXPECT_EQ(again.value().drawings[0].anchors[0].price, 13);
}

TEST(DrawingFileText, ACopiedRecordGetsAnIdOfItsOwnAndRecordsWithoutOneGetOne) {
  const std::string record =
      R"({"id": "same", "tool": "horizontal", "anchors": [{"time": "2025-01-06", "price": 12}]})";
  const std::string bare =
      R"({"tool": "horizontal", "anchors": [{"time": "2025-01-06", "price": 13}]})";
  // The first record keeps the id, its copy gets a new one, and the one without an id gets one
  // that differs from both. Ids must be unique for later changes to find the right drawing.
  const base::Result<DrawingFile> read = readDrawingFileText(
      R"({"version": 1, "drawings": [)" + record + "," + record + "," + bare + "]}");
  ASSERT_TRUE(read.ok()) << read.reason();
  ASSERT_EQ(read.value().drawings.size(), 3u);
  EXPECT_EQ(read.value().drawings[0].id, "same");
  EXPECT_NE(read.value().drawings[1].id, "same");
  EXPECT_FALSE(read.value().drawings[2].id.empty());
  EXPECT_NE(read.value().drawings[1].id, read.value().drawings[2].id);
}

TEST(DrawingFileText, WhatIsNoDrawingsFileIsRefused) {
  const std::string whole = drawingFileText(sample());
  const struct {
    const char* what;
    // A std::string because the binary case contains NUL bytes, where a plain C string would end;
    // its length of 16 is passed for the same reason.
    std::string text;
  } cases[] = {
      {"truncated", whole.substr(0, whole.size() / 2)},
      {"binary", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)},
      {"invalid UTF-8 in a string", "{\"version\":1,\"drawings\":[],\"x\":\"\xff\xfe\"}"},
      {"an array", "[1, 2]"},
      {"no version", R"({"drawings": []})"},
      {"a version in words", R"({"version": "one", "drawings": []})"},
      {"no drawings", R"({"version": 1})"},
      {"empty", ""},
  };
  for (const auto& c : cases) EXPECT_FALSE(readDrawingFileText(c.text).ok()) << c.what;
}

TEST(DrawingFileNames, ByStockCodeOrElseByTheFilesName) {
  // Six digits before the first dot name the file, so "600000.txt" and "600000.day.txt" share
  // their drawings. Other names keep their extension and get .json added.
  const struct {
    const char* file;
    const char* name;
  } cases[] = {
      {"600000.txt", "600000.json"}, {"600000.day.txt", "600000.json"},
      {"999999.txt", "999999.json"}, {"SH600000.txt", "SH600000.txt.json"},
      {"上证.txt", "上证.txt.json"}, {".txt", ".txt.json"},
  };
  for (const auto& c : cases) EXPECT_EQ(drawingFileName(c.file), c.name) << c.file;
  EXPECT_EQ(drawingFilePath("/home/u/.config/quorvel", "a.txt"),
            "/home/u/.config/quorvel/drawings/a.txt.json");
}

TEST(DrawingFileLoading, AnUnreadableFileIsSetAsideOnceAndNeverWrittenOver) {
  const TemporaryFolder folder;
  const std::string path = folder.file("600000.json");
  write(path, "{\"version\": 1, \"drawings\": [");
  // The first choice of name is taken, which forces the numbered one.
  write(path + ".bad", "an older bad file");
  const DrawingFileLoad load = loadDrawingFile(path);
  EXPECT_TRUE(load.writable);
  EXPECT_TRUE(load.file.drawings.empty());
  ASSERT_TRUE(load.setAsidePath);
  EXPECT_EQ(*load.setAsidePath, path + ".1.bad");
  EXPECT_EQ(contents(path + ".1.bad"), "{\"version\": 1, \"drawings\": [");
  EXPECT_EQ(contents(path + ".bad"), "an older bad file");
  // The file was moved, not copied. Its path is free, so a later save cannot destroy the old
  // bytes.
  EXPECT_FALSE(std::filesystem::exists(path));
  // The message has to say where the file went, so that the user can find it.
  EXPECT_NE(load.problem.find(path + ".1.bad"), std::string::npos) << load.problem;

  // The next load finds no file: nothing to tell.
  const DrawingFileLoad next = loadDrawingFile(path);
  EXPECT_TRUE(next.problem.empty());
  EXPECT_TRUE(next.writable);
}

TEST(DrawingFileLoading, AFolderInItsPlaceOrANewerVersionIsNotWritten) {
  const TemporaryFolder folder;
  const std::string newer = folder.file("newer.json");
  write(newer, R"({"version": 2, "drawings": [{"id": "x", "tool": "horizontal",
                   "anchors": [{"time": "2025-01-06", "price": 12}]}]})");
  // The drawings are read as far as they are understood, but the file stays where it is and is not
  // writable, since saving could lose what the newer version added.
  const DrawingFileLoad shown = loadDrawingFile(newer);
  EXPECT_FALSE(shown.writable);
  EXPECT_EQ(shown.file.drawings.size(), 1u);
  EXPECT_FALSE(shown.problem.empty());
  EXPECT_TRUE(std::filesystem::exists(newer));

  const DrawingFileLoad missing = loadDrawingFile(folder.file("none.json"));
  EXPECT_TRUE(missing.writable);
  EXPECT_TRUE(missing.problem.empty());
  EXPECT_TRUE(missing.file.drawings.empty());

  // A directory cannot be read, and moving it aside works like a file's.
  const std::string directory = folder.file("dir.json");
  std::filesystem::create_directory(directory);
  const DrawingFileLoad aside = loadDrawingFile(directory);
  // No earlier .bad exists here, so the plain suffix is used.
  EXPECT_TRUE(aside.setAsidePath);
  EXPECT_TRUE(std::filesystem::is_directory(directory + ".bad"));
}

}  // namespace
}  // namespace charts
