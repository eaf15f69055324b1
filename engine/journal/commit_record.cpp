#include "engine/journal/commit_record.h"

#include <charconv>
#include <cstdio>

#include "engine/scan/checksum.h"
#include "engine/sys/system_calls.h"

namespace engine {
namespace {

// The header of each version, by its number.
constexpr std::string_view kHeaders[] = {"", "wisselmax commit 1\n", "wisselmax commit 2\n", "wisselmax commit 3\n"};
constexpr std::string_view kEnd = "end ";

// Values keep to one line: "%", control bytes and DEL as %XX.
std::string Escape(std::string_view value) {
  // Escaping the newline lets a name or text stand as one line: "a\nb" is written as "a%0Ab".
  // Bytes from 0x80 up pass unchanged, so UTF-8 stays readable.
  std::string out;
  for (const char c : value) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F || c == '%') {
      // Room for "%", two hex digits and the terminating NUL.
      char code[4];
      std::snprintf(code, sizeof code, "%%%02X", byte);
      out += code;
    } else {
      out += c;
    }
  }
  return out;
}

// Gives nothing when a "%" lacks two hex digits after it, so a damaged value is refused instead of
// being read as literal text.
std::optional<std::string> Unescape(std::string_view value) {
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '%') {
      out += value[i];
      continue;
    }
    unsigned byte = 0;
    // For "%4" at the end, i + 2 equals the size and the value is refused; "%41" just fits.
    if (i + 2 >= value.size()) return std::nullopt;
    // One good digit is not enough: "%4g" parses as 4 but stops a character early, which the check
    // on `end` catches.
    const auto [end, error] = std::from_chars(value.data() + i + 1, value.data() + i + 3, byte, 16);
    if (error != std::errc() || end != value.data() + i + 3) return std::nullopt;
    out += static_cast<char>(byte);
    i += 2;
  }
  return out;
}

std::string Hex(std::uint64_t value) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
  return text;
}

// The whole text must be the number: empty text, a leading space, trailing characters or a value
// too large for Number all fail.
template <typename Number>
bool ParseNumber(std::string_view text, Number& value, int base = 10) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  return error == std::errc() && end == text.data() + text.size();
}

// On a malformed value `into` keeps what it held.
bool UnescapeInto(std::string_view value, std::string& into) {
  const auto plain = Unescape(value);
  if (plain) into = *plain;
  return plain.has_value();
}

// A device and an inode: "2049 1234".
std::string KeyText(dev_t device, ino_t inode) { return std::to_string(device) + " " + std::to_string(inode); }

// Splits at the first space; a second one ends up in the inode's text and fails there.
bool ParseKey(std::string_view text, dev_t& device, ino_t& inode) {
  const std::size_t gap = text.find(' ');
  return gap != std::string_view::npos && ParseNumber(text.substr(0, gap), device) &&
         ParseNumber(text.substr(gap + 1), inode);
}

// A size and a checksum: "123 00000000deadbeef".
bool ParseSized(std::string_view text, std::uint64_t& size, std::uint64_t& sum) {
  const std::size_t space = text.find(' ');
  return space != std::string_view::npos && ParseNumber(text.substr(0, space), size) &&
         ParseNumber(text.substr(space + 1), sum, 16);
}

// One line of a record: its key, how its value is written and read back,
// and the first version that has it.
struct Field {
  std::string_view key;
  std::string (*write)(const CommitRecord&);
  // False refuses the whole record; what it has set by then is dropped with it.
  bool (*read)(std::string_view, CommitRecord&);
  // Records of an older version neither write nor expect the field.
  int since = 1;
};

// The member is a template argument, not a captured value, so the lambdas capture nothing and
// convert to the plain function pointers of Field.
template <std::string CommitRecord::*text>
constexpr Field TextField(std::string_view key, int since = 1) {
  return {key, [](const CommitRecord& r) { return Escape(r.*text); },
          [](std::string_view v, CommitRecord& r) { return UnescapeInto(v, r.*text); }, since};
}

