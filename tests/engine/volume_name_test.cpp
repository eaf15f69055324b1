#include "engine/sys/volume_name.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine_test_support.h"

namespace engine::sys {
namespace {

// What a command prints, its last line end dropped.
std::string Output(const std::string& command) {
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char chunk[256];
    while (std::fgets(chunk, sizeof chunk, pipe)) out += chunk;
    ::pclose(pipe);
  }
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// Each format whose f_fsid is its device number, made in an image file:
// its name is read from its first block as blkid names the volume.
TEST(VolumeName, IsReadFromTheStartOfEachFormatAsBlkidNamesIt) {
  if (std::system("command -v blkid >/dev/null") != 0) GTEST_SKIP() << "no blkid here";
  const testing::TempDir dir;
  const std::string image = dir.Path("volume.img");
  struct Format {
    const char* what;
    const char* tool;
    std::string make;  // the image's path appended
  };
  const Format formats[] = {
      {"FAT12", "mkfs.vfat", "mkfs.vfat -F 12 -i 1234ABCD -C"},
      {"FAT16", "mkfs.vfat", "mkfs.vfat -F 16 -i 0BADF00D -C"},
      {"FAT32", "mkfs.vfat", "mkfs.vfat -F 32 -i C0FFEE42 -C"},
      {"exFAT", "mkfs.exfat", "truncate -s 8M '$IMAGE' && mkfs.exfat"},
      {"NTFS", "mkntfs", "truncate -s 8M '$IMAGE' && mkntfs -F -Q -q"},
      {"XFS", "mkfs.xfs", "truncate -s 320M '$IMAGE' && mkfs.xfs -q -f"},
  };
  for (const Format& f : formats) {
    if (std::system((std::string("command -v ") + f.tool + " >/dev/null").c_str()) != 0) continue;
    std::remove(image.c_str());
    std::string make = f.make;
    for (std::size_t at; (at = make.find("$IMAGE")) != std::string::npos;) make.replace(at, 6, image);
    // mkfs.vfat -C takes the size in KiB after the image.
    make += " '" + image + "'" + (make.starts_with("mkfs.vfat") ? " 40000" : "") + " >/dev/null 2>&1";
    if (std::system(make.c_str()) != 0) {
      ADD_FAILURE() << f.what << ": could not be made: " << make;
      continue;
    }
    std::string start(kVolumeStart, '\0');
    const int fd = ::open(image.c_str(), O_RDONLY);
    ASSERT_EQ(::pread(fd, start.data(), start.size(), 0), static_cast<ssize_t>(start.size())) << f.what;
    ::close(fd);
    const std::string named = VolumeNameListed(Output("blkid -o value -s UUID '" + image + "'"));
    EXPECT_FALSE(named.empty()) << f.what;
    EXPECT_EQ(VolumeNameIn(start), named) << f.what;
  }
  EXPECT_EQ(VolumeNameIn(std::string(kVolumeStart, 'x')), "") << "a format not known here";
  EXPECT_EQ(VolumeNameListed("1234-ABCD"), "1234abcd");
  EXPECT_EQ(VolumeNameListed("0000-0000"), "") << "none at all";
}

}  // namespace
}  // namespace engine::sys
