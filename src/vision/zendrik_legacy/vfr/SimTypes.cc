/*
 * Maps four int32 enumerations to and from their enumerator names and carries them on esm streams.
 * Each enumeration is described by a SimEnum built from its name table, so every public function
 * is a thin call into nameOf, valueOf, writeValue, readValue or readInt. A value is the index of
 * its name in the table, so the tables must follow enumerator order, and any enumerator added to
 * the header needs its name at the same position here. Text streams go through the names; binary
 * streams, vfr_write and vfr_read use the raw int32.
 */
#include "vision/zendrik_legacy/vfr/SimTypes.h"

#include <cstring>

#include "vision/zendrik_legacy/ebs/String.h"
#include "vision/zendrik_legacy/ert/Error.h"

namespace {

// An enumeration's names in value order and the messages of its lookups.
struct SimEnum {
  // Points into one of the name tables below; entry i is the name of value i.
  const char* const* namesE;
  // Number of names, which bounds the valid values to 0 through countE - 1.
  uint32 countE;
  // printf-style formats for ert_Error: the first takes the bad value as unsigned long, the second
  // the unmatched name.
  const char* nameErrorE;
  const char* parseErrorE;
};

// Must list the vfr_SimType enumerators in declaration order, 17 in all; a missing or moved name
// makes later values get the wrong name and parse to the wrong value.
const char* const kSimTypeNames[] = {
    "vfr_RAW_SIM",          "vfr_RAW_SIM_DEV",  "vfr_SUB_MEAN",         "vfr_SUB_MEAN_DEV",
    "vfr_SUB_MAX_1",        "vfr_SUB_MAX_1_DEV", "vfr_SUB_MAX_2",       "vfr_SUB_MAX_2_DEV",
    "vfr_SUB_4_MAX_2",      "vfr_SUB_4_MAX_2_DEV", "vfr_SUB_8_MAX_2",   "vfr_SUB_8_MAX_2_DEV",
    "vfr_SUB_16_MAX_2",     "vfr_SUB_16_MAX_2_DEV", "vfr_SUB_32_MAX_2", "vfr_SUB_32_MAX_2_DEV",
    "vfr_0_1_SIM"};
const char* const kSimNormNames[] = {"vfr_SIM_NORM_MAX", "vfr_SIM_NORM_AVG", "vfr_SIM_NORM_RMS"};
const char* const kCmplVecDataTypeNames[] = {"vfr_ABS_ONLY", "vfr_PHS_ONLY", "vfr_ABS_PHS_CONCAT",
                                             "vfr_ABS_PHS_INTERL"};
const char* const kGroupSimTypeNames[] = {"vfr_GS_AVG", "vfr_GS_RMS", "vfr_GS_RMC", "vfr_GS_MAX",
                                          "vfr_GS_MED"};

// Takes the array by reference so N, the entry count, is deduced from the table and cannot drift
// from it.
template <int N>
constexpr SimEnum simEnum(const char* const (&namesA)[N], const char* nameErrorA,
                          const char* parseErrorA) {
  return SimEnum{namesA, static_cast<uint32>(N), nameErrorA, parseErrorA};
}

// Each format string carries the public signature, so an error names the public function that
// failed.
constexpr SimEnum kSimType =
    simEnum(kSimTypeNames, "const char* vfr_name( vfr_SimType simTypeA ): unhandled type value '%lu'",
            "vfr_SimType vfr_simType( const char* nameA ): could not parse '%s'");
constexpr SimEnum kSimNorm =
    simEnum(kSimNormNames, "const char* vfr_name( vfr_SimNorm simNormA ): unhandled type value '%lu'",
            "vfr_SimNorm vfr_simNorm( const char* nameA ): could not parse '%s'");
constexpr SimEnum kCmplVecDataType = simEnum(
    kCmplVecDataTypeNames,
    "const char* vfr_name( vfr_CmplVecDataType cmplVecDataTypeA ): unhandled type value '%lu'",
    "vfr_CmplVecDataType vfr_cmplVecDataType( const char* nameA ): could not parse '%s'");
constexpr SimEnum kGroupSimType = simEnum(
    kGroupSimTypeNames, "const char* vfr_name( vfr_GroupSimType typeA ): unhandled type value '%lu'",
    "vfr_GroupSimType vfr_groupSimType( const char* nameA ): could not parse '%s'");

// Casting to uint32 first lets one comparison reject negatives as well: -1 becomes 4294967295,
// which is not below countE, so it raises the same error as 17 does for vfr_SimType.
const char* nameOf(const SimEnum& enumA, int32 valueA) {
  const uint32 value = static_cast<uint32>(valueA);
  if (value >= enumA.countE) throw ert_Error(enumA.nameErrorE, static_cast<unsigned long>(value));
  return enumA.namesE[value];
}

// Linear search with strcmp, so only an exact, case-sensitive, whole-string match counts; no match
// raises the parse error quoting the given name.
int32 valueOf(const SimEnum& enumA, const char* nameA) {
  for (uint32 i = 0; i < enumA.countE; ++i) {
    if (std::strcmp(enumA.namesE[i], nameA) == 0) return static_cast<int32>(i);
  }
  throw ert_Error(enumA.parseErrorE, nameA);
}

// Text streams get the name, so an out-of-range value raises there through nameOf; binary streams
// get the raw int32 and accept any value.
template <class E>
esm_OutStream& writeValue(esm_OutStream& outA, const SimEnum& enumA, E valueA) {
  if (outA.ascii()) {
    outA.write(nameOf(enumA, valueA));
  } else {
    outA.write(static_cast<int32>(valueA));
  }
  return outA;
}

// Text input reads one word that must parse; valueA is assigned only after valueOf returns, so a
// parse error leaves it as it was. Binary input takes any int32 without a range check.
template <class E>
esm_InStream& readValue(esm_InStream& inA, const SimEnum& enumA, E& valueA) {
  if (inA.ascii()) {
    ebs_String word;
    word.readWord(inA);
    // A null cStr is replaced before it reaches strcmp, which needs a valid string; no table name
    // is empty, so this ends in the parse error.
    const char* name = word.cStr();
    valueA = static_cast<E>(valueOf(enumA, name == nullptr ? "" : name));
  } else {
    int32 value = 0;
    inA.read(value);
    valueA = static_cast<E>(value);
  }
  return inA;
}

// Raw int32 whatever the stream mode, with no range check, so stored out-of-range values come back
// as they are.
template <class E>
esm_InStream& readInt(esm_InStream& inA, E& valueA) {
  int32 value = 0;
  inA.read(value);
  valueA = static_cast<E>(value);
  return inA;
}

}  // namespace

