/*
 * Tests the file helpers against real files, using a fresh temporary root per test. It covers read
 * and write round trips and their exact error messages, NV21 dumps, JPEG encoding of one synthetic
 * frame given as RGB, RGBA and NV21, and zip extraction. The archives are built with libzip and
 * include entries naming paths outside the output directory, empty and damaged archives, and an
 * archive whose headers declare far more data than it holds. Each test writes its own files under
 * root_ and extracts into out_.
 */
#include "vision/sarvell/utils/file_helpers.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "image/wimage/sandboxed_if_possible_wimage_io.h"
#include "image/wimage/wimage_util.h"

namespace sarvell {
namespace file_helpers_test {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// Far above every file these tests write.
constexpr std::int64_t kMaxBytes = 64 << 20;

class FileHelpersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/file_helpers_test.XXXXXX";
    // mkdtemp fills in the XXXXXX, giving each test its own root. out_ is created inside it
    // because UnzipFile never creates its target.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    out_ = root_ + "/out";
    ASSERT_EQ(mkdir(out_.c_str(), 0700), 0);
  }
  void TearDown() override {
    std::string command = "rm -rf '" + root_ + "'";
    // Removes the whole root, extracted files included. A failed removal fails the test.
    ASSERT_EQ(std::system(command.c_str()), 0);
  }

  bool Exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
  }

  // Writes a zip archive of `entries` (name, contents) with libzip.
  std::string MakeZip(const std::vector<std::pair<std::string, std::string>>& entries,
                      int compression = ZIP_CM_DEFLATE) {
    // Every call overwrites the same archive path, so a test works with one archive at a time.
    const std::string path = root_ + "/archive.zip";
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    EXPECT_NE(archive, nullptr);
    for (const auto& entry : entries) {
      zip_source_t* source =
          zip_source_buffer(archive, entry.second.data(), entry.second.size(), 0);
      const zip_int64_t index =
          zip_file_add(archive, entry.first.c_str(), source, ZIP_FL_ENC_UTF_8);
      EXPECT_GE(index, 0) << zip_strerror(archive);
      // Compression is set per entry. ZIP_CM_STORE keeps the data raw, so a test can patch header
      // fields at known offsets.
      zip_set_file_compression(archive, static_cast<zip_uint64_t>(index),
                               compression, 0);
    }
    EXPECT_EQ(zip_close(archive), 0);
    return path;
  }

  util::Status Unzip(const std::string& archive_path) {
    const int fd = open(archive_path.c_str(), O_RDONLY);
    EXPECT_GE(fd, 0);
    // UnzipFile takes a descriptor, so the helper opens the archive around the call and closes it
    // afterwards.
    util::Status status = UnzipFile(fd, out_);
    close(fd);
    return status;
  }

  std::string root_;
  std::string out_;
};

TEST_F(FileHelpersTest, WriteAndReadBack) {
  const std::string path = root_ + "/f.bin";
  // Five bytes with an embedded NUL and a newline show that writing and reading are binary and not
  // cut short at a NUL.
  const std::string contents("a\0b\nc", 5);
  ASSERT_TRUE(WriteStringToFile(contents, path).ok());
  util::StatusOr<std::string> read = ReadFileToString(path, kMaxBytes);
  ASSERT_TRUE(read.ok()) << read.status();
  EXPECT_EQ(*read, contents);

  // Writing an empty string truncates the earlier five-byte file to zero bytes.
  ASSERT_TRUE(WriteStringToFile("", path).ok());
  EXPECT_EQ(*ReadFileToString(path, kMaxBytes), "");
}

TEST_F(FileHelpersTest, ReadErrors) {
  // The opener's reason, as INTERNAL.
  util::StatusOr<std::string> missing = ReadFileToString(root_ + "/missing", kMaxBytes);
  EXPECT_EQ(missing.status().code(), absl::StatusCode::kInternal);
  // The message is the opener's own reason, passed through unchanged.
  EXPECT_EQ(missing.status().message(), "cannot read " + root_ + "/missing: no such file");
  const std::string path = root_ + "/f.bin";
  ASSERT_TRUE(WriteStringToFile("12345", path).ok());
  // A limit of 4, one byte below the file's five bytes, is refused before anything is read.
  util::StatusOr<std::string> large = ReadFileToString(path, 4);
  EXPECT_EQ(large.status().code(), absl::StatusCode::kInternal);
  EXPECT_EQ(large.status().message(), path + " is 5 bytes, above the limit of 4 bytes");
}

