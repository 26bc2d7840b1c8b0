/*
 * Path helpers that work on the text of a name only and never touch the file system.
 */
#include "vision/zendrik_legacy/esm/FileName.h"

#include <cstring>

// Copies the whole string and swaps each backslash in place. For example, "a\b/c" becomes "a/b/c".
ert_TmplString<char> esm_slashPath(const char* nameA) {
  ert_TmplString<char> path(nameA);
  for (int32 i = 0; i < path.length(); ++i) {
    if (path[i] == '\\') path[i] = '/';
  }
  return path;
}

ert_TmplString<char> esm_directory(const char* nameA) {
  ert_TmplString<char> name(nameA);
  int32 separator = -1;
  // Stops at an embedded NUL, and keeps the index of the last separator seen. Examples: "a/b/c"
  // gives "a/b", "C:x" gives "C:", "C:/x" gives "C:/", and "/f" gives the empty string.
  for (int32 i = 0; i < name.length() && name[i] != 0; ++i) {
    if (name[i] == '/' || name[i] == ':' || name[i] == '\\') separator = i;
  }
  if (separator < 0) return ert_TmplString<char>();
  bool driveRoot = name[separator] == '/' && separator == 2 && name[1] == ':';
  if (name[separator] == ':' || driveRoot) return name.subString(0, separator + 1);
  return name.subString(0, separator);
}