template <FileKey CommitRecord::*copy>
constexpr Field CopyField(std::string_view key) {
  return {key, [](const CommitRecord& r) { return KeyText((r.*copy).device, (r.*copy).inode); },
          [](std::string_view v, CommitRecord& r) { return ParseKey(v, (r.*copy).device, (r.*copy).inode); }};
}

template <std::uint64_t CommitRecord::*size, std::uint64_t CommitRecord::*sum>
constexpr Field SizedField(std::string_view key) {
  return {key, [](const CommitRecord& r) { return std::to_string(r.*size) + " " + Hex(r.*sum); },
          [](std::string_view v, CommitRecord& r) { return ParseSized(v, r.*size, r.*sum); }};
}

// Indexed by the value of CommitRecord::Phase, so the order must follow that enum.
constexpr std::string_view kPhases[] = {"prepare", "overwrite"};
constexpr std::string_view kInodes[] = {"fresh", "lasting"};

// In the order they are written, and must be read.
constexpr Field kFields[] = {
    {"phase", [](const CommitRecord& r) { return std::string(kPhases[static_cast<int>(r.phase)]); },
     [](std::string_view v, CommitRecord& r) {
       r.phase = v == kPhases[0] ? CommitRecord::Phase::kPrepare : CommitRecord::Phase::kOverwrite;
       return v == kPhases[0] || v == kPhases[1];
     }},
    TextField<&CommitRecord::folder>("folder"),
    TextField<&CommitRecord::name>("name"),
    {"file", [](const CommitRecord& r) { return KeyText(r.device, r.inode); },
     [](std::string_view v, CommitRecord& r) { return ParseKey(v, r.device, r.inode); }},
    {"file-system", [](const CommitRecord& r) { return Hex(r.fileSystem); },
     [](std::string_view v, CommitRecord& r) { return ParseNumber(v, r.fileSystem, 16); }, 2},
    {"inodes", [](const CommitRecord& r) { return std::string(kInodes[r.inodesLast ? 1 : 0]); },
     [](std::string_view v, CommitRecord& r) {
       r.inodesLast = v == kInodes[1];
       return v == kInodes[0] || v == kInodes[1];
     },
     2},
    TextField<&CommitRecord::boot>("boot", 3),
    TextField<&CommitRecord::backup>("backup"),
    TextField<&CommitRecord::hidden>("hidden"),
    CopyField<&CommitRecord::hiddenCopy>("hidden-copy"),
    SizedField<&CommitRecord::oldSize, &CommitRecord::oldSum>("old"),
    TextField<&CommitRecord::keptFolder>("kept-folder"),
    TextField<&CommitRecord::kept>("kept"),
    CopyField<&CommitRecord::keptCopy>("kept-copy"),
    SizedField<&CommitRecord::newSize, &CommitRecord::newSum>("new"),
    {"old-blocks", [](const CommitRecord& r) { return Hex(r.oldBlocks); },
     [](std::string_view v, CommitRecord& r) { return ParseNumber(v, r.oldBlocks, 16); }, 3},
    TextField<&CommitRecord::search>("search", 2),
    TextField<&CommitRecord::replace>("replace", 2),
};

bool KnownVersion(int version) { return version >= 1 && version <= kRecordVersion; }

std::string Body(const CommitRecord& r) {
  // A version out of range is written as the current one: 7 would go out under the header of
  // version 2.
  const int version = KnownVersion(r.version) ? r.version : kRecordVersion;
  std::string body(kHeaders[version]);
  for (const Field& field : kFields) {
    if (field.since <= version) body.append(field.key).append(" ").append(field.write(r)).append("\n");
  }
  return body;
}