TEST_F(FileHelpersTest, WriteErrors) {
  // The folder does not exist and the writer does not create folders, so the open fails.
  util::Status status = WriteStringToFile("x", root_ + "/no/such/dir/f");
  EXPECT_EQ(status.code(), absl::StatusCode::kInternal);
  EXPECT_EQ(status.message(), "Failed to open file " + root_ + "/no/such/dir/f");
}

TEST_F(FileHelpersTest, Nv21Image) {
  const std::string path = root_ + "/image.nv21";
  const std::vector<std::uint8_t> y = {1, 2, 3, 4, 5, 6};
  const std::vector<std::uint8_t> vu = {7, 8, 9, 10};
  // A 3 x 2 image gives six luma bytes and 3 * 2 / 2 = 3 chroma bytes, nine bytes in all. The
  // fourth vu byte is never written.
  ASSERT_TRUE(WriteNv21Image(path, y.data(), vu.data(), 3, 2, 2, 2).ok());
  EXPECT_EQ(*ReadFileToString(path, kMaxBytes), std::string("\1\2\3\4\5\6\7\10\11", 9));

  const std::string refused = root_ + "/refused.nv21";
  // A stride of 1 fails the RET_CHECK, whose message quotes the condition, and no file is created.
  util::Status status = WriteNv21Image(refused, y.data(), vu.data(), 3, 2, 2, 1);
  EXPECT_THAT(std::string(status.message()), HasSubstr(") pixel_stride_uv == 2 "));
  EXPECT_FALSE(Exists(refused));
}

// A frame of 16 x 8 pixels whose colour changes left to right: the same
// picture as RGB, RGBA and NV21 (studio-range BT.601).
struct Frame {
  std::vector<std::uint8_t> rgb, rgba, nv21;
};

Frame MakeFrame() {
  // Red rises by 12 and green falls by 10 per column, while blue stays fixed and every row is the
  // same. For example, column 0 is (40, 200, 90) and column 15 is (220, 50, 90).
  Frame f;
  const int w = 16, h = 8;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const int r = 40 + 12 * x, g = 200 - 10 * x, b = 90;
      f.rgb.insert(f.rgb.end(), {static_cast<std::uint8_t>(r),
                                 static_cast<std::uint8_t>(g),
                                 static_cast<std::uint8_t>(b)});
      f.rgba.insert(f.rgba.end(), {static_cast<std::uint8_t>(r),
                                   static_cast<std::uint8_t>(g),
                                   static_cast<std::uint8_t>(b), 7});
      // Luma is computed for every pixel and rounded by adding 0.5 before the cast truncates.
      f.nv21.push_back(static_cast<std::uint8_t>(
          16 + (65.738 * r + 129.057 * g + 25.064 * b) / 256 + 0.5));
    }
  }
  // Chroma is stored once per 2 x 2 block: h / 2 rows of w / 2 pairs. Each pair uses the colour at
  // the block's horizontal midpoint x + 0.5, with V written before U as NV21 orders them.
  for (int y = 0; y < h / 2; ++y) {
    for (int x = 0; x < w; x += 2) {
      const double r = 40 + 12 * (x + 0.5), g = 200 - 10 * (x + 0.5), b = 90;
      f.nv21.push_back(static_cast<std::uint8_t>(
          128 + (112.439 * r - 94.154 * g - 18.285 * b) / 256 + 0.5));
      f.nv21.push_back(static_cast<std::uint8_t>(
          128 + (-37.945 * r - 74.494 * g + 112.439 * b) / 256 + 0.5));
    }
  }
  return f;
}

