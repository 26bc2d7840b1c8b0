/*
 * Resolves file names against directory lists read from environment variables. A variable's value
 * is split into root directories, and a relative name is tried under each root in order until a
 * file passes the access check. ebs_composeDataPath is the strict form for names taken from data:
 * it rejects names whose text climbs out of the roots, and rejects a found file whose resolved
 * path lies outside its root. The rest maps extensions to class names and wraps deprecated calls.
 */
#include "vision/zendrik_legacy/ebs/SearchPath.h"

#include <cstdlib>
#include <cstring>

#include "vision/zendrik_legacy/ebs/ConfinedRead.h"
#include "vision/zendrik_legacy/esm/Error.h"
#include "vision/zendrik_legacy/esm/FileName.h"
#include "vision/zendrik_legacy/esm/FileSystem.h"

namespace {

const char* valueOf(const char* variableA) {
  return variableA != nullptr ? getenv(variableA) : nullptr;
}

// A null name is treated as empty before its separators are converted.
ebs_String slashes(const char* nameA) { return ebs_String(esm_slashPath(nameA != nullptr ? nameA : "")); }

// The extension of a name in lower case (empty without a ".").
ebs_String extensionOf(const char* nameA) {
  const char* dot = nameA != nullptr ? strrchr(nameA, '.') : nullptr;
  ebs_String extension(dot != nullptr ? dot + 1 : "");
  for (int32 i = 0; i < extension.length(); ++i) {
    // The extension is lowercased so that, for example, "a.TIFF" compares equal to "tiff".
    if (extension[i] >= 'A' && extension[i] <= 'Z') extension[i] = static_cast<char>(extension[i] - 'A' + 'a');
  }
  return extension;
}

bool passes(const ebs_String& pathA, int32 modeA) { return esm_accessible(pathA.cStr(), modeA); }

struct ExtensionRow {
  const char* extension;
  const char* className;
};

// Searched in this order; the last row ends the search.
const ExtensionRow kExtensionClassMap[] = {
    {"bmp", "eim_RGBByteImage"},  {"dcx", "eim_RGBByteImage"}, {"dib", "eim_RGBByteImage"},
    {"eps", "eim_RGBByteImage"},  {"gif", "eim_RGBByteImage"}, {"ico", "eim_RGBByteImage"},
    {"iff", "eim_RGBByteImage"},  {"jpeg", "eim_RGBByteImage"}, {"jpg", "eim_RGBByteImage"},
    {"lst", "ebs_ObjectFList"},   {"pbm", "eim_RGBByteImage"}, {"pcx", "eim_RGBByteImage"},
    {"pct", "eim_RGBByteImage"},  {"pgm", "eim_ByteImage"},    {"pict", "eim_RGBByteImage"},
    {"png", "eim_RGBByteImage"},  {"pnm", "eim_RGBByteImage"}, {"ppm", "eim_RGBByteImage"},
    {"tga", "eim_RGBByteImage"},  {"tif", "eim_RGBByteImage"}, {"tiff", "eim_RGBByteImage"},
    {"wmf", "eim_RGBByteImage"},  {"xbm", "eim_RGBByteImage"}, {"xpm", "eim_RGBByteImage"},
    {"zzz", "ebs_NoClass"},
};

const ExtensionRow kDefaultExtensions[] = {
    {"tif", "eim_Image"},      {"eii", "eim_ImageInfo"}, {"eit", "eit_ImageTrafo"},
    {"eja", "eit_JetArr"},     {"egp", "egp_Graph"},     {"egm", "egm_Match"},
    {"eol", "ebs_ObjList"},    {"eia", "ebs_IntAssoc"},  {"ems", "ems_Comparable"},
};

// Whether a relative name with "/" separators stays below its start.
bool staysInside(const ebs_String& nameA) {
  // depth counts directory steps below the start: "a/../../b" goes 1, 0, -1 and is refused, while
  // "a/./b" ends at 2.
  int32 depth = 0;
  int32 start = 0;
  // The loop runs to length inclusive so that the last step, which has no trailing "/", is also
  // examined.
  for (int32 i = 0; i <= nameA.length(); ++i) {
    if (i < nameA.length() && nameA[i] != '/') continue;
    ebs_String step = nameA.subString(start, i - start);
    if (step == "..") {
      if (--depth < 0) return false;
    } else if (step.length() > 0 && !(step == ".")) {
      ++depth;
    }
    start = i + 1;
  }
  return true;
}

// Whether the file pathA reaches, symbolic links followed, lies below the
// directory rootA reaches.
bool resolvesInside(const ebs_String& pathA, const ebs_String& rootA) {
  char* path = realpath(pathA.cStr(), nullptr);
  char* root = realpath(rootA.cStr(), nullptr);
  bool inside = false;
  if (path != nullptr && root != nullptr) {
    size_t length = strlen(root);  // at least 1: "/"
    // The character after the prefix must end a path component: root "/data" does not contain
    // "/database/x", since path[5] is 'b'. A root that already ends in "/", such as "/", matches
    // any path below it.
    inside = strncmp(path, root, length) == 0 &&
             (path[length] == '/' || path[length] == 0 || root[length - 1] == '/');
  }
  // realpath allocated both results; free accepts a null from a failed resolution.
  free(path);
  free(root);
  return inside;
}

}  // namespace

