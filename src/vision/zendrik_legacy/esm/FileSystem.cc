/*
 * File-system helpers over POSIX calls and the legacy file streams. Every narrow path goes through
 * esm_slashPath before it reaches the operating system. Copying, measuring and creating empty
 * files go through esm_InFStream and esm_OutFStream, so a failure there surfaces as the streams'
 * esm errors. The wide overloads narrow their names under the locale and call the narrow ones.
 */
#include "vision/zendrik_legacy/esm/FileSystem.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "vision/zendrik_legacy/ert/Convert.h"
#include "vision/zendrik_legacy/esm/FileName.h"
#include "vision/zendrik_legacy/esm/InFStream.h"
#include "vision/zendrik_legacy/esm/OutFStream.h"

namespace {

// Converts a wide name to a multibyte string under the current locale.
ert_TmplString<char> narrow(const wchar_t* nameA) {
  ert_TmplString<char> name;
  ert_convert(ert_TmplString<wchar_t>(nameA), name, ert_MBCS_LOCALE);
  return name;
}

// True when the path exists, whatever its kind.
bool exists(const ert_TmplString<char>& pathA) { return access(pathA.cStr(), F_OK) == 0; }

// The size limit of files that are measured or copied, not parsed.
constexpr int64 kAnySize = INT64_MAX;

}  // namespace

int esm_mkdir(const char* pathA, int32 modeA) {
  return mkdir(esm_slashPath(pathA).cStr(), static_cast<mode_t>(modeA));
}

int esm_mkdir(const wchar_t* pathA, int32 modeA) { return esm_mkdir(narrow(pathA).cStr(), modeA); }

void esm_createDir(const char* pathA, int32 modeA) {
  // The loop below strips trailing slashes. A name made only of slashes, such as "///", ends up
  // empty and creates nothing, and so does ".".
  if (pathA == nullptr) return;
  ert_TmplString<char> path = esm_slashPath(pathA);
  int32 length = path.length();
  while (length > 0 && path[length - 1] == '/') --length;
  if (length == 0) return;
  path = path.subString(0, length);
  if (path == ".") return;
  // Walks up from the deepest missing directory until one exists or no parent is left. Example:
  // for "r/a\b/c" with only "r/a" present, this collects "r/a/b/c" and then "r/a/b".
  std::vector<ert_TmplString<char> > missing;
  while (path.length() > 0 && !exists(path)) {
    missing.push_back(path);
    path = esm_directory(path.cStr());
  }
  // Creates the missing directories from the shallowest down, so each one's parent already exists.
  // A failure, such as a regular file in the path, throws and leaves the directories already made
  // in place.
  for (auto dir = missing.rbegin(); dir != missing.rend(); ++dir) {
    if (mkdir(dir->cStr(), static_cast<mode_t>(modeA)) != 0) {
      throw ert_Error("esm_createDir( const char* dirA ): could not create directory '%s'",
                      dir->cStr());
    }
  }
}

void esm_createDir(const wchar_t* pathA, int32 modeA) {
  if (pathA != nullptr) esm_createDir(narrow(pathA).cStr(), modeA);
}

const char* esm_copy(const char* sourceA, const char* targetA) {
  ert_TmplString<char> source(sourceA);
  ert_TmplString<char> target(targetA);
  source.normalizePath();
  target.normalizePath();
  // Compares the normalised names, so "/r/./f" onto "/r/f" returns at once instead of truncating
  // the source while reading it.
  if (source == target) return targetA;
  // Copying reads block by block: any size of regular file will do.
  esm_InFStream in;
  // The source is opened first, so a missing source throws esm_NotFoundError before the target is
  // created or truncated.
  in.open(ert_TmplString<char>(sourceA), esm_IO_BINARY, kAnySize);
  esm_OutFStream out(ert_TmplString<char>(targetA), esm_IO_BINARY);
  std::vector<uint8> block(esm_InFStream::BUFFER_SIZE);
  for (;;) {
    // Reads whole blocks until _read reports no bytes, then writes exactly the count each read
    // returned.
    int64 count = in._read(block.data(), static_cast<int64>(block.size()));
    if (count <= 0) break;
    out._write(block.data(), count);
  }
  out.close();
  in.close();
  return targetA;
}

const wchar_t* esm_copy(const wchar_t* sourceA, const wchar_t* targetA) {
  esm_copy(narrow(sourceA).cStr(), narrow(targetA).cStr());
  return targetA;
}

int64 esm_filesize(const ert_TmplString<char>& fileA) {
  esm_InFStream in;
  // Opening throws the stream errors, for example esm_NotFoundError for a missing file.
  in.open(fileA, esm_IO_BINARY, kAnySize);
  return in.length();
}

int64 esm_filesize(const ert_TmplString<wchar_t>& fileA) {
  return esm_filesize(narrow(fileA.cStr()));
}

void esm_currentDir(ert_TmplString<wchar_t>& dirA) {
  ert_convert(esm_currentDir(), dirA, ert_MBCS_LOCALE);
}

bool esm_absolutePath(const ert_TmplString<char>& pathA) {
  const char* path = pathA.cStr();
  // Checks later characters only after earlier ones pass, so short names like "" or "c" never read
  // past their terminator. A backslash form such as "c:\x" is not absolute.
  if (path[0] == '/') return true;
  bool letter = (path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z');
  return letter && path[1] == ':' && path[2] == '/';
}

void esm_normalizePath(ert_TmplString<char>& pathA) { pathA.normalizePath(); }

const char* esm_rename(const char* sourceA, const char* targetA) {
  // Null when the operating system refuses, for example when the source no longer exists.
  if (rename(esm_slashPath(sourceA).cStr(), esm_slashPath(targetA).cStr()) != 0) return nullptr;
  return targetA;
}

const wchar_t* esm_rename(const wchar_t* sourceA, const wchar_t* targetA) {
  // Returns the caller's wide target, not the converted narrow one.
  return esm_rename(narrow(sourceA).cStr(), narrow(targetA).cStr()) != nullptr ? targetA : nullptr;
}

void esm_remove(const char* pathA) { remove(esm_slashPath(pathA).cStr()); }

void esm_remove(const wchar_t* pathA) { esm_remove(narrow(pathA).cStr()); }

void esm_createEmptyFile(const char* pathA) {
  esm_OutFStream out(ert_TmplString<char>(pathA), esm_IO_BINARY);
  out.close();
}

void esm_createEmptyFile(const wchar_t* pathA) { esm_createEmptyFile(narrow(pathA).cStr()); }

bool esm_accessible(const char* pathA, int32 modeA) {
  return access(esm_slashPath(pathA).cStr(), modeA) == 0;
}

bool esm_accessible(const wchar_t* pathA, int32 modeA) {
  return esm_accessible(narrow(pathA).cStr(), modeA);
}

void esm_reverseBytes(void* blockA, int32 widthA, int32 countA) {
  // Any other width leaves the block untouched.
  if (widthA != 2 && widthA != 4 && widthA != 8) return;
  uint8* bytes = static_cast<uint8*>(blockA);
  // Reverses each element in place. For example, with width 4, {1,2,3,4,5,6,7,8} becomes
  // {4,3,2,1,8,7,6,5}.
  for (int32 i = 0; i < countA; ++i) std::reverse(bytes + i * widthA, bytes + (i + 1) * widthA);
}