ImageMetadata Metadata(ColorSpace space, int width, int height) {
  ImageMetadata metadata;
  metadata.set_width(width);
  metadata.set_height(height);
  metadata.set_color_space(space);
  return metadata;
}

TEST_F(FileHelpersTest, RawImagesBecomeJpeg) {
  const Frame frame = MakeFrame();
  const std::pair<ColorSpace, const std::vector<std::uint8_t>*> inputs[] = {
      {RGB, &frame.rgb}, {RGBA, &frame.rgba}, {NV21, &frame.nv21}};
  // The reference image is the RGB frame itself, and each of the three inputs must decode close to
  // it.
  WImageBufferC<unsigned char, 3> expected;
  expected.Allocate(16, 8);
  std::copy(frame.rgb.begin(), frame.rgb.end(), expected.ImageData());
  for (const auto& [space, pixels] : inputs) {
    SCOPED_TRACE(space);
    util::StatusOr<std::string> jpeg =
        WriteRawImage(pixels->data(), Metadata(space, 16, 8), 95);
    ASSERT_TRUE(jpeg.ok()) << jpeg.status();
    WImageBufferC<unsigned char, 3> decoded;
    ASSERT_TRUE(SandboxedIfPossibleWImageIO::DecodeJPEG(*jpeg, &decoded));
    // JPEG is lossy and the NV21 input has subsampled chroma, so the check is a PSNR floor rather
    // than equality.
    EXPECT_GT(WImageUtil::PSNR(decoded, expected), 30);
  }
  const std::string path = root_ + "/frame.jpg";
  ASSERT_TRUE(WriteRawImage(frame.rgb.data(), Metadata(RGB, 16, 8), path, 80).ok());
  util::StatusOr<std::string> file = ReadFileToString(path, kMaxBytes);
  ASSERT_TRUE(file.ok());
  // The path overload stores exactly the bytes that the in-memory overload returns for the same
  // pixels and quality.
  EXPECT_EQ(*file, *WriteRawImage(frame.rgb.data(), Metadata(RGB, 16, 8), 80));
}

TEST_F(FileHelpersTest, RawImageRefusals) {
  const Frame frame = MakeFrame();
  util::StatusOr<std::string> result =
      WriteRawImage(frame.rgb.data(), Metadata(GRAY, 16, 8), 80);
  EXPECT_EQ(result.status().code(), absl::StatusCode::kInternal);
  EXPECT_EQ(result.status().message(), "Colorspace not supported");
  result = WriteRawImage(nullptr, Metadata(RGB, 16, 8), 80);
  EXPECT_EQ(result.status().code(), absl::StatusCode::kInvalidArgument);
  EXPECT_EQ(result.status().message(), "Invalid input raw image buffer.");
  // Sizes from the metadata that no image can have are an error, not a stop.
  result = WriteRawImage(frame.rgb.data(), Metadata(RGB, -4, 8), 80);
  EXPECT_EQ(result.status().code(), absl::StatusCode::kInvalidArgument);
  result = WriteRawImage(frame.rgb.data(), Metadata(RGB, 1 << 30, 8), 80);
  EXPECT_EQ(result.status().code(), absl::StatusCode::kInvalidArgument);
  // A 0 x 0 size passes allocation but fails in conversion.
  result = WriteRawImage(frame.rgb.data(), Metadata(RGB, 0, 0), 80);
  EXPECT_EQ(result.status().message(), "Could not convert to RGB format.");
  const util::Status status = WriteRawImage(
      frame.rgb.data(), Metadata(GRAY, 16, 8), root_ + "/gray.jpg", 80);
  EXPECT_EQ(status.message(), "Colorspace not supported");
  // The path overload returns the encoding error before opening the file, so nothing is created.
  EXPECT_FALSE(Exists(root_ + "/gray.jpg"));
}