ebs_StringList ebs_rootPathList(const char* variableA) {
  ebs_StringList list;
  const char* value = valueOf(variableA);
  if (value == nullptr) return list;
  ebs_String all = slashes(value);
  int32 i = 0;
  while (i < all.length()) {
    while (i < all.length() && (all[i] == ';' || all[i] == ' ' || all[i] == '\t')) ++i;
    int32 start = i;
    while (i < all.length() && all[i] != ';' && all[i] != ' ' && all[i] != '\t') ++i;
    // This is reached only at the end of the value, after trailing separators have been skipped.
    if (i == start) continue;
    ebs_String dir = all.subString(start, i - start);
    // Each entry ends with "/" so that a name can be appended directly; for example, "/data;/more
    // " gives "/data/" and "/more/".
    if (dir[dir.length() - 1] != '/') dir += '/';
    list.add(dir);
  }
  return list;
}

ebs_String ebs_composePath(const char* nameA, const char* variableA, int32 modeA, bool* foundA) {
  if (foundA != nullptr) *foundA = false;
  // An absolute name is returned as given, without a search, and foundA stays false.
  if (ebs_absolutePath(nameA)) return ebs_String(nameA);
  if (valueOf(variableA) == nullptr) return ebs_String(nameA);
  ebs_String name = slashes(nameA);
  ebs_StringList dirs = ebs_rootPathList(variableA);
  for (int32 i = 0; i < dirs.size(); ++i) {
    ebs_String path = dirs[i] + name;
    if (passes(path, modeA)) {
      if (foundA != nullptr) *foundA = true;
      return path;
    }
  }
  // When nothing passes, the name is returned with "/" separators and foundA stays false.
  return name;
}

