#include "base/text_decoding.h"

#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace base {

namespace {

constexpr std::string_view kReplacementUtf8 = "\xEF\xBF\xBD";
constexpr std::string_view kReplacementGb18030 = "\x84\x31\xA4\x37";
constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";
constexpr char32_t kReplacement = 0xFFFD;

// One conversion descriptor per direction and thread, opened on first use.
class Converter {
 public:
  Converter(const char* to, const char* from) : m_cd(iconv_open(to, from)) {}
  ~Converter() {
    if (valid()) iconv_close(m_cd);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  bool valid() const { return m_cd != reinterpret_cast<iconv_t>(-1); }

  // Converts all of `input`; a byte that does not start a valid sequence is replaced by
  // `replacement` and skipped on its own, so conversion goes on right after it.
  std::string convert(std::string_view input, std::string_view replacement) {
    std::string output;
    if (!valid()) {
      for (unsigned char byte : input) {
        if (byte < 0x80) output.push_back(static_cast<char>(byte));
        else output.append(replacement);
      }
      return output;
    }
    iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
    output.resize(input.size() * 2 + 16);
    std::size_t written = 0;
    char* in = const_cast<char*>(input.data());
    std::size_t inLeft = input.size();
    while (inLeft > 0) {
      if (output.size() - written < 16) output.resize(output.size() * 2);
      char* out = output.data() + written;
      std::size_t outLeft = output.size() - written;
      const std::size_t result = iconv(m_cd, &in, &inLeft, &out, &outLeft);
      written = output.size() - outLeft;
      if (result != static_cast<std::size_t>(-1)) break;
      if (errno == E2BIG) {
        output.resize(output.size() * 2);
      } else {
        // EILSEQ (a bad sequence) or EINVAL (a sequence cut off by the end of the input).
        if (output.size() - written < replacement.size()) output.resize(output.size() * 2);
        std::memcpy(output.data() + written, replacement.data(), replacement.size());
        written += replacement.size();
        ++in;
        --inLeft;
        iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
      }
    }
    output.resize(written);
    return output;
  }

 private:
  iconv_t m_cd;
};

// Length of the UTF-8 sequence at `bytes[pos]` and its code point; 0 when the bytes there
// are not a valid (shortest-form, non-surrogate, at most U+10FFFF) sequence.
std::size_t decodeUtf8At(std::string_view bytes, std::size_t pos, char32_t& codePoint) {
  const auto byteAt = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const unsigned char lead = byteAt(pos);
  if (lead < 0x80) {
    codePoint = lead;
    return 1;
  }
  std::size_t length = 0;
  char32_t value = 0;
  char32_t minimum = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    value = lead & 0x1Fu;
    minimum = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    value = lead & 0x0Fu;
    minimum = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    value = lead & 0x07u;
    minimum = 0x10000;
  } else {
    return 0;
  }
  if (bytes.size() - pos < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    const unsigned char next = byteAt(pos + i);
    if ((next & 0xC0u) != 0x80u) return 0;
    value = (value << 6) | (next & 0x3Fu);
  }
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  codePoint = value;
  return length;
}

void appendUtf8(std::string& out, char32_t c) {
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = kReplacement;
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

}  // namespace

bool isAscii(std::string_view bytes) {
  std::size_t i = 0;
  for (; i + 8 <= bytes.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes.data() + i, sizeof word);
    if (word & 0x8080808080808080ull) return false;
  }
  for (; i < bytes.size(); ++i) {
    if (static_cast<unsigned char>(bytes[i]) >= 0x80) return false;
  }
  return true;
}

bool isValidUtf8(std::string_view bytes) {
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    if (static_cast<unsigned char>(bytes[pos]) < 0x80) {
      ++pos;
      continue;
    }
    char32_t codePoint;
    const std::size_t length = decodeUtf8At(bytes, pos, codePoint);
    if (length == 0) return false;
    pos += length;
  }
  return true;
}

std::string decodeLine(std::string_view bytes) {
  if (isAscii(bytes) || isValidUtf8(bytes)) return std::string(bytes);
  return decodeGb18030(bytes);
}

std::string decodeGb18030(std::string_view bytes) {
  thread_local Converter converter("UTF-8", "GB18030");
  return converter.convert(bytes, kReplacementUtf8);
}

std::string encodeGb18030(std::string_view utf8) {
  thread_local Converter converter("GB18030", "UTF-8");
  return converter.convert(utf8, kReplacementGb18030);
}

std::vector<std::string_view> splitLines(std::string_view bytes) {
  std::vector<std::string_view> lines;
  if (bytes.starts_with(kUtf8ByteOrderMark)) bytes.remove_prefix(kUtf8ByteOrderMark.size());
  while (!bytes.empty()) {
    const std::size_t lineFeed = bytes.find('\n');
    if (lineFeed == std::string_view::npos) {
      lines.push_back(bytes);
      break;
    }
    lines.push_back(withoutCarriageReturn(bytes.substr(0, lineFeed)));
    bytes.remove_prefix(lineFeed + 1);
  }
  return lines;
}

std::string_view withoutCarriageReturn(std::string_view line) {
  if (line.ends_with('\r')) line.remove_suffix(1);
  return line;
}

std::vector<std::string> decodeLines(std::string_view bytes) {
  std::vector<std::string> lines;
  for (std::string_view line : splitLines(bytes)) lines.push_back(decodeLine(line));
  return lines;
}

std::size_t countCharacters(std::string_view utf8) {
  std::size_t count = 0;
  for (unsigned char byte : utf8) {
    if ((byte & 0xC0u) != 0x80u) ++count;
  }
  return count;
}

std::u32string toUtf32(std::string_view utf8) {
  std::u32string text;
  text.reserve(utf8.size());
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    char32_t codePoint = kReplacement;
    const std::size_t length = decodeUtf8At(utf8, pos, codePoint);
    if (length == 0) {
      text.push_back(kReplacement);
      ++pos;
    } else {
      text.push_back(codePoint);
      pos += length;
    }
  }
  return text;
}

std::string toUtf8(std::u32string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char32_t c : text) appendUtf8(out, c);
  return out;
}

}  // namespace base
