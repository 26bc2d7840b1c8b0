/*
 * Text-only path handling: joining, splitting at the last '/' or '.', and making paths canonical.
 * Dirname, Basename, Stem and Extension are thin views over SplitPath and SplitBasename, so the
 * views they return point into the caller's input and live only as long as it does.
 * IsNameInsideDirectory is judged on CleanPath's output, so any change to CleanPath also changes
 * which names count as inside a directory.
 */
#include "file/base/path.h"

#include <cstddef>

#include "absl/strings/match.h"

namespace file {

std::string JoinPath(absl::string_view a, absl::string_view b) {
  if (a.empty()) return std::string(b);
  if (b.empty()) return std::string(a);
  const bool a_slash = a.back() == '/';
  const bool b_slash = b.front() == '/';
  std::string result(a);
  // When both sides bring a slash, only one slash is dropped from b: "a/" + "/b" gives "a/b", but
  // "a/" + "//b" gives "a//b".
  if (a_slash && b_slash) {
    b.remove_prefix(1);
  } else if (!a_slash && !b_slash) {
    result.push_back('/');
  }
  result.append(b.data(), b.size());
  return result;
}

namespace internal {

std::string JoinPathImpl(bool honor_abs,
                         std::initializer_list<absl::string_view> parts) {
  // This counts one separator for each gap between parts and is only a hint for reserve. The
  // conditional keeps parts.size() - 1 from wrapping when there are no parts.
  std::size_t length = parts.size() == 0 ? 0 : parts.size() - 1;
  for (absl::string_view part : parts) length += part.size();
  std::string result;
  result.reserve(length);
  bool previous_ends_with_slash = false;
  for (absl::string_view part : parts) {
    if (part.empty()) continue;
    if (part.front() == '/') {
      if (honor_abs) {
        // An absolute part throws away everything joined so far: {"a", "/b", "c"} gives "/b/c".
        result.clear();
      } else if (previous_ends_with_slash) {
        part.remove_prefix(1);
      }
    } else if (!previous_ends_with_slash && !result.empty()) {
      result.push_back('/');
    }
    result.append(part.data(), part.size());
    previous_ends_with_slash = !result.empty() && result.back() == '/';
  }
  return result;
}

std::pair<absl::string_view, absl::string_view> SplitBasename(
    absl::string_view path) {
  const absl::string_view base = Basename(path);
  const std::size_t dot = base.rfind('.');
  if (dot == absl::string_view::npos) {
    // This is an empty view at the end of base, so both halves still point into path.
    return {base, base.substr(base.size())};
  }
  return {base.substr(0, dot), base.substr(dot + 1)};
}

}  // namespace internal

std::string CleanPath(absl::string_view unclean) {
  std::string path(unclean);
  const char* src = path.data();
  const char* const end = src + path.size();
  char* dst = &path[0];
  // ".." never backs up over this point: the root of an absolute path, or
  // the ".."s that lead a relative one.
  char* backtrack_limit = dst;
  const bool absolute = src != end && *src == '/';
  if (absolute) {
    *dst++ = '/';
    while (src != end && *src == '/') ++src;
    backtrack_limit = dst;
  }

  // Writing never overtakes reading: dst <= src, and where dst reaches src
  // it writes the '/' that is already there.
  while (src != end) {
    const bool is_dot = src[0] == '.' && (src + 1 == end || src[1] == '/');
    const bool is_dotdot = src[0] == '.' && src + 1 != end && src[1] == '.' &&
                           (src + 2 == end || src[2] == '/');
    if (is_dot) {
      ++src;
    } else if (is_dotdot) {
      src += 2;
      // For "a/b/../c", dst stands after "a/b/" when ".." is read. It backs over "b/" to stand
      // after "a/", and "c" is then written there, giving "a/c".
      if (dst != backtrack_limit) {
        // Back over the previous component and the '/' after it.
        --dst;
        while (dst != backtrack_limit && dst[-1] != '/') --dst;
      } else if (!absolute) {
        *dst++ = '.';
        *dst++ = '.';
        // A ".." that has nothing to remove is kept only in a relative path. Moving the limit past
        // it stops a later ".." from removing it, so "a/../.." gives "..".
        if (src != end) *dst++ = '/';
        backtrack_limit = dst;
      }
    } else {
      while (src != end && *src != '/') *dst++ = *src++;
      if (src != end) *dst++ = '/';
    }
    while (src != end && *src == '/') ++src;
  }

  std::size_t length = static_cast<std::size_t>(dst - path.data());
  if (length == 0) return ".";
  // This strips the trailing '/' left after a final component such as "a/", but never strips the
  // root "/".
  if (length > 1 && path[length - 1] == '/') --length;
  path.resize(length);
  return path;
}

std::string CollapseSlashes(absl::string_view path) {
  std::string result;
  result.reserve(path.size());
  for (std::size_t i = 0; i < path.size(); ++i) {
    // The first '/' of each run is kept, so a leading "//" becomes "/" and a trailing slash stays.
    if (path[i] == '/' && i > 0 && path[i - 1] == '/') continue;
    result.push_back(path[i]);
  }
  return result;
}

std::pair<absl::string_view, absl::string_view> SplitPath(absl::string_view path) {
  const std::size_t slash = path.rfind('/');
  if (slash == absl::string_view::npos) return {path.substr(0, 0), path};
  // A slash at index 0 stays with the directory, so "/a" splits as ("/", "a").
  if (slash == 0) return {path.substr(0, 1), path.substr(1)};
  return {path.substr(0, slash), path.substr(slash + 1)};
}

absl::string_view Dirname(absl::string_view path) { return SplitPath(path).first; }
absl::string_view Basename(absl::string_view path) { return SplitPath(path).second; }
absl::string_view Stem(absl::string_view path) {
  return internal::SplitBasename(path).first;
}
absl::string_view Extension(absl::string_view path) {
  return internal::SplitBasename(path).second;
}

bool IsAbsolutePath(absl::string_view path) {
  return !path.empty() && path.front() == '/';
}

bool IsNameInsideDirectory(absl::string_view name) {
  if (IsAbsolutePath(name)) return false;
  const std::string clean = CleanPath(name);
  // An empty name cleans to "." and is not inside. "..x/y" passes because only a whole ".."
  // component leads outside.
  return clean != "." && clean != ".." && !absl::StartsWith(clean, "../");
}

std::string AddSlash(absl::string_view path) {
  std::string result(path);
  if (!result.empty() && result.back() != '/') result.push_back('/');
  return result;
}

}  // namespace file
