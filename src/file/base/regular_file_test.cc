/*
 * Exercises RegularFile on real files in a temporary directory. It covers reading up to the limit,
 * reading while the file changes underneath, and each kind of refusal with its exact message,
 * errno and refused type. ByteCountsAboveLimit is tested on its own, with sizes that round to the
 * same text.
 */
#include "file/base/regular_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "file/base/testing/temporary_directory.h"
#include "gtest/gtest.h"

namespace file {
namespace {

class RegularFileTest : public ::testing::Test {
 protected:
  std::string Write(const std::string& name, const std::string& bytes) {
    return temp_.Write(name, bytes);
  }

  const file_testing::TemporaryDirectory temp_{"regular_file"};
  // This is declared after temp_, so it is initialised from a directory that already exists.
  const std::string dir_ = temp_.path();
};

TEST_F(RegularFileTest, ReadsAFileUpToItsLimit) {
  const std::string path = Write("ten", "0123456789");
  std::string contents, error;
  ASSERT_TRUE(ReadRegularFile(path, 10, &contents, &error)) << error;
  EXPECT_EQ(contents, "0123456789");
  // A size equal to the limit passes, including an empty file with a limit of 0.
  ASSERT_TRUE(ReadRegularFile(Write("empty", ""), 0, &contents, &error)) << error;
  EXPECT_EQ(contents, "");
}

TEST_F(RegularFileTest, ReadsWhatOpenSawOrFailsWhenTheFileShrank) {
  const std::string path = Write("changing", "0123456789");
  RegularFile grown;
  std::string error;
  ASSERT_TRUE(grown.Open(path, 100, &error)) << error;
  // This rewrites the same file in place, so the open descriptor now sees 13 bytes. Only the 10
  // bytes Open saw are read.
  Write("changing", "0123456789abc");
  char bytes[10];
  ASSERT_TRUE(grown.ReadAllInto(bytes, &error)) << error;
  EXPECT_EQ(std::string(bytes, sizeof(bytes)), "0123456789");

  RegularFile shrunk;
  ASSERT_TRUE(shrunk.Open(path, 100, &error)) << error;
  // The file drops to 4 bytes after Open saw 10, so ReadAll must fail and leave contents empty.
  ASSERT_EQ(truncate(path.c_str(), 4), 0);
  std::string contents;
  EXPECT_FALSE(shrunk.ReadAll(&contents, &error));
  EXPECT_EQ(contents, "");
  EXPECT_EQ(error, "cannot read " + path + ": it shrank while it was read");
}

TEST_F(RegularFileTest, RefusesWhatIsNotASmallRegularFile) {
  // Opened for writing by nobody: a blocking open would never return.
  const std::string fifo = dir_ + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string huge = Write("huge", "");
  // The file is 3 GiB by size alone, and the size check refuses it before any byte would be read.
  ASSERT_EQ(truncate(huge.c_str(), int64_t{3} << 30), 0);  // sparse
  // These are the exact refusal messages. The FIFO is refused from its stat alone. A limit one
  // byte below 3 GiB also rounds to "3072 MiB", so exact byte counts are shown.
  const struct {
    std::string path;
    int64_t max_bytes;
    std::string note;
    std::string error;
  } cases[] = {
      {dir_ + "/missing", 100, "", "cannot read " + dir_ + "/missing: no such file"},
      {fifo, 100, "", "cannot read " + fifo + ": not a regular file"},
      {dir_, 100, "", "cannot read " + dir_ + ": not a regular file"},
      {huge, int64_t{64} << 20, " for models", huge + " is 3072 MiB, above the limit of 64 MiB for models"},
      {huge, (int64_t{3} << 30) - 1, "",
       huge + " is 3221225472 bytes, above the limit of 3221225471 bytes (3072 MiB)"},
      {Write("eleven", "01234567890"), 10, "", dir_ + "/eleven is 11 bytes, above the limit of 10 bytes"},
  };
  for (const auto& c : cases) {
    std::string contents = "untouched", error;
    EXPECT_FALSE(ReadRegularFile(c.path, c.max_bytes, &contents, &error, c.note)) << c.path;
    EXPECT_EQ(error, c.error);
  }
  // The system's reason stays apart from a refusal of the file itself,
  // which keeps the type it saw.
  RegularFile missing, refused, directory, large;
  std::string error;
  EXPECT_FALSE(missing.Open(dir_ + "/missing", 100, &error));
  EXPECT_EQ(missing.error_number(), ENOENT);
  EXPECT_EQ(missing.refused_type(), 0u);
  EXPECT_FALSE(refused.Open(fifo, 100, &error));
  EXPECT_EQ(refused.error_number(), 0);
  EXPECT_EQ(refused.refused_type(), static_cast<mode_t>(S_IFIFO));
  EXPECT_FALSE(directory.Open(dir_, 100, &error));
  EXPECT_EQ(directory.refused_type(), static_cast<mode_t>(S_IFDIR));
  // With a limit of 100, the 3 GiB regular file is a size refusal: errno stays 0 and the type is
  // S_IFREG.
  EXPECT_FALSE(large.Open(huge, 100, &error));
  EXPECT_EQ(large.error_number(), 0);
  EXPECT_EQ(large.refused_type(), static_cast<mode_t>(S_IFREG));
}

// A size above its limit reads above it: where the rounded texts of both
// are the same, the exact byte counts show the difference.
TEST(ByteCountsAboveLimitTest, ShowsTheDifference) {
  // Values that round alike, and so show exact counts, sit beside values that differ or are equal,
  // which keep the rounded text.
  constexpr int64_t kMiB = 1 << 20;
  const struct {
    int64_t bytes;
    int64_t limit;
    std::string shown_bytes;
    std::string shown_limit;
  } cases[] = {
      {100, 99, "100 bytes", "99 bytes"},
      {kMiB, kMiB - 1, "1 MiB", "1048575 bytes"},
      {kMiB + 1, kMiB, "1048577 bytes", "1048576 bytes (1 MiB)"},
      {3 * kMiB / 2 + 1, 3 * kMiB / 2, "1572865 bytes", "1572864 bytes (1.5 MiB)"},
      // 8193 x 8192 pixels of 4 bytes above 256 MiB.
      {268468224, 256 * kMiB, "268468224 bytes", "268435456 bytes (256 MiB)"},
      {1001 * kMiB, 1000 * kMiB, "1001 MiB", "1000 MiB"},
      {int64_t{3} << 30, 256 * kMiB, "3072 MiB", "256 MiB"},
      {5 * kMiB, 5 * kMiB, "5 MiB", "5 MiB"},
  };
  for (const auto& c : cases) {
    const ByteCounts counts = ByteCountsAboveLimit(c.bytes, c.limit);
    EXPECT_EQ(counts.bytes, c.shown_bytes) << c.bytes << " above " << c.limit;
    EXPECT_EQ(counts.limit, c.shown_limit) << c.bytes << " above " << c.limit;
  }
}

}  // namespace
}  // namespace file
