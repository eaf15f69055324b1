// Texts as DOS users typed and kept them, in code page 437, whose glyphs
// for 01h to 1Fh are control bytes: the section sign (15h) and pilcrow
// (14h), the bullet (07h), arrows and triangles (10h to 1Fh), suits and
// faces (01h to 06h), besides box drawing, shading and ANSI colours. Each
// kind is written with each of the endings DOS left on a text, and comes
// with the bytes the text model makes of it when "abc" is replaced.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tests/support/binary_samples.h"

namespace samples {

using namespace std::literals;

struct DosText {
  std::string kind;
  std::string what;  // its kind and ending
  std::string name;  // as a folder holds it
  std::string bytes;
  std::string rewritten;
  int hits;
};

namespace dos {

// Lines of a text; each "@" stands for a hit.
using Lines = std::vector<std::string>;

inline std::string Repeated(std::string_view bytes, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += bytes;
  return out;
}

// A tenancy agreement: a section sign heads each paragraph, a pilcrow
// ends it. Longer than the first block, so that the block ends in a line.
inline Lines Tenancy() {
  Lines lines = {"                         M I E T V E R T R A G"};
  const char* clauses[] = {
      "Der Vermieter, die @ Hausverwaltung GmbH, vermietet dem Mieter die Wohnung im 2. Obergeschlo\xE1 rechts.",
      "Das Mietverh\x84ltnis beginnt am 1. M\x84rz 1994 und l\x84uft auf unbestimmte Zeit.",
      "Die Miete betr\x84gt monatlich 850,- DM zuz\x81glich der Vorauszahlung auf die Betriebskosten.",
      "Die Miete ist monatlich im voraus, sp\x84testens am dritten Werktag, auf das Konto der @ zu zahlen.",
      "Sch\x94nheitsreparaturen tr\x84gt der Mieter; \x84ndert er die R\x84ume, bedarf es der Zustimmung.",
      "Die Kaution betr\x84gt drei Monatsmieten; sie wird getrennt vom Verm\x94gen des Vermieters angelegt.",
  };
  for (int n = 1; n <= 48; ++n) {
    lines.push_back("");
    lines.push_back("\x15 " + std::to_string(n) + " Abs. " + std::to_string(n % 3 + 1) + " " + clauses[n % 6]);
    lines.push_back("    Abweichende Vereinbarungen bed\x81rfen der Schriftform (vgl. \x15 " + std::to_string(n + 1) +
                    ").\x14");
  }
  return lines;
}

inline Lines ShoppingList() {
  return {"EINKAUF f\x81r Samstag", "", "\x07 Milch, 2 Liter", "\x07 Brot vom B\x84" "cker", "\x07 K\x84se:",
          "    \x04 Gouda", "    \x04 Emmentaler", "\x07 Kaffee (Marke @, gemahlen)", "\x07 \x8Epfel, 1 kg",
          "\x07 Briefmarken, Post ab 8 Uhr"};
}

inline Lines InstallSteps() {
  return {"INSTALLATION", "", "\x10 Diskette 1 in Laufwerk A: einlegen", "      \x19",
          "\x10 A:INSTALL @ eingeben und \x11\xC4\xD9 dr\x81" "cken", "      \x19",
          "\x10 Zielverzeichnis w\x84hlen (\x18\x19 bl\x84ttern, \x1D wechseln)", "      \x19",
          "\x10 Diskette 2 einlegen, wenn \x13 Disk 2 \x13 erscheint", "      \x12 zur\x81" "ck mit Esc"};
}

// A menu in a double frame, its chosen line between triangles, scroll
// marks at its side and the keys below.
inline Lines Menu() {
  const std::string bar = Repeated("\xCD", 30);
  return {"\xC9" + bar + "\xBB",
          "\xBA        HAUPTMEN\x9A  (@)          \xBA",
          "\xCC" + bar + "\xB9",
          "\xBA  \x10 Datei \x94" "ffnen           \x11  \x1E\xBA",
          "\xBA    Datei speichern           \xB1\xBA",
          "\xBA    Drucken                   \xB1\xBA",
          "\xBA    Einstellungen             \xB1\xBA",
          "\xBA    Ende                      \x1F\xBA",
          "\xC8" + bar + "\xBC",
          " \x18\x19 w\x84hlen  \x11\x10 Seite  \x11\xC4\xD9 ausf\x81hren"};
}

// Bridge hands by suit, with faces for the won games.
inline Lines CardNotes() {
  Lines lines = {"SPIELABEND bei @", ""};
  const char* hands[] = {"\x06 A K 7 5   \x03 Q J 4   \x04 A 10 9   \x05 K 8 6 3",
                         "\x06 Q 9 2     \x03 A K 10 8 \x04 J 7   \x05 A Q 5 4",
                         "\x06 J 10 8 4  \x03 9 7 3   \x04 K Q 6 2 \x05 J 9"};
  for (int game = 1; game <= 6; ++game) {
    lines.push_back("Spiel " + std::to_string(game) + ": " + hands[game % 3]);
    lines.push_back("   Kontrakt 4\x03, " + std::string(game % 2 ? "gewonnen \x01" : "verloren \x02") + "  Stand " +
                    std::to_string(game * 120));
  }
  return lines;
}

// A table in a single frame with bars of shading, as a report prints it.
inline Lines BoxAndShading() {
  const std::string line = Repeated("\xC4", 12), wide = Repeated("\xC4", 34);
  Lines lines = {"Ums\x84tze der Filiale @", "\xDA" + line + "\xC2" + wide + "\xBF",
                 "\xB3 Quartal    \xB3 Umsatz                           \xB3", "\xC3" + line + "\xC5" + wide + "\xB4"};
  const char* shades[] = {"\xB0", "\xB1", "\xB2", "\xDB"};
  for (int q = 1; q <= 4; ++q) {
    lines.push_back("\xB3 " + std::to_string(q) + ". Quartal \xB3 " + Repeated(shades[q - 1], 8 * q) +
                    std::string(33 - 8 * q, ' ') + "\xB3");
  }
  lines.push_back("\xC0" + line + "\xC1" + wide + "\xD9");
  return lines;
}

// ANSI art: colours and cursor moves around blocks, shading and glyphs,
// the way a BBS screen was drawn.
inline Lines AnsiArt() {
  Lines lines = {"\x1B[0m\x1B[2J\x1B[1;1H"};
  const char* colours[] = {"\x1B[0;34m", "\x1B[1;34m", "\x1B[0;36m", "\x1B[1;36m", "\x1B[1;37m"};
  for (int row = 0; row < 20; ++row) {
    std::string line = "\x1B[" + std::to_string(row % 7 + 1) + "C";
    for (int cell = 0; cell < 12; ++cell) {
      line += colours[(row + cell) % 5];
      line += "\xDB\xDB\xB2\xB1\xB0 "[(row * cell) % 6];
      line += "\xDC\xDF\xDB"[(row + cell) % 3];
    }
    // Hearts, diamonds and arrows in red down the side.
    lines.push_back(line + "\x1B[1;31m " + "\x03\x04\x10\x1E"[row % 4] + " \x03\x1B[0m");
  }
  lines.push_back("\x1B[0;37m   art by @ for the Wisselmax BBS \xFE 1994\x1B[0m");
  return lines;
}

// What a printer driver sent: bold by striking a letter twice, underlines
// by striking "_" under it, pages divided by form feeds.
inline Lines Overstruck() {
  const auto bold = [](std::string_view word) {
    std::string out;
    for (char c : word) out += std::string{c, '\b', c};
    return out;
  };
  const auto underlined = [](std::string_view word) {
    std::string out;
    for (char c : word) out += std::string{'_', '\b', c};
    return out;
  };
  return {bold("RECHNUNG") + " Nr. 4711", "", "An die Firma @ GmbH, " + underlined("Hauptstr.") + " 5",
          "Posten 1    " + bold("120,00") + " DM", "\fSeite 2", underlined("Zahlbar") + " binnen 14 Tagen."};
}

// The legend of a game's screen, which uses nearly every glyph.
inline Lines GameLegend() {
  return {"LEGENDE",
          "  \x01  du selbst           \x02  der Gegner",
          "  \x03  ein Leben           \x04  ein Edelstein",
          "  \x05  ein Baum            \x06  ein Busch",
          "  \x07  eine M\x81nze          \x0B  ein Schl\x81ssel",
          "  \x0E  Musik               \x0F  die Sonne",
          "  \x10  ein Pfeil           \x11  ein Pfeil zur\x81" "ck",
          "  \x12  ein Aufzug          \x13  ein Alarm",
          "  \x14  eine Schriftrolle   \x15  ein Gesetz",
          "  \x16  eine Br\x81" "cke         \x17  ein Hebel",
          "  \x18  Treppe hinauf       \x19  Treppe hinab",
          "  \x1C  eine Ecke           \x1D  ein Schieber",
          "  \x1E  ein Berg            \x1F  ein Tal",
          "  \x7F  ein Haus            *  die Schatzkarte von @"};
}

// The SAUCE record that describes a text of `size` bytes and `lines`
// lines, with a comment line before it, as ANSI editors leave one after
// the text's 1Ah.
inline std::string Sauce(std::size_t size, std::size_t lines) {
  std::string comment = "COMNT" + std::string("drawn for the Wisselmax BBS, abc");
  comment.resize(5 + 64, ' ');
  std::string record = "SAUCE00";
  for (const auto& [field, width] : {std::pair{"Wisselmax"sv, 35}, {"abc"sv, 20}, {"ACiD"sv, 20}}) {
    record += std::string(field) + std::string(width - field.size(), ' ');
  }
  record += "19940301";
  Put(record, size, 4);
  Put(record, 1, 1);          // characters,
  Put(record, 1, 1);          // ANSI
  Put(record, 80, 2);         // columns
  Put(record, lines, 2);
  Put(record, 0, 4);          // nothing more of the picture
  Put(record, 1, 1);          // one comment line
  Put(record, 0x01, 1);       // blinking as bright backgrounds
  record += "IBM VGA"s;       // the font,
  record.resize(128, '\0');  // padded with NULs
  return comment + record;
}

struct Kind {
  const char* what;
  const char* stem;
  Lines lines;
};

inline std::vector<Kind> Kinds() {
  return {{"a tenancy text with section signs and pilcrows", "MIETE", Tenancy()},
          {"a bulleted list", "EINKAUF", ShoppingList()},
          {"an arrowed list", "INSTALL", InstallSteps()},
          {"a menu drawn with arrows", "MENU", Menu()},
          {"card notes with suits and faces", "KARTEN", CardNotes()},
          {"box drawing and shading", "UMSATZ", BoxAndShading()},
          {"ANSI art", "BBS", AnsiArt()},
          {"overstruck printer output", "RECHNUNG", Overstruck()},
          {"a game's legend of nearly every glyph", "LEGENDE", GameLegend()}};
}

inline std::string Filled(std::string_view line, std::string_view hit) {
  std::string out;
  for (char c : line) {
    if (c == '@') {
      out += hit;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace dos

// Every kind with every ending: CR LF after each line; closed by 1Ah;
// padded with NULs to its sector (which the text model reads as one more,
// empty, line); with a stray NUL inside its first hit, closed and padded
// to its record with 1Ah bytes; without CR LF after its last line; and
// closed by 1Ah and its SAUCE record.
inline std::vector<DosText> DosTexts(std::string_view replacement = "xyz") {
  struct Ending {
    const char* what;
    char letter;  // the last letter of the name's stem
  };
  constexpr Ending kEndings[] = {
      {"", 'A'}, {", closed by 1Ah", 'Z'}, {", padded to its sector", 'P'}, {", with a stray NUL", 'N'},
      {", its last line open", 'O'}, {", with its SAUCE record", 'S'}};
  std::vector<DosText> texts;
  for (const dos::Kind& kind : dos::Kinds()) {
    std::string bytes, rewritten;
    int hits = 0;
    for (const std::string& line : kind.lines) {
      bytes += dos::Filled(line, "abc") + "\r\n";
      rewritten += dos::Filled(line, replacement) + "\r\n";
      for (char c : line) hits += c == '@';
    }
    for (const Ending& ending : kEndings) {
      DosText text{kind.what, kind.what + std::string(ending.what),
                   kind.stem + std::string(1, ending.letter) + ".TXT", bytes, rewritten, hits};
      switch (ending.letter) {
        case 'Z':
          text.bytes += '\x1A';
          break;
        case 'P':
          text.bytes.resize((text.bytes.size() / 512 + 1) * 512, '\0');
          text.rewritten += "\r\n";
          break;
        case 'N':
          text.bytes.replace(text.bytes.find("abc"), 3, "a\0bc"sv);
          text.bytes.resize((text.bytes.size() / 128 + 1) * 128, '\x1A');
          break;
        case 'O':
          text.bytes.resize(text.bytes.size() - 2);
          break;
        case 'S':
          text.bytes += '\x1A' + dos::Sauce(bytes.size(), kind.lines.size());
          break;
      }
      texts.push_back(std::move(text));
    }
  }
  return texts;
}

}  // namespace samples
