// The names under which the legacy streams store the values of an
// enumeration: a table of (value, name) rows, searched both ways. Names
// compare exactly (case-sensitive, whole string); each enumeration raises
// its own error when a lookup finds nothing.
#ifndef VISION_ZENDRIK_LEGACY_EBS_ENUM_NAMES_H_
#define VISION_ZENDRIK_LEGACY_EBS_ENUM_NAMES_H_

#include <cstring>

#include "vision/zendrik_legacy/ert/Types.h"

struct ebs_EnumName {
  int32 value;
  const char* name;
};

// The name of the value, or null.
template <int32 N>
const char* ebs_enumName(const ebs_EnumName (&tableA)[N], int32 valueA) {
  for (const ebs_EnumName& row : tableA) {
    if (row.value == valueA) return row.name;
  }
  return nullptr;
}

// Whether a row has exactly that name; its value is stored in valueA.
template <int32 N>
bool ebs_enumValue(const ebs_EnumName (&tableA)[N], const char* nameA, int32& valueA) {
  for (const ebs_EnumName& row : tableA) {
    if (strcmp(row.name, nameA) == 0) {
      valueA = row.value;
      return true;
    }
  }
  return false;
}

#endif  // VISION_ZENDRIK_LEGACY_EBS_ENUM_NAMES_H_
