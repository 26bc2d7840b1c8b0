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
  const std::string dir_ = temp_.path();
};

TEST_F(RegularFileTest, ReadsAFileUpToItsLimit) {
  const std::string path = Write("ten", "0123456789");
  std::string contents, error;
  ASSERT_TRUE(ReadRegularFile(path, 10, &contents, &error)) << error;
  EXPECT_EQ(contents, "0123456789");
  ASSERT_TRUE(ReadRegularFile(Write("empty", ""), 0, &contents, &error)) << error;
  EXPECT_EQ(contents, "");
}

TEST_F(RegularFileTest, RefusesWhatIsNotASmallRegularFile) {
  // Opened for writing by nobody: a blocking open would never return.
  const std::string fifo = dir_ + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string huge = Write("huge", "");
  ASSERT_EQ(truncate(huge.c_str(), int64_t{3} << 30), 0);  // sparse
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
  EXPECT_FALSE(large.Open(huge, 100, &error));
  EXPECT_EQ(large.error_number(), 0);
  EXPECT_EQ(large.refused_type(), static_cast<mode_t>(S_IFREG));
}

}  // namespace
}  // namespace file