std::optional<CommitRecord> ParseBody(std::string_view body) {
  CommitRecord r;
  // Zero stands for no header matched. The search starts at 1 because the empty entry 0 would
  // match any text.
  r.version = 0;
  for (int version = 1; version <= kRecordVersion; ++version) {
    if (body.starts_with(kHeaders[version])) r.version = version;
  }
  if (r.version == 0) return std::nullopt;
  body.remove_prefix(kHeaders[r.version].size());
  // Each field of its version once, in the order they are written: a
  // record with one missing or twice is not one this program wrote.
  for (const Field& field : kFields) {
    // A field skipped here keeps its default: a version 1 record reads with fileSystem 0,
    // inodesLast true and empty search and replace.
    if (field.since > r.version) continue;
    const std::size_t newline = body.find('\n');
    if (newline == std::string_view::npos) return std::nullopt;
    const std::string_view line = body.substr(0, newline);
    body.remove_prefix(newline + 1);
    const std::string_view key = field.key;
    // The space after the key tells "file" from "file-system", which starts with it too. The size
    // check comes first so that the index stays inside the line. An empty value still has its
    // space.
    if (!line.starts_with(key) || line.size() == key.size() || line[key.size()] != ' ') return std::nullopt;
    if (!field.read(line.substr(key.size() + 1), r)) return std::nullopt;
  }
  // Text after the last field refuses the record as well.
  if (!body.empty()) return std::nullopt;
  return r;
}

}  // namespace

std::uint64_t FileSystemIdentity(int fd) {
  struct statvfs system {};
  struct stat info {};
  if (sys::Fstatvfs(fd, system) != 0 || sys::Fstat(fd, info) != 0) return 0;
  // XFS, FAT and FUSE give their device number, which a new device changes.
  const auto fsid = static_cast<std::uint64_t>(system.f_fsid);
  if (fsid != 0 && fsid != static_cast<std::uint64_t>(info.st_dev)) return fsid;
  const std::string volume = sys::VolumeName(fd);
  return volume.empty() ? 0 : Checksum::Of("volume " + volume);
}

bool NamesFileSystem(const CommitRecord& r) {
  return r.fileSystem != 0 && (r.version >= 3 || r.fileSystem != static_cast<std::uint64_t>(r.device));
}

void NoteFileSystem(int fd, CommitRecord& record) {
  record.fileSystem = FileSystemIdentity(fd);
  record.inodesLast = sys::InodesLast(fd);
  record.boot = sys::BootId();
}

std::string EncodeRecord(const CommitRecord& record, bool open) {
  const std::string body = Body(record);
  return std::string(open ? kOpenMark : kDoneMark) + body + std::string(kEnd) + Hex(Checksum::Of(body)) + "\n";
}

std::vector<StoredRecord> DecodeRecords(std::string_view journal, std::size_t* readTo) {
  std::vector<StoredRecord> records;
  std::size_t at = 0;
  while (at < journal.size()) {
    const std::string_view mark = journal.substr(at, kOpenMark.size());
    if (mark != kOpenMark && mark != kDoneMark && mark != kSeenMark) break;
    const std::size_t bodyStart = at + mark.size();
    const std::size_t endLine = journal.find("\nend ", bodyStart);
    if (endLine == std::string_view::npos) break;
    const std::size_t sumStart = endLine + 1 + kEnd.size();
    const std::size_t sumEnd = journal.find('\n', sumStart);
    if (sumEnd == std::string_view::npos) break;
    const std::string_view body = journal.substr(bodyStart, endLine + 1 - bodyStart);
    std::uint64_t sum = 0;
    if (!ParseNumber(journal.substr(sumStart, sumEnd - sumStart), sum, 16) || sum != Checksum::Of(body)) break;
    const auto record = ParseBody(body);
    if (!record) break;
    records.push_back({*record, at, mark != kDoneMark, mark == kSeenMark});
    at = sumEnd + 1;
  }
  if (readTo) *readTo = at;
  return records;
}

}  // namespace engine
