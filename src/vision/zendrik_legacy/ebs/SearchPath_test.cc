/*
 * Tests path resolution against a fixture that makes two temporary directories, lists them in
 * TEST_VORN_PATH and places model.emd in the second and both.emd in each, so the order of the
 * search shows in the results. Other tests cover the extension tables and the deprecated functions
 * without the fixture. SetUp builds the tree and sets the variable; TearDown unsets it and removes
 * the whole tree, including files the tests add (the "sub" directory, renamed.emd), so each test
 * starts from the same layout.
 */
#include "vision/zendrik_legacy/ebs/SearchPath.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/ClassRegistry.h"
#include "vision/zendrik_legacy/esm/Error.h"

namespace search_path_test {
namespace {

using ::testing::HasSubstr;

class SearchPathTest : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the Xs in place, so the pattern has to be a writable array; root_ then
    // takes the created name.
    char pattern[] = "/tmp/ebs_path_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    first_ = root_ + "/first";
    // first_ lacks a trailing slash and second_ has one, so the tests can check that a "/" is
    // added only when it is missing: list[0] is first_ + "/", list[1] is second_ unchanged.
    second_ = root_ + "/second/";
    mkdir(first_.c_str(), 0700);
    mkdir(second_.c_str(), 0700);
    touch(second_ + "model.emd");
    touch(first_ + "/both.emd");
    touch(second_ + "both.emd");
    // Separated by a semicolon and a blank; the second keeps its slash.
    setenv("TEST_VORN_PATH", (first_ + "; " + second_).c_str(), 1);
  }
  void TearDown() override {
    unsetenv("TEST_VORN_PATH");
    // The quotes keep the command a single path for the shell; a failing removal fails the test.
    std::string command = "rm -rf '" + root_ + "'";
    ASSERT_EQ(system(command.c_str()), 0);
  }
  // Opening with "w" creates an empty file, or empties an existing one.
  static void touch(const std::string& pathA) {
    FILE* file = fopen(pathA.c_str(), "w");
    ASSERT_NE(file, nullptr);
    fclose(file);
  }
  std::string root_;
  std::string first_;
  std::string second_;
};

// Every call here passes mode 4 as the access test; only the directory order and the existence of
// the files decide the results.
TEST_F(SearchPathTest, ComposePathSearchesTheListedDirectoriesInOrder) {
  bool found = false;
  EXPECT_EQ(std::string(ebs_composePath("model.emd", "TEST_VORN_PATH", 4, &found).cStr()),
            second_ + "model.emd");
  EXPECT_TRUE(found);
  // both.emd is in both directories; the first listed wins, and the separator is inserted between
  // first_ and the name.
  EXPECT_EQ(std::string(ebs_composePath("both.emd", "TEST_VORN_PATH", 4, &found).cStr()),
            first_ + "/both.emd");
  // Not found: backslashes become "/" and found is cleared.
  EXPECT_STREQ(ebs_composePath("sub\\none.emd", "TEST_VORN_PATH", 4, &found).cStr(), "sub/none.emd");
  EXPECT_FALSE(found);
  // An absolute name comes back unchanged, backslash included; "C:/x" counts as absolute too.
  EXPECT_STREQ(ebs_composePath("/abs\\x", "TEST_VORN_PATH", 4, &found).cStr(), "/abs\\x");
  EXPECT_STREQ(ebs_composePath("C:/x", "TEST_VORN_PATH", 4, nullptr).cStr(), "C:/x");
  // With the variable unset the name comes back as given, without separator conversion.
  EXPECT_STREQ(ebs_composePath("a\\b", "UNSET_VARIABLE_OF_THE_TEST", 4, nullptr).cStr(), "a\\b");

  ebs_StringList list = ebs_rootPathList("TEST_VORN_PATH");
  ASSERT_EQ(list.size(), 2);
  EXPECT_EQ(std::string(list[0].cStr()), first_ + "/");
  EXPECT_EQ(std::string(list[1].cStr()), second_);
  EXPECT_EQ(ebs_rootPathList("UNSET_VARIABLE_OF_THE_TEST").size(), 0);
}

