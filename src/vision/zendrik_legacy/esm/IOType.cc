/*
 * Maps a file extension, without its dot, to the raster type of the object streams. It compares a
 * lower-cased copy against a fixed table and only writes ioTypeA on a match.
 */
#include "vision/zendrik_legacy/esm/IOType.h"

#include <cstring>

bool esm_ioTypeFromExtension(const ert_TmplString<char>& extensionA, esm_IOType& ioTypeA) {
  static const struct {
    const char* extension;
    esm_IOType type;
  } kTable[] = {
      {"bmp", esm_IO_BMP},  {"ico", esm_IO_BMP},  {"jpg", esm_IO_JPEG}, {"jpeg", esm_IO_JPEG},
      {"tif", esm_IO_TIFF}, {"tiff", esm_IO_TIFF}, {"gif", esm_IO_GIF},  {"pcx", esm_IO_PCX},
      {"tga", esm_IO_TGA},  {"pnm", esm_IO_PNM},  {"png", esm_IO_PNG},  {"pgm", esm_IO_PGM},
      {"ppm", esm_IO_PPM},
  };
  int32 length = static_cast<int32>(strlen(extensionA.cStr()));
  // Names longer than the longest table entry are rejected early, which keeps the lower-case copy
  // within its 6 bytes (5 characters and the terminator).
  if (length == 0 || length > 5) return false;
  char lower[6];
  for (int32 i = 0; i < length; ++i) {
    char c = extensionA[i];
    // Only ASCII capitals are lowered. For example, "JPEG" becomes "jpeg" and maps to esm_IO_JPEG,
    // while ".jpg" matches no row and returns false.
    lower[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  lower[length] = 0;
  for (const auto& row : kTable) {
    if (strcmp(lower, row.extension) == 0) {
      ioTypeA = row.type;
      return true;
    }
  }
  return false;
}
