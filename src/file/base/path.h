// Pure functions on slash-separated paths: join, split and canonicalise.
// Paths are byte strings; '/' is the only separator; nothing here looks at
// the file system, and every function accepts any bytes, including empty
// input.
#ifndef FILE_BASE_PATH_H_
#define FILE_BASE_PATH_H_

#include <initializer_list>
#include <string>
#include <utility>

#include "absl/strings/string_view.h"

namespace file {

namespace internal {
// Joins `parts`, skipping empty ones, with exactly one '/' between
// neighbours. With `honor_abs`, a part that starts with '/' restarts the
// path; without it, its '/' merges with the previous separator.
std::string JoinPathImpl(bool honor_abs,
                         std::initializer_list<absl::string_view> parts);
// The stem and extension of the base name of `path`: split at the last '.',
// which belongs to neither; no '.' gives (base name, empty).
std::pair<absl::string_view, absl::string_view> SplitBasename(
    absl::string_view path);
}  // namespace internal

// `a` and `b` with exactly one '/' between them ("a/" + "/b" drops one
// slash only); an empty side gives the other unchanged.
std::string JoinPath(absl::string_view a, absl::string_view b);

// The canonical form: no "." components, ".." resolved where there is
// something to remove (at the root it is dropped; a relative path keeps its
// leading ".."s), runs of '/' collapsed, no trailing '/' except for "/".
// The empty path gives ".".
std::string CleanPath(absl::string_view path);

// `path` with each run of '/' reduced to one.
std::string CollapseSlashes(absl::string_view path);

// (directory, base name), split at the last '/': "a" gives ("", "a"), "/a"
// gives ("/", "a"), "a/b/c" gives ("a/b", "c"). Views into `path`.
std::pair<absl::string_view, absl::string_view> SplitPath(absl::string_view path);
absl::string_view Dirname(absl::string_view path);
absl::string_view Basename(absl::string_view path);
// "d/a.tar.gz" has stem "a.tar" and extension "gz".
absl::string_view Stem(absl::string_view path);
absl::string_view Extension(absl::string_view path);

// Not empty and starting with '/'.
bool IsAbsolutePath(absl::string_view path);
// Whether `name`, joined to a directory, names something inside that
// directory by its text: relative, and once canonical (CleanPath) neither
// "." (the directory itself) nor ".." or "../..." (outside it); "sub/../x"
// is inside. Symbolic links are not looked at.
bool IsNameInsideDirectory(absl::string_view name);
// `path` with a '/' appended when it is not empty and does not end in one.
std::string AddSlash(absl::string_view path);

}  // namespace file

#endif  // FILE_BASE_PATH_H_