TEST_F(SearchPathTest, RootsAndRelativePaths) {
  bool found = false;
  // The root is returned with its trailing slash, which is why it equals second_ exactly.
  EXPECT_EQ(std::string(ebs_getRootPath("model.emd", "TEST_VORN_PATH", 4, &found).cStr()), second_);
  EXPECT_TRUE(found);
  EXPECT_STREQ(ebs_getRootPath("none.emd", "TEST_VORN_PATH", 4, &found).cStr(), "");
  EXPECT_FALSE(found);
  EXPECT_TRUE(ebs_rootPathExist(first_.c_str(), "TEST_VORN_PATH"));
  // root_ is the parent of both listed directories but is not listed itself, so it does not count.
  EXPECT_TRUE(ebs_rootPathExist("", "TEST_VORN_PATH"));
  EXPECT_FALSE(ebs_rootPathExist(root_.c_str(), "TEST_VORN_PATH"));

  // The file need not exist: found is set because the path lies under a listed directory, and that
  // prefix plus its "/" is stripped.
  std::string inside = first_ + "/deep/file.emd";
  EXPECT_STREQ(ebs_convertToRelativePath(inside.c_str(), "TEST_VORN_PATH", 4, &found).cStr(),
               "deep/file.emd");
  EXPECT_TRUE(found);
  EXPECT_STREQ(ebs_convertToRelativePath("/elsewhere/file.emd", "TEST_VORN_PATH", 4, &found).cStr(),
               "/elsewhere/file.emd");
  EXPECT_FALSE(found);

  EXPECT_TRUE(ebs_accessible("model.emd", "TEST_VORN_PATH", 4));
  // With a null variable only the bare name is tested, so the file in second_ is not reached.
  EXPECT_FALSE(ebs_accessible("model.emd", nullptr, 4));
  // The argument itself is returned, not its composed path.
  EXPECT_STREQ(ebs_accessiblePath("none.emd", "model.emd", "TEST_VORN_PATH", 4), "model.emd");
  EXPECT_EQ(ebs_accessiblePath("none.emd", "other.emd", "TEST_VORN_PATH", 4), nullptr);
}

TEST_F(SearchPathTest, DataNamesStayInsideTheirDirectories) {
  bool found = false;
  std::string referring = root_ + "/second";
  // "./" binds to the referring directory, and a "/" is inserted after it.
  EXPECT_EQ(std::string(ebs_composeDataPath("./model.emd", referring.c_str(), "TEST_VORN_PATH", 4,
                                            &found).cStr()),
            referring + "/model.emd");
  EXPECT_TRUE(found);
  EXPECT_EQ(std::string(ebs_composeDataPath("model.emd", "", "TEST_VORN_PATH", 4, &found).cStr()),
            second_ + "model.emd");
  // The sub directory must exist for "sub/../model.emd" to resolve; the ".." stays within the
  // name's start, so it is accepted and returned without normalising.
  mkdir((second_ + "sub").c_str(), 0700);
  EXPECT_EQ(std::string(ebs_composeDataPath("sub/../model.emd", "", "TEST_VORN_PATH", 4, &found)
                            .cStr()),
            second_ + "sub/../model.emd");
  // Not found: the first candidate, inside the listed directories.
  EXPECT_EQ(std::string(ebs_composeDataPath("none.emd", "", "TEST_VORN_PATH", 4, &found).cStr()),
            first_ + "/none.emd");
  EXPECT_FALSE(found);
  // Without a search path, a name resolves next to the referring file only.
  EXPECT_EQ(std::string(ebs_composeDataPath("model.emd", referring.c_str(), "UNSET_VARIABLE_OF_THE_TEST",
                                            4, &found).cStr()),
            referring + "/model.emd");
  EXPECT_THROW(ebs_composeDataPath("model.emd", "", "UNSET_VARIABLE_OF_THE_TEST", 4, nullptr),
               esm_NotFoundError);

  // Absolute names, drive-letter forms with and without a slash, and ".." written with either
  // separator must all be refused with the same message.
  const char* const escaping[] = {"/etc/passwd", "../secret", "./../../x", "a/../../b",
                                  "C:/x",        "d:x",       "..\\x",     ""};
  for (const char* name : escaping) {
    try {
      ebs_composeDataPath(name, referring.c_str(), "TEST_VORN_PATH", 4, nullptr);
      // Reached only when no exception was thrown; the refused name is reported.
      FAIL() << name;
    } catch (const ert_Error& error) {
      EXPECT_THAT(error.msg(), HasSubstr("read from data leaves the data directories")) << name;
    }
  }
}

