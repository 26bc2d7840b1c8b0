/*
 * Scans an enumeration's row table for a value or a name and reads or writes enumerations: text
 * streams carry the name, binary streams the raw 32-bit value.
 */
#include "vision/zendrik_legacy/epi/EnumTable.h"

#include <cstring>

#include "vision/zendrik_legacy/ebs/String.h"
#include "vision/zendrik_legacy/ert/Error.h"

// The first matching row wins, so the aliases that follow a value's main name never come out of
// this lookup.
const char* epi_enumName(const epi_EnumTable& tableA, uint32 valueA) {
  for (int32 i = 0; i < tableA.size; ++i) {
    if (tableA.rows[i].value == valueA) return tableA.rows[i].name;
  }
  throw ert_Error(tableA.nameError, static_cast<unsigned long>(valueA));
}

uint32 epi_enumValue(const epi_EnumTable& tableA, const char* nameA) {
  for (int32 i = 0; i < tableA.size; ++i) {
    // strcmp makes the match exact and case-sensitive.
    if (strcmp(tableA.rows[i].name, nameA) == 0) return tableA.rows[i].value;
  }
  throw ert_Error(tableA.parseError, nameA);
}

void epi_writeEnum(esm_OutStream& outA, const epi_EnumTable& tableA, uint32 valueA) {
  if (outA.ascii()) {
    outA.write(epi_enumName(tableA, valueA));
  } else {
    outA.write(valueA);
  }
}

uint32 epi_readEnum(esm_InStream& inA, const epi_EnumTable& tableA) {
  // A binary value is passed back without any check against the table.
  if (!inA.ascii()) {
    uint32 value;
    inA.read(value);
    return value;
  }
  ebs_String word;
  word.readWord(inA);
  return epi_enumValue(tableA, word.cStr());
}
