/*
 * Table-driven checks of the path functions, each failure printing the case that failed. The
 * tables also fix the edge cases: empty input, leading "..", collapsed slashes and names that only
 * start with dots.
 */
#include "file/base/path.h"

#include <string>
#include <utility>

#include "gtest/gtest.h"

namespace file {
namespace {

TEST(PathTest, CleanPath) {
  // Each pair is an input and its canonical form. "a//../b" shows that ".." removes a component
  // even across a run of slashes. ".a", "..a/b" and "a/.../b" show that only whole "." and ".."
  // components are special.
  const std::pair<const char*, const char*> cases[] = {
      {"", "."},
      {"/", "/"},
      {"//", "/"},
      {"///a//b/", "/a/b"},
      {"a/", "a"},
      {"./", "."},
      {"a/.", "a"},
      {"..", ".."},
      {"../", ".."},
      {"a/..", "."},
      {"a/../..", ".."},
      {"/..", "/"},
      {"/../a", "/a"},
      {"a/b/../../../c", "../c"},
      {"../../a/../b", "../../b"},
      {".a", ".a"},
      {"..a/b", "..a/b"},
      {"a/.../b", "a/.../b"},
      {"a//../b", "b"},
      {"./ombrel/vision/human_sensing/tsn/fssd_detector.h",
       "ombrel/vision/human_sensing/tsn/fssd_detector.h"},
  };
  for (const auto& c : cases) EXPECT_EQ(CleanPath(c.first), c.second) << c.first;
}

TEST(PathTest, JoinPath) {
  const std::pair<std::pair<const char*, const char*>, const char*> cases[] = {
      {{"", "b"}, "b"},      {{"a", ""}, "a"},      {{"a", "b"}, "a/b"},
      {{"a/", "b"}, "a/b"},  {{"a", "/b"}, "a/b"},  {{"a/", "/b"}, "a/b"},
      {{"a/", "//b"}, "a//b"}, {{"/", "b"}, "/b"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(JoinPath(c.first.first, c.first.second), c.second) << c.second;
  }
  EXPECT_EQ(internal::JoinPathImpl(false, {"a", "", "b"}), "a/b");
  EXPECT_EQ(internal::JoinPathImpl(false, {"a/", "/b"}), "a/b");
  EXPECT_EQ(internal::JoinPathImpl(false, {"a", "/b"}), "a/b");
  // With honor_abs, "/b" restarts the path, so "a" is dropped.
  EXPECT_EQ(internal::JoinPathImpl(true, {"a", "/b", "c"}), "/b/c");
  EXPECT_EQ(internal::JoinPathImpl(true, {"", ""}), "");
  // With no parts at all, the result is empty and the reserve size does not wrap.
  EXPECT_EQ(internal::JoinPathImpl(false, {}), "");
}

TEST(PathTest, SplitAndParts) {
  using Split = std::pair<absl::string_view, absl::string_view>;
  EXPECT_EQ(SplitPath("a"), Split("", "a"));
  EXPECT_EQ(SplitPath("/a"), Split("/", "a"));
  EXPECT_EQ(SplitPath("/"), Split("/", ""));
  EXPECT_EQ(SplitPath("a/"), Split("a", ""));
  EXPECT_EQ(SplitPath("/a/b"), Split("/a", "b"));
  EXPECT_EQ(Dirname("/a/b"), "/a");
  EXPECT_EQ(Basename("/a/b"), "b");

  EXPECT_EQ(Stem("d/a.tar.gz"), "a.tar");
  EXPECT_EQ(Extension("d/a.tar.gz"), "gz");
  // A leading dot is also a split point, so a dot file has an empty stem and its whole name as the
  // extension.
  EXPECT_EQ(Stem(".bashrc"), "");
  EXPECT_EQ(Extension(".bashrc"), "bashrc");
  EXPECT_EQ(Stem("a."), "a");
  EXPECT_EQ(Extension("a."), "");
  EXPECT_EQ(Stem("a"), "a");
  EXPECT_EQ(Extension("a"), "");
  // A dot in the directory part is ignored, because only the base name is split.
  EXPECT_EQ(Extension("x.d/a"), "");

  EXPECT_EQ(AddSlash(""), "");
  EXPECT_EQ(AddSlash("a"), "a/");
  EXPECT_EQ(AddSlash("a/"), "a/");
  EXPECT_FALSE(IsAbsolutePath(""));
  EXPECT_TRUE(IsAbsolutePath("/x"));
  EXPECT_EQ(CollapseSlashes("//a///b/"), "/a/b/");
}

TEST(PathTest, NamesInsideADirectory) {
  const struct {
    const char* name;
    bool inside;
  } cases[] = {
      {"x.tflite", true},     {"sub/x.tflite", true},      {"sub/../x.tflite", true},
      {"./x.tflite", true},   {"../x.tflite", false},      {"sub/../../x.tflite", false},
      {"/etc/passwd", false}, {"..", false},               {"", false},
      {".", false},           {"sub/..", false},           {"..x/y", true},
  };
  // "sub/.." cleans to ".", the directory itself, so it is not inside, just as "." is not.
  for (const auto& c : cases) EXPECT_EQ(IsNameInsideDirectory(c.name), c.inside) << c.name;
}

}  // namespace
}  // namespace file
