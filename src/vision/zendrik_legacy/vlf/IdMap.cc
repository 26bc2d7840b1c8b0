/*
 * Mirrors node ids by name: pair listing goes to ebs_leftRightPairs with this function's signature
 * and message, while a single mirror swaps the sides of idA's name and looks it up.
 */
#include "vision/zendrik_legacy/vlf/IdMap.h"

ebs_IntArr vlf_leftRightIdMap(const ebs_IntAssoc& assocA) {
  return ebs_leftRightPairs(
      assocA, "ebs_IntArr vlf_leftRightIdMap( const ebs_IntAssoc& assocA )",
      "%s:\npartial string '####' is used as indentifier in node registry");
}

int32 vlf_mirrorId(const ebs_IntAssoc& assocA, int32 idA) {
  ebs_String name;
  if (!assocA.contains(idA, name)) return idA;
  if (!name.contains("Left") && !name.contains("Right")) return idA;
  if (name.contains("####")) {
    throw ert_Error("%s:\npartial string '####' is used as identifier in node registry",
                    "int32 vlf_mirrorId( const ebs_IntAssoc& assocA, int32 idA )");
  }
  int32 mirror = idA;
  // An absent swapped name leaves mirror at idA.
  assocA.contains(ebs_swappedSides(name), mirror);
  return mirror;
}
