/*
 * Tests the file-system helpers against a fresh temporary directory for each test. SetUp creates
 * the directory with mkdtemp, the tests build paths under it, and TearDown removes it again. A
 * small helper writes raw bytes and another checks that a path is a directory, so results are
 * checked with plain POSIX calls rather than with the code under test.
 */
#include "vision/zendrik_legacy/esm/FileSystem.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "gtest/gtest.h"
#include "vision/zendrik_legacy/esm/Error.h"

namespace {

class FileSystemTest : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X characters in place, so the pattern must be a writable array.
    char pattern[] = "/tmp/esm_fs_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
  }
  void TearDown() override {
    // The quotes keep the removal to exactly the directory mkdtemp created.
    std::string command = "rm -rf '" + root_ + "'";
    ASSERT_EQ(system(command.c_str()), 0);
  }
  void write(const std::string& pathA, const std::string& bytesA) {
    FILE* file = fopen(pathA.c_str(), "wb");
    fwrite(bytesA.data(), 1, bytesA.size(), file);
    fclose(file);
  }
  bool isDir(const std::string& pathA) {
    struct stat info;
    return stat(pathA.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
  }
  std::string root_;
};

TEST_F(FileSystemTest, CreateDirMakesEveryMissingParent) {
  mkdir((root_ + "/a").c_str(), 0700);
  // Mixes a backslash into the path. Only "a" exists beforehand, so "b" and "c" must both be
  // created.
  esm_createDir((root_ + "/a\\b/c").c_str(), 0700);
  EXPECT_TRUE(isDir(root_ + "/a/b/c"));
  esm_createDir((root_ + "/x/y//").c_str(), 0700);
  EXPECT_TRUE(isDir(root_ + "/x/y"));
  // None of these three calls creates anything or throws: ".", only slashes, and null.
  esm_createDir(".", 0700);
  esm_createDir("///", 0700);
  esm_createDir(static_cast<const char*>(nullptr), 0700);
  write(root_ + "/file", "x");
  // "file" is a regular file, so creating "sub" under it fails and the call throws.
  EXPECT_THROW(esm_createDir((root_ + "/file/sub/deeper").c_str(), 0700), ert_Error);
}

TEST_F(FileSystemTest, CopySizeRenameRemove) {
  std::string source = root_ + "/source.bin";
  std::string data(40000, 'd');
  data[39999] = 'e';
  write(source, data);
  EXPECT_EQ(esm_filesize(source.c_str()), 40000);
  std::string target = root_ + "/target.bin";
  // esm_copy returns the very pointer it was given as the target.
  EXPECT_EQ(esm_copy(source.c_str(), target.c_str()), target.c_str());
  EXPECT_EQ(esm_filesize(target.c_str()), 40000);
  // Onto itself (the same path once normalised): nothing happens.
  std::string same = root_ + "/./source.bin";
  // The "/./" spelling normalises to the source itself, so the copy is skipped and the size is
  // unchanged.
  EXPECT_EQ(esm_copy(source.c_str(), same.c_str()), same.c_str());
  EXPECT_EQ(esm_filesize(source.c_str()), 40000);

  std::string renamed = root_ + "/renamed.bin";
  EXPECT_EQ(esm_rename(target.c_str(), renamed.c_str()), renamed.c_str());
  // The first rename already moved the source away, so the second one fails and returns null.
  EXPECT_EQ(esm_rename(target.c_str(), renamed.c_str()), nullptr);
  EXPECT_TRUE(esm_accessible(renamed.c_str(), 4));
  esm_remove(renamed.c_str());
  EXPECT_FALSE(esm_accessible(renamed.c_str(), 0));
  // Both calls open the removed file for reading, and that open raises esm_NotFoundError.
  EXPECT_THROW(esm_filesize(renamed.c_str()), esm_NotFoundError);
  EXPECT_THROW(esm_copy(renamed.c_str(), target.c_str()), esm_NotFoundError);
}

TEST_F(FileSystemTest, EmptyFilesAndPaths) {
  std::string path = root_ + "/empty";
  write(path, "content");
  // The file already holds content, so this checks that it is truncated to zero bytes.
  esm_createEmptyFile(path.c_str());
  EXPECT_EQ(esm_filesize(path.c_str()), 0);
  EXPECT_TRUE(esm_absolutePath("/x"));
  EXPECT_TRUE(esm_absolutePath("c:/x"));
  EXPECT_FALSE(esm_absolutePath("c:\\x"));
  EXPECT_FALSE(esm_absolutePath(""));
  EXPECT_FALSE(esm_absolutePath("x/y"));
  // The backslash becomes a slash, so the directory appears under the root.
  EXPECT_EQ(esm_mkdir((root_ + "\\made").c_str(), 0700), 0);
  EXPECT_TRUE(isDir(root_ + "/made"));
}

TEST(ReverseBytesTest, EachElementInPlace) {
  uint8 block[] = {1, 2, 3, 4, 5, 6, 7, 8};
  esm_reverseBytes(block, 4, 2);
  EXPECT_EQ(std::string(block, block + 8), std::string("\4\3\2\1\x8\x7\x6\x5", 8));
  esm_reverseBytes(block, 8, 1);
  EXPECT_EQ(std::string(block, block + 8), std::string("\x5\x6\x7\x8\1\2\3\4", 8));
  // A width of 3 is not supported, so the block keeps its previous contents.
  esm_reverseBytes(block, 3, 2);
  EXPECT_EQ(block[0], 5);
}

}  // namespace
