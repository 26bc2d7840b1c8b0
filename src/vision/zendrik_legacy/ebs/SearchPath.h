// The search path of the legacy library's data files, and the extension
// tables.
//
// The search path is the value of an environment variable (the system uses
// "VORN_PATH"): directories separated by runs of ";" and blanks, searched in
// order for relative names; each is used with a trailing "/". The current
// directory is not part of the search: a name found in no listed directory
// is used as it is. The variable is read anew at every call.
//
// Names the application passes resolve with ebs_composePath. Names read from
// data (module files referring to other files) resolve with
// ebs_composeDataPath, which keeps them inside the referring file's directory
// and the listed directories.
#ifndef VISION_ZENDRIK_LEGACY_EBS_SEARCH_PATH_H_
#define VISION_ZENDRIK_LEGACY_EBS_SEARCH_PATH_H_

#include "vision/zendrik_legacy/ebs/ClassId.h"
#include "vision/zendrik_legacy/ebs/String.h"
#include "vision/zendrik_legacy/ebs/StringList.h"

// The path under which a data file is opened: an absolute name as it is;
// otherwise the first listed directory under which the name passes the
// access test modeA (foundA set), or else the name with "/" separators.
// foundA may be null, here and below.
ebs_String ebs_composePath(const char* nameA, const char* variableA, int32 modeA, bool* foundA);
// ebs_composePath for a name read from data: absolute names and names that
// climb above their start with ".." are refused (ert_Error). A name that
// begins "./" or ".\" is taken relative to baseDirA (the referring file's
// directory) when that is not empty; other names are searched in the listed
// directories, then in baseDirA. The first candidate that passes the access
// test is returned, unless the file it reaches through symbolic links lies
// outside the directory it was found in: then ert_Error, before the file is
// opened. When no candidate passes, the first candidate is returned (foundA
// false); with no candidate at all, esm_NotFoundError.
ebs_String ebs_composeDataPath(const char* nameA, const char* baseDirA, const char* variableA,
                               int32 modeA, bool* foundA);
// With a variable, the access test of the composed path; with a null
// variable, of the name itself.
bool ebs_accessible(const char* nameA, const char* variableA, int32 modeA);
// firstA if accessible in that sense, else secondA if it is, else null.
const char* ebs_accessiblePath(const char* firstA, const char* secondA, const char* variableA,
                               int32 modeA);
bool ebs_absolutePath(const char* nameA);
// The listed directories in order, each with its trailing "/".
ebs_StringList ebs_rootPathList(const char* variableA);
// True for an empty directory; otherwise whether the directory (with "/"
// separators and a trailing "/") is one of the listed ones.
bool ebs_rootPathExist(const char* directoryA, const char* variableA);
// The listed directory (with its "/") under which the name passes the
// access test; empty for an absolute name, an unset variable or none.
ebs_String ebs_getRootPath(const char* nameA, const char* variableA, int32 modeA, bool* foundA);
// The path relative to the deepest listed directory that contains it.
ebs_String ebs_convertToRelativePath(const char* pathA, const char* variableA, int32 modeA,
                                     bool* foundA);

// The class of a file extension ("ebs_NoClass" when not listed).
const char* ebs_classNameFromExtension(const char* extensionA);
// The extension is "eim", "tif", "tiff" or "bmp".
bool ebs_imageExtension(const char* nameA);
// The extension maps to eim_RGBByteImage or eim_ByteImage.
bool ebs_extImageExtension(const char* nameA);
// The default extension of object files of the class or its bases.
ebs_String ebs_defaultExtension(const ebs_ClassId& classIdA);

// Deprecated functions kept for old callers.
void ebs_createDir(const char* dirA);
const char* ebs_rename(const char* sourceA, const char* targetA);
const char* ebs_rename(const char* sourceA, const char* targetA, const char* variableA);
bool ebs_localPath(const char* pathA);

#endif  // VISION_ZENDRIK_LEGACY_EBS_SEARCH_PATH_H_
