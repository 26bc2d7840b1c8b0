// Fixed-width number types of the legacy library.
//
// Every legacy class spells its fields with these names; the object streams
// write exactly their widths. `long` and `int64` are distinct types (the
// streams overload on both), so the 64-bit names are the `long long` types.
#ifndef VISION_ZENDRIK_LEGACY_ERT_TYPES_H_
#define VISION_ZENDRIK_LEGACY_ERT_TYPES_H_

typedef signed char int8;
typedef unsigned char uint8;
typedef short int16;
typedef unsigned short uint16;
typedef int int32;
typedef unsigned int uint32;
typedef long long int64;
typedef unsigned long long uint64;

static_assert(sizeof(int16) == 2 && sizeof(int32) == 4 && sizeof(int64) == 8,
              "the legacy streams need exact widths");
static_assert(sizeof(wchar_t) == 4, "wide strings are 32 bits wide");

#endif  // VISION_ZENDRIK_LEGACY_ERT_TYPES_H_
