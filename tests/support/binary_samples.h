// Binary files of formats that no signature names, laid out as their tools
// write them. Each holds "abc" before its first 1Ah byte: read as DOS text,
// it would be found and the file rewritten without its NULs.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace samples {

using namespace std::literals;

inline std::string Hex(std::string_view digits) {
  std::string bytes;
  for (std::size_t i = 0; i + 1 < digits.size(); i += 2) {
    bytes.push_back(static_cast<char>(std::stoi(std::string(digits.substr(i, 2)), nullptr, 16)));
  }
  return bytes;
}

// Appends the value's `size` bytes, least significant first or last; past
// its eight bytes, NULs.
inline void Put(std::string& out, std::uint64_t value, int size, bool bigEndian = false) {
  for (int i = 0; i < size; ++i) {
    const int shift = 8 * (bigEndian ? size - 1 - i : i);
    out.push_back(shift < 64 ? static_cast<char>((value >> shift) & 0xFF) : '\0');
  }
}

inline std::uint32_t Word(std::string_view bytes, std::size_t at, bool bigEndian) {
  std::uint32_t value = 0;
  for (int i = 0; i < 4; ++i) {
    const auto byte = static_cast<unsigned char>(bytes[at + (bigEndian ? i : 3 - i)]);
    value = value << 8 | byte;
  }
  return value;
}

// `python3.11 -m compileall` of the module `greeting = "abc"`.
inline std::string Bytecode() {
  return Hex(
      "a70d0d0a00000000fffd286b11000000e30000000000000000000000000100000000000000f30a000000970064005a00640153"
      "002902da036162634e2901da086772656574696e67a900f300000000fa0a2e2f68656c6c6f2e7079fa083c6d6f64756c653e"
      "720700000001000000730e000000f003010101d80b108008800880087205000000");
}

// A 16 x 16 icon of 32-bit pixels: a square of the colour 61 62 63 (the
// bytes "abc") on a transparent ground, then its AND mask.
inline std::string Icon() {
  constexpr int kSide = 16;
  std::string pixels, mask;
  for (int y = 0; y < kSide; ++y) {
    const bool squareRow = y >= 4 && y < 12;
    for (int x = 0; x < kSide; ++x) pixels += squareRow && x >= 4 && x < 12 ? "abc\xFF"s : std::string(4, '\0');
    mask += squareRow ? "\xF0\x0F\0\0"s : "\xFF\xFF\0\0"s;  // rows padded to four bytes
  }
  std::string bitmap;
  Put(bitmap, 40, 4);          // size of this header
  Put(bitmap, kSide, 4);       // width
  Put(bitmap, 2 * kSide, 4);   // height of the pixels and the mask
  Put(bitmap, 1, 2);           // planes
  Put(bitmap, 32, 2);          // bits a pixel
  Put(bitmap, 0, 4);           // not compressed
  Put(bitmap, pixels.size() + mask.size(), 4);
  Put(bitmap, 0, 16);          // resolution, colours
  bitmap += pixels + mask;
  std::string icon;
  Put(icon, 0, 2);  // reserved
  Put(icon, 1, 2);  // an icon
  Put(icon, 1, 2);  // of one image:
  Put(icon, kSide, 1);
  Put(icon, kSide, 1);
  Put(icon, 0, 2);  // no palette, reserved
  Put(icon, 1, 2);
  Put(icon, 32, 2);
  Put(icon, bitmap.size(), 4);
  Put(icon, 22, 4);  // where the image starts
  return icon + bitmap;
}

