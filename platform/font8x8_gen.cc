// Build-time tool: reads an 8 x 8 PSF console font (gzip-compressed, with
// its Unicode table) and writes the C++ source of kFont8x8, one glyph per
// CP866 byte. It fails, and with it the build, when the font lacks a glyph
// for a CP866 character, so a wrong font can never slip in unnoticed.
//
// Usage: font8x8_gen <font.psf.gz> <output.cc>

#include <zlib.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "common/cp866.h"
#include "common/file_io.h"

namespace {

// The bytes below 32 and 127 are control codes in the character table but
// show the PC's symbols on its screen. No text of the system uses them, so
// a symbol the font lacks is left blank instead of failing the build.
constexpr std::array<char32_t, 32> kControlSymbols = {
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
};
constexpr char32_t kHouse = 0x2302;

uint32_t Le32(const std::vector<uint8_t>& d, size_t at) {
  return d[at] | d[at + 1] << 8 | d[at + 2] << 16 |
         static_cast<uint32_t>(d[at + 3]) << 24;
}

bool ReadGzip(const char* path, std::vector<uint8_t>& out) {
  gzFile f = gzopen(path, "rb");
  if (f == nullptr) return false;
  std::array<uint8_t, 65536> buf;
  int n;
  while ((n = gzread(f, buf.data(), buf.size())) > 0) {
    out.insert(out.end(), buf.begin(), buf.begin() + n);
  }
  const bool ok = n == 0;
  gzclose(f);
  return ok;
}

// Decodes one UTF-8 sequence of the font's Unicode table.
char32_t DecodeUtf8(const std::vector<uint8_t>& d, size_t& pos, size_t end) {
  const uint8_t lead = d[pos++];
  int extra = lead < 0x80 ? 0 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : 3;
  char32_t cp = extra == 0 ? lead : lead & (0x3F >> extra);
  while (extra-- > 0 && pos < end) cp = cp << 6 | (d[pos++] & 0x3F);
  return cp;
}

int Fail(const std::string& why) {
  std::fprintf(stderr, "font8x8_gen: %s\n", why.c_str());
  return 1;
}

// Where the glyphs start in the file, and the glyph of each code point that
// the Unicode table names. The readers below tell what is wrong with a font
// they refuse.
struct Font {
  size_t glyph_start = 0;
  std::map<char32_t, uint32_t> glyph_of;
};

// PSF1: per glyph, 16-bit code points up to 0xFFFF; after 0xFFFE come
// sequences, combinations that no CP866 byte stands for.
std::optional<std::string> ReadPsf1(const std::vector<uint8_t>& d, Font& font) {
  const uint8_t mode = d[2];
  const uint32_t count = (mode & 1) ? 512 : 256;
  if (d[3] != 8) return "the font is not 8 x 8";
  if ((mode & 2) == 0) return "the font has no Unicode table";
  font.glyph_start = 4;
  size_t pos = font.glyph_start + size_t{count} * 8;
  if (pos > d.size()) return "truncated font";
  for (uint32_t g = 0; g < count && pos + 1 < d.size(); ++g) {
    bool in_sequence = false;
    for (;;) {
      if (pos + 1 >= d.size()) return "truncated Unicode table";
      const char32_t cp = d[pos] | d[pos + 1] << 8;
      pos += 2;
      if (cp == 0xFFFF) break;
      if (cp == 0xFFFE) {
        in_sequence = true;
      } else if (!in_sequence) {
        font.glyph_of.emplace(cp, g);
      }
    }
  }
  return std::nullopt;
}

// PSF2: per glyph, UTF-8 code points up to 0xFF; after 0xFE come sequences.
std::optional<std::string> ReadPsf2(const std::vector<uint8_t>& d, Font& font) {
  const uint32_t header_size = Le32(d, 8);
  const uint32_t flags = Le32(d, 12);
  const uint32_t count = Le32(d, 16);
  const uint32_t glyph_bytes = Le32(d, 20);
  const uint32_t height = Le32(d, 24);
  const uint32_t width = Le32(d, 28);
  if (width != 8 || height != 8 || glyph_bytes != 8) {
    return "the font is not 8 x 8";
  }
  if ((flags & 1) == 0) return "the font has no Unicode table";
  font.glyph_start = header_size;
  size_t pos = header_size + size_t{count} * glyph_bytes;
  if (pos > d.size()) return "truncated font";
  for (uint32_t g = 0; g < count && pos < d.size(); ++g) {
    bool in_sequence = false;
    while (pos < d.size() && d[pos] != 0xFF) {
      if (d[pos] == 0xFE) {
        in_sequence = true;
        ++pos;
        continue;
      }
      const char32_t cp = DecodeUtf8(d, pos, d.size());
      if (!in_sequence) font.glyph_of.emplace(cp, g);
    }
    ++pos;
  }
  return std::nullopt;
}

// Debian ships these fonts as PSF1; PSF2 is read as well.
std::optional<std::string> ReadFont(const std::vector<uint8_t>& d, Font& font) {
  if (d.size() >= 4 && d[0] == 0x36 && d[1] == 0x04) return ReadPsf1(d, font);
  if (d.size() >= 32 && Le32(d, 0) == 0x864AB572u) return ReadPsf2(d, font);
  return "not a PSF font";
}

// The glyph's rows of each CP866 byte as C++ source lines; or the byte
// whose glyph the font lacks.
std::optional<std::string> WriteGlyphs(const std::vector<uint8_t>& d,
                                       const Font& font,
                                       std::ostringstream& out) {
  for (int byte = 0; byte < 256; ++byte) {
    char32_t cp = lodex::Cp866ToUnicode(static_cast<unsigned char>(byte));
    if (byte < 32) cp = kControlSymbols[byte];
    if (byte == 127) cp = kHouse;
    const bool control = byte < 32 || byte == 127;
    std::array<uint8_t, 8> rows{};
    const auto it = font.glyph_of.find(cp);
    if (it != font.glyph_of.end()) {
      for (int r = 0; r < 8; ++r) {
        rows[r] = d[font.glyph_start + it->second * 8 + r];
      }
    } else if (!control && cp != 0x00A0) {
      // The no-break space is blank by nature; anything else is missing.
      char what[80];
      std::snprintf(what, sizeof what,
                    "no glyph for CP866 byte 0x%02X (U+%04X)", byte,
                    static_cast<unsigned>(cp));
      return what;
    }
    out << "    {{";
    for (int r = 0; r < 8; ++r) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "0x%02X", rows[r]);
      out << hex << (r < 7 ? ", " : "");
    }
    out << "}},  // 0x" << std::hex << byte << std::dec << "\n";
  }
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return Fail("usage: font8x8_gen <font.psf.gz> <output.cc>");
  std::vector<uint8_t> d;
  if (!ReadGzip(argv[1], d)) return Fail(std::string("cannot read ") + argv[1]);
  Font font;
  if (std::optional<std::string> wrong = ReadFont(d, font)) return Fail(*wrong);

  std::ostringstream out;
  out << "// Generated by font8x8_gen from " << argv[1] << "; do not edit.\n"
      << "#include \"platform/font8x8.h\"\n\nnamespace lodex {\n\n"
      << "const std::array<std::array<uint8_t, kGlyphHeight>, 256> kFont8x8 "
         "= {{\n";
  if (std::optional<std::string> missing = WriteGlyphs(d, font, out)) {
    return Fail(*missing);
  }
  out << "}};\n\n}  // namespace lodex\n";
  const lodex::Status written = lodex::WriteFileAtomically(argv[2], out.str());
  if (!written.ok()) {
    return Fail(std::string("cannot write ") + argv[2] + ": " +
                lodex::Cp866ToUtf8(written.error().message));
  }
  return 0;
}
