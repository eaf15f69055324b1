// A volume's own name for itself, as blkid gives it (its UUID, or the
// serial number FAT, exFAT and NTFS keep): a name that outlasts a new
// device and a new mount, where the file system's f_fsid is only its
// device number. Written as the bytes' hex digits in the order blkid
// shows them, lower case, without dashes, whichever way it was found.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace engine::sys {

// How much of a device's start VolumeNameIn reads.
inline constexpr std::size_t kVolumeStart = 4096;

// `count` bytes from `offset`, in that order or last first.
inline std::string HexOf(std::string_view bytes, std::size_t offset, std::size_t count, bool lastFirst = false) {
  constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (std::size_t i = 0; i < count; ++i) {
    const auto byte = static_cast<unsigned char>(bytes[offset + (lastFirst ? count - 1 - i : i)]);
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 15];
  }
  return hex.find_first_not_of('0') == std::string::npos ? "" : hex;
}

// The name in the first kVolumeStart bytes of a device, for the formats
// whose f_fsid is their device number; "" for any other.
inline std::string VolumeNameIn(std::string_view start) {
  const auto at = [&](std::size_t offset, std::string_view text) {
    return start.size() >= offset + text.size() && start.substr(offset, text.size()) == text;
  };
  if (start.size() < 512) return "";
  // XFS: its superblock's UUID.
  if (at(0, "XFSB")) return HexOf(start, 32, 16);
  // exFAT and NTFS: the boot sector's serial number, a little-endian word.
  if (at(3, "EXFAT   ")) return HexOf(start, 100, 4, true);
  if (at(3, "NTFS    ")) return HexOf(start, 72, 8, true);
  // FAT: the serial number of the extended boot record (signature 29h),
  // where FAT32 keeps it and where FAT12 and FAT16 do.
  if (!at(510, "\x55\xAA")) return "";
  if (at(66, "\x29") && at(82, "FAT32   ")) return HexOf(start, 67, 4, true);
  if (at(38, "\x29") && (at(54, "FAT12   ") || at(54, "FAT16   ") || at(54, "FAT     "))) {
    return HexOf(start, 39, 4, true);
  }
  return "";
}

// A name as /dev/disk/by-uuid lists it ("1234-ABCD"), written the same way.
inline std::string VolumeNameListed(std::string_view listed) {
  std::string name;
  for (const char c : listed) {
    if (c == '-') continue;
    const bool digit = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!digit) return "";
    name += static_cast<char>(c >= 'A' && c <= 'F' ? c - 'A' + 'a' : c);
  }
  return name.find_first_not_of('0') == std::string::npos ? "" : name;
}

}  // namespace engine::sys
