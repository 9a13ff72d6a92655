/*
 * Converts a stock's drawings to and from JSON text and loads them from disk without losing
 * content it can't use. Reading sorts each record into usable drawings or raw kept records, and
 * writing puts the usable ones first and the kept ones after them. Parsing is asked not to throw,
 * so bad text shows up as a discarded value that the callers test for. Loading adds the handling
 * of failures and later versions to plain reading, and whoever saves must obey the writable flag
 * it returns.
 */
#include "charts/drawing_file.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <system_error>
#include <utility>

#include "base/date.h"
#include "base/file_reading.h"
#include "quotes/code_table.h"

namespace charts {

namespace {

using Json = nlohmann::ordered_json;

// A negative indent gives a single line. Invalid UTF-8 is replaced on output, where the default
// handler would throw.
std::string jsonText(const Json& json, int indent = -1) {
  return json.dump(indent, ' ', false, Json::error_handler_t::replace);
}

std::string colourText(Rgb colour) {
  // Room for "#", six digits and the closing zero.
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", colour.red, colour.green, colour.blue);
  return text;
}

std::optional<Rgb> colourOfText(const std::string& text) {
  if (text.size() != 7 || text[0] != '#') return std::nullopt;
  unsigned value = 0;
  for (std::size_t i = 1; i < text.size(); ++i) {
    const char c = text[i];
    unsigned digit = 0;
    if (c >= '0' && c <= '9') {
      digit = static_cast<unsigned>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      digit = static_cast<unsigned>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      digit = static_cast<unsigned>(c - 'A' + 10);
    } else {
      return std::nullopt;
    }
    value = value * 16 + digit;
  }
  // The casts keep the low byte: "#ff8000" is 0xff8000, whose shifts by 16, 8 and 0 give 255, 128
  // and 0.
  return Rgb{static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 8),
             static_cast<std::uint8_t>(value)};
}

// Applied to widths read from a file, in pixels.
constexpr int kWidestLine = 20;

Json recordOf(const Drawing& drawing) {
  Json record = Json::object();
  record["id"] = drawing.id;
  record["tool"] = std::string(drawingToolWord(drawing.tool));
  Json anchors = Json::array();
  for (const DrawingAnchor& anchor : drawing.anchors)
    anchors.push_back(Json{{"time", base::formatDate(anchor.time)}, {"price", anchor.price}});
  record["anchors"] = std::move(anchors);
  record["colour"] = colourText(drawing.colour);
  record["width"] = drawing.width;
  // A note carries its text even when empty; other tools get the member when they have some.
  if (drawing.tool == DrawingTool::Note || !drawing.text.empty()) record["text"] = drawing.text;
  if (!drawing.otherFields.empty()) {
    // Kept members are added last and skip keys already set, so an old value can't replace a
    // current one. Text that doesn't parse is no object and adds nothing.
    const Json other = Json::parse(drawing.otherFields, nullptr, false);
    if (other.is_object())
      for (const auto& [key, value] : other.items())
        if (!record.contains(key)) record[key] = value;
  }
  return record;
}

// A record of ours, or none (it is kept as it is).
std::optional<Drawing> drawingOf(const Json& record) {
  if (!record.is_object()) return std::nullopt;
  Drawing drawing;
  const auto tool = record.find("tool");
  if (tool == record.end() || !tool->is_string()) return std::nullopt;
  // A word from a later version isn't an error: the empty result makes the reader keep the whole
  // record as raw JSON.
  const std::optional<DrawingTool> known = drawingToolOfWord(tool->get<std::string>());
  if (!known) return std::nullopt;
  drawing.tool = *known;
  const auto anchors = record.find("anchors");
  // The count must match exactly, as code using the tool relies on it: a channel with two anchors
  // is kept raw and not drawn.
  if (anchors == record.end() || !anchors->is_array() ||
      anchors->size() != anchorCount(drawing.tool))
    return std::nullopt;
  for (const Json& anchor : *anchors) {
    // Both keys are checked first because indexing a const JSON object requires the key to exist.
    if (!anchor.is_object() || !anchor.contains("time") || !anchor.contains("price"))
      return std::nullopt;
    const Json& time = anchor["time"];
    const Json& price = anchor["price"];
    if (!time.is_string() || !price.is_number()) return std::nullopt;
    const std::optional<double> serial = base::readDate(time.get<std::string>());
    const double value = price.get<double>();
    // One unreadable date or price rejects the record as a whole, so no drawing comes out with
    // part of its anchors.
    if (!serial || !std::isfinite(value)) return std::nullopt;
    drawing.anchors.push_back({*serial, value});
  }
  if (const auto id = record.find("id");
      id != record.end() && id->is_string() && !id->get<std::string>().empty()) {
    drawing.id = id->get<std::string>();
  } else {
    // A missing, empty or non-string id doesn't cost the drawing: it gets a fresh one, since edits
    // find it by id.
    drawing.id = newDrawingId();
  }
  if (const auto colour = record.find("colour"); colour != record.end() && colour->is_string())
    drawing.colour = colourOfText(colour->get<std::string>()).value_or(kDefaultDrawingColour);
  // A width of 50 becomes 20 and 0 becomes 1; 1.5 is no integer and leaves the default.
  if (const auto width = record.find("width"); width != record.end() && width->is_number_integer())
    drawing.width = std::clamp(width->get<int>(), 1, kWidestLine);
  if (const auto text = record.find("text"); text != record.end() && text->is_string())
    drawing.text = text->get<std::string>();
  // Collects what recordOf doesn't write itself. A member added to recordOf belongs in this key
  // list too.
  Json other = Json::object();
  for (const auto& [key, value] : record.items())
    if (key != "id" && key != "tool" && key != "anchors" && key != "colour" && key != "width" &&
        key != "text")
      other[key] = value;
  if (!other.empty()) drawing.otherFields = jsonText(other);
  return drawing;
}

// Fallback words for when the reader gives no reason of its own.
std::string fileStatusText(base::FileStatus status) {
  switch (status) {
    case base::FileStatus::NotRegular:
      return "不是普通文件";
    case base::FileStatus::TooLarge:
      return "文件太大";
    default:
      return "读取失败";
  }
}

}  // namespace