ebs_String ebs_composeDataPath(const char* nameA, const char* baseDirA, const char* variableA,
                               int32 modeA, bool* foundA) {
  const char* function =
      "ebs_String ebs_composeDataPath( const char* nameA, const char* baseDirA, const char* "
      "variableA, int32 modeA, bool* foundA )";
  if (foundA != nullptr) *foundA = false;
  // Names from data go through the confined-read check before any other test.
  ebs_ConfinedRead::checkFileName(nameA);
  ebs_String name = slashes(nameA);
  bool drive = name.length() >= 2 && name[1] == ':';
  // Empty names, names starting with "/", names with a drive letter and names whose ".." steps
  // climb above their start are refused by their text alone.
  if (name.length() == 0 || name[0] == '/' || drive || !staysInside(name)) {
    throw ert_Error("%s: file name '%s' read from data leaves the data directories", function,
                    nameA != nullptr ? nameA : "");
  }
  ebs_String base = slashes(baseDirA);
  // nameA is non-empty here because the empty case was refused above. The raw name is tested, so
  // both "./" and ".\\" mark a name relative to baseDirA.
  bool local = nameA[0] == '.' && (nameA[1] == '/' || nameA[1] == '\\');
  // Each candidate with the directory it must stay inside.
  ebs_StringList candidates;
  ebs_StringList roots;
  if (local && base.length() > 0) {
    // The two-character "./" prefix is dropped, and only the base directory is tried.
    candidates.add(base + "/" + name.subString(2, name.length()));
    roots.add(base);
  } else {
    ebs_StringList dirs = ebs_rootPathList(variableA);
    for (int32 i = 0; i < dirs.size(); ++i) {
      candidates.add(dirs[i] + name);
      roots.add(dirs[i]);
    }
    // The base directory is tried after every root from the variable.
    if (base.length() > 0) {
      candidates.add(base + "/" + name);
      roots.add(base);
    }
  }
  // There is nowhere to look when the variable names no directories and there is no base
  // directory.
  if (candidates.size() == 0) {
    throw esm_NotFoundError("%s: (File '%s') File not found along the search path", function,
                            nameA);
  }
  for (int32 i = 0; i < candidates.size(); ++i) {
    if (passes(candidates[i], modeA)) {
      // The name stays inside by its text; the file it reaches must too,
      // whatever symbolic links lie on the way.
      if (!resolvesInside(candidates[i], roots[i])) {
        throw ert_Error("%s: file name '%s' read from data leads out of the data directories",
                        function, nameA);
      }
      if (foundA != nullptr) *foundA = true;
      return candidates[i];
    }
  }
  // When no candidate passes, the first one is returned with foundA false and without the
  // resolved-path check.
  return candidates[0];
}

bool ebs_accessible(const char* nameA, const char* variableA, int32 modeA) {
  if (variableA == nullptr) return esm_accessible(nameA, modeA);
  // The composed path is checked again because composePath returns the bare name when no directory
  // passes.
  return passes(ebs_composePath(nameA, variableA, modeA, nullptr), modeA);
}

const char* ebs_accessiblePath(const char* firstA, const char* secondA, const char* variableA,
                               int32 modeA) {
  // firstA wins when both are accessible; nullptr is returned when neither is.
  if (firstA != nullptr && ebs_accessible(firstA, variableA, modeA)) return firstA;
  if (secondA != nullptr && ebs_accessible(secondA, variableA, modeA)) return secondA;
  return nullptr;
}

bool ebs_absolutePath(const char* nameA) {
  return nameA != nullptr && esm_absolutePath(ert_TmplString<char>(nameA));
}

bool ebs_rootPathExist(const char* directoryA, const char* variableA) {
  ebs_String dir = slashes(directoryA);
  // An empty directory counts as present without looking at the variable.
  if (dir.length() == 0) return true;
  // List entries always end in "/", so the directory gets one before the comparison.
  if (dir[dir.length() - 1] != '/') dir += '/';
  ebs_StringList dirs = ebs_rootPathList(variableA);
  for (int32 i = 0; i < dirs.size(); ++i) {
    if (dirs[i] == dir) return true;
  }
  return false;
}

ebs_String ebs_getRootPath(const char* nameA, const char* variableA, int32 modeA, bool* foundA) {
  if (foundA != nullptr) *foundA = false;
  // The result is the root prefix under which the name was found, or empty when the name is
  // absolute, the variable is unset, or no root holds the name.
  if (ebs_absolutePath(nameA) || valueOf(variableA) == nullptr) return ebs_String();
  ebs_String name = slashes(nameA);
  ebs_StringList dirs = ebs_rootPathList(variableA);
  for (int32 i = 0; i < dirs.size(); ++i) {
    if (passes(dirs[i] + name, modeA)) {
      if (foundA != nullptr) *foundA = true;
      return dirs[i];
    }
  }
  return ebs_String();
}

