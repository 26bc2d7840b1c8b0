// Name tables of the pipeline's enumerations.
//
// Every enumeration of the pipeline (the modes and kinds of Enums.h and the
// carrier's slot ids of DCRID.h) has a name function, a parse function and
// two stream operators that behave alike: text streams carry the name, binary
// streams the 32-bit value in host order. One table per enumeration drives
// them: the name of a value is the first row holding it; parsing accepts every
// row (further rows of a value are its short names and aliases), compared
// exactly.
#ifndef VISION_ZENDRIK_LEGACY_EPI_ENUM_TABLE_H_
#define VISION_ZENDRIK_LEGACY_EPI_ENUM_TABLE_H_

#include "vision/zendrik_legacy/ert/Types.h"
#include "vision/zendrik_legacy/esm/InStream.h"
#include "vision/zendrik_legacy/esm/OutStream.h"

struct epi_EnumName {
  uint32 value;
  const char* name;
};

struct epi_EnumTable {
  const epi_EnumName* rows;
  int32 size;
  // Raised with the value (as unsigned long, the "%lu" of the text) when a
  // value has no name.
  const char* nameError;
  // Raised with the string when it matches no row.
  const char* parseError;
};

const char* epi_enumName(const epi_EnumTable& tableA, uint32 valueA);
uint32 epi_enumValue(const epi_EnumTable& tableA, const char* nameA);
// Text: the name (a value without one raises the name error); binary: 4 bytes.
void epi_writeEnum(esm_OutStream& outA, const epi_EnumTable& tableA, uint32 valueA);
// Text: one word, parsed; binary: 4 bytes, not checked against the table.
uint32 epi_readEnum(esm_InStream& inA, const epi_EnumTable& tableA);

#endif  // VISION_ZENDRIK_LEGACY_EPI_ENUM_TABLE_H_