std::string drawingFileText(const DrawingFile& file) {
  Json json = Json::object();
  json["version"] = file.version;
  Json records = Json::array();
  for (const Drawing& drawing : file.drawings) records.push_back(recordOf(drawing));
  for (const std::string& other : file.otherRecords) {
    // Kept records are parsed again so that they go in as objects, not as quoted strings.
    Json record = Json::parse(other, nullptr, false);
    if (!record.is_discarded()) records.push_back(std::move(record));
  }
  json["drawings"] = std::move(records);
  // As in recordOf, the members written above win over kept ones of the same name.
  if (!file.otherFields.empty()) {
    const Json other = Json::parse(file.otherFields, nullptr, false);
    if (other.is_object())
      for (const auto& [key, value] : other.items())
        if (!json.contains(key)) json[key] = value;
  }
  return jsonText(json, 1) + '\n';
}

base::Result<DrawingFile> readDrawingFileText(std::string_view text) {
  using Read = base::Result<DrawingFile>;
  const Json json = Json::parse(text.begin(), text.end(), nullptr, false);
  if (json.is_discarded()) return Read::failure("不是 JSON");
  if (!json.is_object()) return Read::failure("不是画线文件");
  const auto version = json.find("version");
  // The range is tested as long long, so the later conversion to int can't overflow.
  if (version == json.end() || !version->is_number_integer() || version->get<long long>() < 1 ||
      version->get<long long>() > 1000000)
    return Read::failure("没有格式版本");
  const auto records = json.find("drawings");
  if (records == json.end() || !records->is_array()) return Read::failure("没有画线列表");
  DrawingFile file;
  file.version = version->get<int>();
  for (const Json& record : *records) {
    if (std::optional<Drawing> drawing = drawingOf(record)) {
      // Edits find drawings by id: a copied record gets an id of its own.
      if (findDrawing(file.drawings, drawing->id)) drawing->id = newDrawingId();
      file.drawings.push_back(std::move(*drawing));
    } else {
      // Kept as text for the next save; its place among the drawings is not remembered.
      file.otherRecords.push_back(jsonText(record));
    }
  }
  Json other = Json::object();
  for (const auto& [key, value] : json.items())
    if (key != "version" && key != "drawings") other[key] = value;
  if (!other.empty()) file.otherFields = jsonText(other);
  return Read::success(std::move(file));
}

std::string drawingFileName(const std::string& quoteFileName) {
  const std::string_view code = quotes::codeOfFileName(quoteFileName);
  // The empty test is needed because all_of is true for an empty range, which would give the bare
  // name ".json".
  const bool digits = !code.empty() && std::all_of(code.begin(), code.end(),
                                                   [](char c) { return c >= '0' && c <= '9'; });
  return (digits ? std::string(code) : quoteFileName) + ".json";
}

std::string drawingFilePath(const std::string& settingsDir, const std::string& quoteFileName) {
  return (std::filesystem::path(settingsDir) / kDrawingsFolderName / drawingFileName(quoteFileName))
      .string();
}

base::Result<DrawingFile> readDrawingFile(const std::string& path) {
  using Read = base::Result<DrawingFile>;
  const base::FileRead read = base::readRegularFile(path, kDrawingFileLimit);
  // A missing file is a success with no drawings, so loading doesn't try to move it aside.
  if (read.status() == base::FileStatus::Missing) return Read::success({});
  if (!read.ok())
    return Read::failure(read.reason().empty() ? fileStatusText(read.status()) : read.reason());
  return readDrawingFileText(read.value());
}

DrawingFileLoad loadDrawingFile(const std::string& path) {
  DrawingFileLoad load;
  base::Result<DrawingFile> read = readDrawingFile(path);
  if (read.ok()) {
    load.file = std::move(read).value();
    // The drawings stay loaded for display, but saving would stamp or shape the file by rules of
    // an older program.
    if (load.file.version > kDrawingFileVersion) {
      load.writable = false;
      load.problem = "画线文件 " + path + " 的格式版本 " + std::to_string(load.file.version) +
                     " 比本程序的新，本次只显示、不保存其中的画线。";
    }
    return load;
  }
  std::error_code error;
  // Tries "path.bad", then "path.1.bad" up to "path.999.bad".
  for (int n = 0; n < 1000; ++n) {
    const std::string aside = n == 0 ? path + ".bad" : path + "." + std::to_string(n) + ".bad";
    // A name counts as free when nothing at all stands there, a dangling link included, because a
    // rename may replace an existing file. A status that can't be read also passes the name over.
    if (std::filesystem::symlink_status(aside, error).type() !=
        std::filesystem::file_type::not_found)
      continue;
    std::filesystem::rename(path, aside, error);
    // A failed rename ends the search and leads to the unwritable result below.
    if (error) break;
    // The path is now free, so writable stays true and the file starts out empty.
    load.setAsidePath = aside;
    load.problem = "画线文件 " + path + " 无法读取（" + read.reason() + "），已改名为 " + aside +
                   "，画线从空白开始。";
    return load;
  }
  // The unread file still stands at its path, and a save would destroy it.
  load.writable = false;
  load.problem = "画线文件 " + path + " 无法读取（" + read.reason() +
                 "），也无法改名保留，本次不保存这只股票的画线。";
  return load;
}

}  // namespace charts