ebs_String ebs_convertToRelativePath(const char* pathA, const char* variableA, int32,
                                     bool* foundA) {
  if (foundA != nullptr) *foundA = false;
  ebs_String path = slashes(pathA);
  if (valueOf(variableA) == nullptr) return path;
  // The scan starts before the last character so that a trailing "/" is never a split point. Going
  // right to left tries the longest prefix first; for example, "/data/images/a.tif" with root
  // "/data/" gives "images/a.tif".
  for (int32 i = path.length() - 2; i >= 1; --i) {
    if (path[i] != '/') continue;
    if (ebs_rootPathExist(path.subString(0, i).cStr(), variableA)) {
      if (foundA != nullptr) *foundA = true;
      return path.subString(i + 1, path.length());
    }
  }
  return path;
}

const char* ebs_classNameFromExtension(const char* extensionA) {
  ebs_String extension(extensionA);
  for (int32 i = 0; i < extension.length(); ++i) {
    if (extension[i] >= 'A' && extension[i] <= 'Z') extension[i] = static_cast<char>(extension[i] - 'A' + 'a');
  }
  for (const ExtensionRow& row : kExtensionClassMap) {
    // Any extension that reaches the "zzz" row returns that row's class, so unknown extensions
    // give ebs_NoClass.
    if (extension == row.extension || strcmp(row.extension, "zzz") == 0) return row.className;
  }
  return "ebs_NoClass";
}

bool ebs_imageExtension(const char* nameA) {
  // Only a name containing a "." can have an image extension.
  if (nameA == nullptr || strchr(nameA, '.') == nullptr) return false;
  ebs_String extension = extensionOf(nameA);
  return extension == "eim" || extension == "tif" || extension == "tiff" || extension == "bmp";
}

bool ebs_extImageExtension(const char* nameA) {
  // A name with no "." yields an empty extension, which maps to ebs_NoClass and so returns false.
  const char* className = ebs_classNameFromExtension(extensionOf(nameA).cStr());
  return strcmp(className, "eim_RGBByteImage") == 0 || strcmp(className, "eim_ByteImage") == 0;
}

ebs_String ebs_defaultExtension(const ebs_ClassId& classIdA) {
  for (const ExtensionRow& row : kDefaultExtensions) {
    // The first row whose class classIdA.is() accepts wins, so row order decides between
    // overlapping classes.
    if (classIdA.is(row.className)) return ebs_String(row.extension);
  }
  throw ert_Error("ebs_String ebs_defaultExtension( const ebs_ClassId& classIdA ): no default "
                  "extension defined for classIdA %s.",
                  classIdA.name() != nullptr ? classIdA.name() : "");
}

void ebs_createDir(const char*) {
  // This always throws, whatever directory is named.
  throw ert_Error("void ebs_createDir( const char* dirA ): function deprecated, use esm_createDir() "
                  "instead");
}

const char* ebs_rename(const char* sourceA, const char* targetA) {
  ert_warning("const char* ebs_rename( const char* srcFileA, const char* dstFileA ): function "
              "deprecated, use esm_rename() instead");
  return esm_rename(sourceA, targetA);
}

const char* ebs_rename(const char* sourceA, const char* targetA, const char* variableA) {
  // A source that is not accessible returns nullptr without any rename attempt.
  if (!ebs_accessible(sourceA, variableA, 4)) return nullptr;
  if (variableA == nullptr) return ebs_rename(sourceA, targetA);
  // The same root prefix is put before both names, so the rename happens inside the root that
  // holds the source.
  ebs_String root = ebs_getRootPath(sourceA, variableA, 6, nullptr);
  ebs_String source = root + slashes(sourceA);
  ebs_String target = root + slashes(targetA);
  // When the rooted source and target directories differ, the target is used as given, without the
  // root.
  if (!(esm_directory(source.cStr()) == esm_directory(target.cStr()))) target = ebs_String(targetA);
  // On success the caller's target name is returned, not the rooted one.
  return esm_rename(source.cStr(), target.cStr()) != nullptr ? targetA : nullptr;
}

bool ebs_localPath(const char* pathA) {
  ert_warning("bool ebs_localPath( const char* pathA ): deprecated function, use "
              "ert_String::absolutePath(), if you need a true path property check, or "
              "ebs_explicitLocalPath() in ObjectPtr, if you need the original implementation, "
              "checking for a './'");
  // A null path is not absolute, so it counts as local.
  return !ebs_absolutePath(pathA);
}
