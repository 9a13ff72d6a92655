#include "base/text_decoding.h"

#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace base {

namespace {

constexpr std::string_view kReplacementUtf8 = "\xEF\xBF\xBD";
constexpr std::string_view kReplacementGb18030 = "\x84\x31\xA4\x37";
constexpr char32_t kReplacement = 0xFFFD;

// One conversion descriptor per direction and thread, opened on first use.
class Converter {
 public:
  // `neverLead` tells the bytes of the source encoding that never start a character.
  Converter(const char* to, const char* from, bool (*neverLead)(unsigned char))
      : m_cd(iconv_open(to, from)), m_neverLead(neverLead) {}
  ~Converter() {
    if (valid()) iconv_close(m_cd);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  // (iconv_t)-1 is how iconv_open reports a failure.
  // NOLINTNEXTLINE(performance-no-int-to-ptr)
  bool valid() const { return m_cd != reinterpret_cast<iconv_t>(-1); }

  // Appends all of `input`, converted, to `output`; a byte that does not start a valid
  // sequence is replaced by `replacement` and skipped on its own, so conversion goes on right
  // after it. The output passes through a fixed buffer, so `output` grows only by what is
  // written.
  void convert(std::string& output, std::string_view input, std::string_view replacement) {
    if (!valid()) {
      for (unsigned char byte : input) {
        if (byte < 0x80)
          output.push_back(static_cast<char>(byte));
        else
          output.append(replacement);
      }
      return;
    }
    iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
    char buffer[16 * 1024];
    char* in = const_cast<char*>(input.data());
    std::size_t inLeft = input.size();
    while (inLeft > 0) {
      char* out = buffer;
      std::size_t outLeft = sizeof buffer;
      const std::size_t result = iconv(m_cd, &in, &inLeft, &out, &outLeft);
      const int error = errno;
      output.append(buffer, sizeof buffer - outLeft);
      if (result != static_cast<std::size_t>(-1)) break;
      if (error == E2BIG) continue;
      // EILSEQ (a bad sequence) or EINVAL (a sequence cut off by the end of the input); bytes
      // that can start no sequence at all (0x80 and 0xFF in GB18030) follow without iconv.
      do {
        output.append(replacement);
        ++in;
        --inLeft;
      } while (inLeft > 0 && m_neverLead(static_cast<unsigned char>(*in)));
      iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
    }
  }

 private:
  iconv_t m_cd;
  bool (*m_neverLead)(unsigned char);
};

bool neverLeadsGb18030(unsigned char byte) { return byte == 0x80 || byte == 0xFF; }
// UTF-8 continuation bytes and bytes that occur in no UTF-8 sequence.
bool neverLeadsUtf8(unsigned char byte) {
  return (byte & 0xC0u) == 0x80u || byte == 0xC0 || byte == 0xC1 || byte >= 0xF5;
}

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

namespace {

void appendGb18030Decoded(std::string& out, std::string_view bytes) {
  thread_local Converter converter("UTF-8", "GB18030", neverLeadsGb18030);
  converter.convert(out, bytes, kReplacementUtf8);
}

}  // namespace

std::string decodeLine(std::string_view bytes) {
  std::string text;
  appendDecodedLine(text, bytes);
  return text;
}

void appendDecodedLine(std::string& out, std::string_view bytes) {
  if (isAscii(bytes) || isValidUtf8(bytes)) {
    out.append(bytes);
  } else {
    out.reserve(out.size() + bytes.size() + bytes.size() / 2);  // what valid GB18030 can take
    appendGb18030Decoded(out, bytes);
  }
}

std::string decodeGb18030(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size() + bytes.size() / 2);  // what valid GB18030 can take in UTF-8
  appendGb18030Decoded(text, bytes);
  return text;
}

std::string encodeGb18030(std::string_view utf8) {
  thread_local Converter converter("GB18030", "UTF-8", neverLeadsUtf8);
  std::string bytes;
  bytes.reserve(utf8.size());
  converter.convert(bytes, utf8, kReplacementGb18030);
  return bytes;
}

std::vector<std::string_view> splitLines(std::string_view bytes) {
  std::vector<std::string_view> lines;
  forEachLine(bytes, [&](std::string_view line) { lines.push_back(line); });
  return lines;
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