// A TrueType font of its head, maxp and name tables (its name "abc Sans
// Regular"), with the table directory and checksums.
inline std::string Font() {
  std::string head;
  Put(head, 0x00010000, 4, true);  // version
  Put(head, 0x00010000, 4, true);  // revision
  Put(head, 0, 4, true);           // checksum adjustment
  Put(head, 0x5F0F3CF5, 4, true);  // magic
  Put(head, 0x000B, 2, true);      // flags
  Put(head, 2048, 2, true);        // units a square
  Put(head, 0xE35F8000, 8, true);  // created, seconds from 1904
  Put(head, 0xE35F8000, 8, true);  // modified
  Put(head, 0, 2, true);           // x min
  Put(head, 0xFE00, 2, true);      // y min
  Put(head, 2048, 2, true);        // x max
  Put(head, 1900, 2, true);        // y max
  Put(head, 0, 2, true);           // style
  Put(head, 8, 2, true);           // smallest readable size
  Put(head, 2, 2, true);           // direction
  Put(head, 0, 4, true);           // short offsets, glyph format
  std::string maxp;
  Put(maxp, 0x00005000, 4, true);  // version 0.5
  Put(maxp, 1, 2, true);           // glyphs
  const std::string fullName = "abc Sans Regular";
  std::string name;
  Put(name, 0, 2, true);   // format
  Put(name, 1, 2, true);   // records
  Put(name, 18, 2, true);  // where the strings start
  Put(name, 1, 2, true);   // Macintosh,
  Put(name, 0, 2, true);   // Roman,
  Put(name, 0, 2, true);   // English:
  Put(name, 4, 2, true);   // the full name
  Put(name, fullName.size(), 2, true);
  Put(name, 0, 2, true);
  name += fullName;

  const std::vector<std::pair<std::string, std::string>> tables = {{"head", head}, {"maxp", maxp}, {"name", name}};
  std::string font, data;
  Put(font, 0x00010000, 4, true);
  Put(font, tables.size(), 2, true);
  Put(font, 32, 2, true);  // search range
  Put(font, 1, 2, true);   // entry selector
  Put(font, 16, 2, true);  // range shift
  std::size_t offset = 12 + 16 * tables.size();
  for (const auto& [tag, table] : tables) {
    std::string padded = table;
    padded.resize((table.size() + 3) / 4 * 4, '\0');
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < padded.size(); i += 4) sum += Word(padded, i, true);
    font += tag;
    Put(font, sum, 4, true);
    Put(font, offset, 4, true);
    Put(font, table.size(), 4, true);
    data += padded;
    offset += padded.size();
  }
  // The whole font's checksum comes out as the format's constant.
  font += data;
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i < font.size(); i += 4) sum += Word(font, i, true);
  std::string adjustment;
  Put(adjustment, 0xB1B0AFBA - sum, 4, true);
  font.replace(12 + 16 * tables.size() + 8, 4, adjustment);
  return font;
}

// A gettext catalogue as msgfmt writes one: its header entry and the
// message "abc", without a hash table.
inline std::string Catalogue() {
  const std::vector<std::pair<std::string, std::string>> messages = {
      {"", "Content-Type: text/plain; charset=UTF-8\n"}, {"abc", "abc en fran\xC3\xA7" "ais"}};
  const std::size_t count = messages.size();
  std::string catalogue;
  Put(catalogue, 0x950412DE, 4);  // magic
  Put(catalogue, 0, 4);           // revision
  Put(catalogue, count, 4);
  Put(catalogue, 28, 4);              // originals' table
  Put(catalogue, 28 + 8 * count, 4);  // translations' table
  Put(catalogue, 0, 4);               // hash table size
  Put(catalogue, 28 + 16 * count, 4);
  std::string strings, originals, translations;
  std::size_t at = 28 + 16 * count;
  for (const bool translated : {false, true}) {
    for (const auto& [original, translation] : messages) {
      const std::string& text = translated ? translation : original;
      std::string& table = translated ? translations : originals;
      Put(table, text.size(), 4);
      Put(table, at, 4);
      strings += text + '\0';
      at += text.size() + 1;
    }
  }
  return catalogue + originals + translations + strings;
}

