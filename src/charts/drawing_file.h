#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/outcome.h"
#include "charts/drawing.h"

namespace charts {

// A stock's drawings file: JSON in UTF-8,
//   {"version": 1, "drawings": [{"id": "5f0c…", "tool": "trend", "anchors":
//     [{"time": "2025-04-30", "price": 12.5}, {"time": "2025-05-06 10:30", "price": 13}],
//     "colour": "#ffffff", "width": 1}, {"tool": "note", …, "text": "突破"}]}
// Members this program does not know, and records it cannot use (a tool of a later version),
// are kept and written back as they were.
constexpr int kDrawingFileVersion = 1;

// A drawings file larger than this is not one of ours.
constexpr std::size_t kDrawingFileLimit = 4 * 1024 * 1024;

struct DrawingFile {
  int version = kDrawingFileVersion;
  Drawings drawings;
  std::vector<std::string> otherRecords;  // the records that are no drawing of ours, as JSON
  std::string otherFields;                // unknown members of the file's object, as JSON
};

// The file's text (ends with a line end).
std::string drawingFileText(const DrawingFile& file);

// The file read from its text; the reason when it is no drawings file (not JSON, not an object,
// no whole version number ≥ 1, no drawings array).
base::Result<DrawingFile> readDrawingFileText(std::string_view text);

// Where a stock's drawings are kept: the folder "drawings" of the settings folder.
constexpr std::string_view kDrawingsFolderName = "drawings";

// The file name of the drawings of a quote file: its stock code's when the name starts with one
// (the digits before the first ".": "600000.json" for 600000.txt and 600000.day.txt), else its
// own name's ("SH600000.txt.json"). The window and the export command name it alike, with or
// without a code table.
std::string drawingFileName(const std::string& quoteFileName);

// `settingsDir`/drawings/<drawingFileName>.
std::string drawingFilePath(const std::string& settingsDir, const std::string& quoteFileName);

// Reads `path` and nothing else: its drawings (none when it is missing), or why it cannot be read
// or is no drawings file.
base::Result<DrawingFile> readDrawingFile(const std::string& path);

// A drawings file as loaded for a window or an export.
struct DrawingFileLoad {
  DrawingFile file;                         // what it holds (nothing when missing or set aside)
  bool writable = true;                     // false: this run must not write the path
  std::string problem;                      // what to tell the user, once; empty when all went well
  std::optional<std::string> setAsidePath;  // where an unreadable file was moved
};

// Loads `path`. A missing file holds no drawings. A file that cannot be read or is no drawings
// file is moved aside to "<path>.bad" (or "<path>.N.bad" when that is taken) so that it is never
// written over unread; when even that fails the path is not writable for the run. A file of a
// later version is shown but not written.
DrawingFileLoad loadDrawingFile(const std::string& path);

}  // namespace charts