// The enumerations are based on int32, so they convert implicitly to nameOf's int32 parameter.
const char* vfr_name(vfr_SimType simTypeA) { return nameOf(kSimType, simTypeA); }
const char* vfr_name(vfr_SimNorm simNormA) { return nameOf(kSimNorm, simNormA); }
const char* vfr_name(vfr_CmplVecDataType cmplVecDataTypeA) {
  return nameOf(kCmplVecDataType, cmplVecDataTypeA);
}
const char* vfr_name(vfr_GroupSimType typeA) { return nameOf(kGroupSimType, typeA); }

vfr_SimType vfr_simType(const char* nameA) {
  return static_cast<vfr_SimType>(valueOf(kSimType, nameA));
}
vfr_SimNorm vfr_simNorm(const char* nameA) {
  return static_cast<vfr_SimNorm>(valueOf(kSimNorm, nameA));
}
vfr_CmplVecDataType vfr_cmplVecDataType(const char* nameA) {
  return static_cast<vfr_CmplVecDataType>(valueOf(kCmplVecDataType, nameA));
}
vfr_GroupSimType vfr_groupSimType(const char* nameA) {
  return static_cast<vfr_GroupSimType>(valueOf(kGroupSimType, nameA));
}

esm_OutStream& operator<<(esm_OutStream& outA, vfr_SimType valueA) {
  return writeValue(outA, kSimType, valueA);
}
esm_OutStream& operator<<(esm_OutStream& outA, vfr_SimNorm valueA) {
  return writeValue(outA, kSimNorm, valueA);
}
esm_OutStream& operator<<(esm_OutStream& outA, vfr_CmplVecDataType valueA) {
  return writeValue(outA, kCmplVecDataType, valueA);
}
esm_OutStream& operator<<(esm_OutStream& outA, vfr_GroupSimType valueA) {
  return writeValue(outA, kGroupSimType, valueA);
}

esm_InStream& operator>>(esm_InStream& inA, vfr_SimType& valueA) {
  return readValue(inA, kSimType, valueA);
}
esm_InStream& operator>>(esm_InStream& inA, vfr_SimNorm& valueA) {
  return readValue(inA, kSimNorm, valueA);
}
esm_InStream& operator>>(esm_InStream& inA, vfr_CmplVecDataType& valueA) {
  return readValue(inA, kCmplVecDataType, valueA);
}
esm_InStream& operator>>(esm_InStream& inA, vfr_GroupSimType& valueA) {
  return readValue(inA, kGroupSimType, valueA);
}

// Writes the int32 even on text streams, unlike operator<<, so the record holds a number and never
// raises for an out-of-range value.
esm_OutStream& vfr_write(esm_OutStream& outA, vfr_SimNorm valueA) {
  outA.write(static_cast<int32>(valueA));
  return outA;
}
esm_OutStream& vfr_write(esm_OutStream& outA, vfr_CmplVecDataType valueA) {
  outA.write(static_cast<int32>(valueA));
  return outA;
}
esm_InStream& vfr_read(esm_InStream& inA, vfr_SimNorm& valueA) { return readInt(inA, valueA); }
esm_InStream& vfr_read(esm_InStream& inA, vfr_CmplVecDataType& valueA) {
  return readInt(inA, valueA);
}
