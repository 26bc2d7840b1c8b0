// File-system functions of the legacy library.
//
// They accept "/" and "\" as separators (every "\" becomes "/" before the
// operating system sees a path). The functions that open streams raise the
// stream errors, naming the file as the caller passed it; the others report
// failure by their result only. The wide-character twins convert their names
// under the current locale and call the narrow ones.
#ifndef VISION_ZENDRIK_LEGACY_ESM_FILE_SYSTEM_H_
#define VISION_ZENDRIK_LEGACY_ESM_FILE_SYSTEM_H_

#include "vision/zendrik_legacy/ert/CurrentDir.h"
#include "vision/zendrik_legacy/ert/TmplString.h"
#include "vision/zendrik_legacy/ert/Types.h"

// Creates one directory; the operating system's result.
int esm_mkdir(const char* pathA, int32 modeA);
int esm_mkdir(const wchar_t* pathA, int32 modeA);
// Creates a directory and every missing parent; ert_Error when one cannot be
// created (the shallower ones created before stay).
void esm_createDir(const char* pathA, int32 modeA);
void esm_createDir(const wchar_t* pathA, int32 modeA);
// Copies a file (nothing when both names normalise to the same path);
// returns the target name.
const char* esm_copy(const char* sourceA, const char* targetA);
const wchar_t* esm_copy(const wchar_t* sourceA, const wchar_t* targetA);
// Size of a file in bytes.
int64 esm_filesize(const ert_TmplString<char>& fileA);
int64 esm_filesize(const ert_TmplString<wchar_t>& fileA);
void esm_currentDir(ert_TmplString<wchar_t>& dirA);
// Begins with "/" or with a drive root "X:/".
bool esm_absolutePath(const ert_TmplString<char>& pathA);
void esm_normalizePath(ert_TmplString<char>& pathA);
// Renames; the target name on success, null on failure.
const char* esm_rename(const char* sourceA, const char* targetA);
const wchar_t* esm_rename(const wchar_t* sourceA, const wchar_t* targetA);
// Removes a file or an empty directory; the result is not reported.
void esm_remove(const char* pathA);
void esm_remove(const wchar_t* pathA);
// Creates (permission 0600) or truncates a file.
void esm_createEmptyFile(const char* pathA);
void esm_createEmptyFile(const wchar_t* pathA);
// The operating system's access test (4 read, 2 write, 1 execute, 0 exists).
bool esm_accessible(const char* pathA, int32 modeA);
bool esm_accessible(const wchar_t* pathA, int32 modeA);
// Reverses the bytes of each of countA elements of widthA (2, 4 or 8) bytes.
void esm_reverseBytes(void* blockA, int32 widthA, int32 countA);

#endif  // VISION_ZENDRIK_LEGACY_ESM_FILE_SYSTEM_H_
