// The drawings file reader on arbitrary bytes: what it reads writes back to a text that reads
// as the same drawings, the same other records and members, and writes back unchanged again.

#include <cstdint>
#include <string>

#include "base/outcome.h"
#include "charts/drawing_file.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const base::Result<charts::DrawingFile> read =
      charts::readDrawingFileText(fuzz::asText(data, size));
  if (!read.ok()) return 0;
  const std::string text = charts::drawingFileText(read.value());
  const base::Result<charts::DrawingFile> again = charts::readDrawingFileText(text);
  FUZZ_CHECK(again.ok());
  FUZZ_CHECK(again.value().version == read.value().version);
  FUZZ_CHECK(again.value().drawings.size() == read.value().drawings.size());
  FUZZ_CHECK(again.value().otherRecords.size() == read.value().otherRecords.size());
  for (std::size_t i = 0; i < again.value().drawings.size(); ++i) {
    FUZZ_CHECK(again.value().drawings[i].id == read.value().drawings[i].id);
    FUZZ_CHECK(again.value().drawings[i].tool == read.value().drawings[i].tool);
    FUZZ_CHECK(again.value().drawings[i].anchors.size() == read.value().drawings[i].anchors.size());
  }
  FUZZ_CHECK(charts::drawingFileText(again.value()) == text);
  return 0;
}
