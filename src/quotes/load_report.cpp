/*
 * Turns the outcome of a load into UTF-8 text for the user, with the summary taking its wording
 * for each reason from skipReasonText.
 */
#include "quotes/load_report.h"

#include "base/text_decoding.h"

namespace quotes {

std::string reportedText(std::string_view bytes) {
  std::string text = base::decodeLine(bytes);
  std::size_t characters = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if ((byte & 0xC0) == 0x80) continue;  // continues a character
    // Tested at the first byte of character 201, so the cut never splits a character and a text of
    // exactly 200 stays whole, without "…".
    if (characters == kReportedSkipLength) {
      text.resize(i);
      text += "…";
      break;
    }
    ++characters;
  }
  return text;
}

std::string_view skipReasonText(SkipReason reason) {
  switch (reason) {
    case SkipReason::TooShort:
      return "过短(≤10字符)";
    case SkipReason::NoSecondField:
      return "无第二字段";
    case SkipReason::ShortSecondField:
      return "第二字段过短(≤5字符)";
    case SkipReason::BeyondCapacity:
      return "超出容量(100001行)";
  }
  // Reached only by a value that is no enumerator, such as a cast 4.
  return "?";
}

std::string loadSummary(const LoadReport& report) {
  std::string text = "读入 " + std::to_string(report.linesRead) + " 行，接受 " +
                     std::to_string(report.accepted) + " 行，跳过 " +
                     std::to_string(report.skipped) + " 行";
  // The index is cast to SkipReason, so the enumerators must run from 0 to kSkipReasons - 1
  // without gaps.
  for (std::size_t reason = 0; reason < kSkipReasons; ++reason) {
    if (report.byReason[reason] == 0) continue;
    text += "\n  ";
    text += skipReasonText(static_cast<SkipReason>(reason));
    text += ": " + std::to_string(report.byReason[reason]);
  }
  return text;
}

}  // namespace quotes