// A COFF object for x86-64, as a Windows compiler leaves one: the function
// `abc` returning the string "abc", its relocation and its symbols.
inline std::string ObjectFile() {
  const std::string code = "\x48\x8D\x05\0\0\0\0\xC3"s;  // lea rax, [rip + string]; ret
  const std::string strings = "abc\0"s;
  constexpr std::size_t kHeaders = 20 + 2 * 40;
  const std::size_t relocationAt = kHeaders + code.size() + strings.size();
  const std::size_t symbolsAt = relocationAt + 10;
  std::string object;
  Put(object, 0x8664, 2);  // x86-64
  Put(object, 2, 2);       // sections
  Put(object, 0x6750A1C3, 4);
  Put(object, symbolsAt, 4);
  Put(object, 3, 4);  // symbols
  Put(object, 0, 4);  // no optional header, no flags
  const auto section = [&](std::string_view name, std::size_t size, std::size_t at, int relocations,
                           std::uint32_t flags) {
    object += std::string(name) + std::string(8 - name.size(), '\0');
    Put(object, 0, 8);  // virtual size and address
    Put(object, size, 4);
    Put(object, at, 4);
    Put(object, relocations ? relocationAt : 0, 4);
    Put(object, 0, 4);
    Put(object, relocations, 2);
    Put(object, 0, 2);
    Put(object, flags, 4);
  };
  section(".text", code.size(), kHeaders, 1, 0x60500020);
  section(".rdata", strings.size(), kHeaders + code.size(), 0, 0x40300040);
  object += code + strings;
  Put(object, 3, 4);  // the relocation: at the displacement,
  Put(object, 1, 4);  // the symbol of .rdata,
  Put(object, 4, 2);  // relative 32-bit
  const auto symbol = [&](std::string_view name, int sectionNumber, int type, int storage) {
    object += std::string(name) + std::string(8 - name.size(), '\0');
    Put(object, 0, 4);
    Put(object, sectionNumber, 2);
    Put(object, type, 2);
    Put(object, storage, 1);
    Put(object, 0, 1);  // no auxiliary record
  };
  symbol(".text", 1, 0, 3);
  symbol(".rdata", 2, 0, 3);
  symbol("abc", 1, 0x20, 2);  // an external function
  Put(object, 4, 4);          // the string table: its size alone
  return object;
}

// The rollback journal SQLite leaves beside a database while it writes:
// its header, padded to its sector, then the old page 2, a table leaf that
// holds the row (1, 'abc'), with its checksum.
inline std::string DatabaseJournal() {
  constexpr std::size_t kPage = 4096, kSector = 512;
  constexpr std::uint32_t kNonce = 0x3C5A117E;
  std::string page(kPage, '\0');
  const std::string leaf = "\x0D\0\0\0\x01\x0F\xF8\0\x0F\xF8"s;  // one cell, at 4088
  page.replace(0, leaf.size(), leaf);
  const std::string cell = "\x06\x01\x03\x09\x13" "abc"s;  // its size, rowid, record header, "abc"
  page.replace(kPage - cell.size(), cell.size(), cell);
  std::string journal = Hex("d9d505f920a163d7");
  Put(journal, 1, 4, true);  // pages
  Put(journal, kNonce, 4, true);
  Put(journal, 2, 4, true);  // pages the database had
  Put(journal, kSector, 4, true);
  Put(journal, kPage, 4, true);
  journal.resize(kSector, '\0');
  Put(journal, 2, 4, true);
  journal += page;
  std::uint32_t sum = kNonce;
  for (int i = static_cast<int>(kPage) - 200; i > 0; i -= 200) sum += static_cast<unsigned char>(page[i]);
  Put(journal, sum, 4, true);
  return journal;
}

// A CD image: 32 KiB of NULs, then the primary volume descriptor of the
// volume ABC.
inline std::string DiskImage() {
  std::string descriptor = "\x01" "CD001\x01\0"s + std::string(32, ' ');
  descriptor += "ABC" + std::string(29, ' ');
  descriptor.resize(2048, '\0');
  return std::string(32 * 1024, '\0') + descriptor;
}

// "abc", then what compressed or encrypted data looks like.
inline std::string RandomBytes() {
  std::mt19937 generator(1);
  std::string bytes = "abc";
  for (int i = 0; i < 4096; ++i) bytes.push_back(static_cast<char>(generator() & 0xFF));
  return bytes;
}

struct Binary {
  const char* what;
  const char* name;  // as a folder holds it, its ending not one that is skipped by name
  std::string bytes;
};

inline std::vector<Binary> Binaries() {
  return {
      {"Python bytecode", "GREETING.PYC", Bytecode()},
      {"icon", "APP_ICO.DAT", Icon()},
      {"TrueType font", "SANS.TTF", Font()},
      {"gettext catalogue", "FR.MO", Catalogue()},
      {"COFF object file", "MAIN_OBJ.DAT", ObjectFile()},
      {"database journal", "PHONE.DB-JOURNAL", DatabaseJournal()},
      {"CD image", "VOLUME.ISO", DiskImage()},
      {"random bytes", "SECRET.GPG", RandomBytes()},
  };
}

}  // namespace samples