// Lookups ignore the case of the extension ("PGM", ".TIF"), and the extension comes from the last
// component, so the dot in "dir.x" is not used.
TEST(ExtensionTest, Tables) {
  EXPECT_STREQ(ebs_classNameFromExtension("PGM"), "eim_ByteImage");
  EXPECT_STREQ(ebs_classNameFromExtension("lst"), "ebs_ObjectFList");
  EXPECT_STREQ(ebs_classNameFromExtension("emd"), "ebs_NoClass");
  EXPECT_STREQ(ebs_classNameFromExtension("jpeg"), "eim_RGBByteImage");
  EXPECT_FALSE(ebs_imageExtension("noextension"));
  EXPECT_TRUE(ebs_imageExtension("dir.x/picture.TIF"));
  EXPECT_FALSE(ebs_imageExtension("picture.png"));
  // png is not an image extension here but still maps to an image class, so only the wider test
  // accepts it.
  EXPECT_TRUE(ebs_extImageExtension("picture.png"));
  EXPECT_TRUE(ebs_extImageExtension("picture.pgm"));
  EXPECT_FALSE(ebs_extImageExtension("list.lst"));

  // The module is initialised before class ids are looked up by name.
  ebs_init();
  try {
    // A class without a default extension throws, and the message names the class.
    ebs_defaultExtension(ebs_classId("ebs_ObjectArr"));
    FAIL();
  } catch (const ert_Error& error) {
    EXPECT_STREQ(error.msg(), "ert_Error ebs_String ebs_defaultExtension( const ebs_ClassId& classIdA ): "
                              "no default extension defined for classIdA ebs_ObjectArr.");
  }
  EXPECT_STREQ(ebs_defaultExtension(ebs_classId("ebs_IntAssoc")).cStr(), "eia");
}

// Collects the text of every warning for the process; it is never cleared.
std::string warningsG;
void collectWarning(const char* text) { warningsG += text; }

TEST(DeprecatedTest, WarnOrRefuse) {
  // createDir throws instead of warning.
  EXPECT_THROW(ebs_createDir("x"), ert_Error);
  // The handler is swapped so warnings land in warningsG, and the previous one is restored before
  // the checks.
  ert_WarningFPtr previous = ert_setWarningHandler(&collectWarning);
  EXPECT_FALSE(ebs_localPath("/abs"));
  EXPECT_TRUE(ebs_localPath(""));
  // A missing source yields null.
  EXPECT_EQ(ebs_rename("/no/such/file", "/no/such/target"), nullptr);
  ert_setWarningHandler(previous);
  EXPECT_THAT(warningsG, HasSubstr("bool ebs_localPath( const char* pathA ): deprecated function"));
  EXPECT_THAT(warningsG, HasSubstr("function deprecated, use esm_rename() instead"));
}

TEST_F(SearchPathTest, RenameWithinTheSearchPath) {
  // The source resolves through the search path to second_, so the renamed file appears there, and
  // the target name is returned as given.
  EXPECT_STREQ(ebs_rename("model.emd", "renamed.emd", "TEST_VORN_PATH"), "renamed.emd");
  EXPECT_EQ(access((second_ + "renamed.emd").c_str(), F_OK), 0);
  EXPECT_EQ(ebs_rename("missing.emd", "x.emd", "TEST_VORN_PATH"), nullptr);
}

}  // namespace
}  // namespace search_path_test