TEST_F(FileHelpersTest, UnzipWritesEveryEntry) {
  // At 200000 bytes, b.bin spans three full 64 KiB read chunks plus a remainder. The empty entry c
  // has size 0, so its read loop never runs.
  const std::string big(200000, 'z');
  ASSERT_TRUE(Unzip(MakeZip({{"a.txt", "alpha"}, {"b.bin", big}, {"c", ""}})).ok());
  EXPECT_EQ(*ReadFileToString(out_ + "/a.txt", kMaxBytes), "alpha");
  EXPECT_EQ(*ReadFileToString(out_ + "/b.bin", kMaxBytes), big);
  EXPECT_EQ(*ReadFileToString(out_ + "/c", kMaxBytes), "");
}

TEST_F(FileHelpersTest, UnzipRefusesEntriesOutsideTheDirectory) {
  // Each name is either absolute or cleans to something that is or starts with "..".
  for (const char* name : {"../x", "a/../../x", "/tmp/x_from_zip", ".."}) {
    util::Status status = Unzip(MakeZip({{name, "evil"}}));
    EXPECT_EQ(status.code(), absl::StatusCode::kInternal) << name;
    EXPECT_EQ(status.message(),
              std::string("Refusing zip entry outside the output directory: ") + name);
  }
  // No refused entry wrote anything next to out_.
  EXPECT_FALSE(Exists(root_ + "/x"));
  // A ".." that stays inside the directory is allowed, and the file lands at the cleaned name.
  EXPECT_TRUE(Unzip(MakeZip({{"a/../inside", "ok"}})).ok());
  EXPECT_EQ(*ReadFileToString(out_ + "/inside", kMaxBytes), "ok");
}

TEST_F(FileHelpersTest, UnzipEmptyAndDamagedArchives) {
  // The end-of-central-directory record of an archive without entries.
  const std::string empty_archive = root_ + "/empty.zip";
  ASSERT_TRUE(WriteStringToFile(std::string("PK\x05\x06", 4) + std::string(18, '\0'),
                                empty_archive)
                  .ok());
  // With no entries the extraction loop never runs, and the result is OK.
  EXPECT_TRUE(Unzip(empty_archive).ok());

  const std::string empty_file = root_ + "/empty";
  ASSERT_TRUE(WriteStringToFile("", empty_file).ok());
  // Zero bytes make the size 0, which is refused before mapping.
  EXPECT_THAT(std::string(Unzip(empty_file).message()),
              StartsWith("Failed to seek file size, errno="));

  const std::string garbage = root_ + "/garbage";
  ASSERT_TRUE(WriteStringToFile("not a zip archive at all", garbage).ok());
  // Bytes without zip structure map fine but fail to open as an archive.
  EXPECT_EQ(Unzip(garbage).message(), "Cannot open zip file from mapped buffer");
}

// Overwrites the little-endian 32-bit value at `offset`.
void Patch32(std::string* bytes, std::size_t offset, std::uint32_t value) {
  // Writes the low byte first, at offset, then offset + 1, up to offset + 3.
  for (int i = 0; i < 4; ++i) (*bytes)[offset + i] = static_cast<char>(value >> (8 * i));
}

TEST_F(FileHelpersTest, UnzipDoesNotTrustDeclaredSizes) {
  // The entry is stored rather than deflated, so its declared size is read as the raw data length.
  std::string bytes =
      *ReadFileToString(MakeZip({{"a", "0123456789"}}, ZIP_CM_STORE), kMaxBytes);
  // Declare 2 GiB of stored data in the local header (offset 22) and the
  // central directory entry (offset 24 of the record that starts "PK\1\2").
  Patch32(&bytes, 22, 0x7FFFFFFF);
  const std::size_t central = bytes.find(std::string("PK\x01\x02", 4));
  ASSERT_NE(central, std::string::npos);
  Patch32(&bytes, central + 24, 0x7FFFFFFF);
  const std::string patched = root_ + "/patched.zip";
  ASSERT_TRUE(WriteStringToFile(bytes, patched).ok());
  util::Status status = Unzip(patched);
  // The ten real bytes run out long before the declared size, so the read loop fails without
  // growing toward 2 GiB, and no file is written.
  EXPECT_EQ(status.message(), "Unzipping failed for file: a");
  EXPECT_FALSE(Exists(out_ + "/a"));
}

}  // namespace
}  // namespace file_helpers_test
}  // namespace sarvell
