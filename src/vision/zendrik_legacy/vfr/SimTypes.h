// The enumerations that recognition classes keep as settings: how a set of
// similarities is summarised or normalised, and which parts of a complex
// (magnitude and phase) Gabor vector form a feature vector. Values are
// int32 from 0; the name of a value is the enumerator's identifier.
//
// Text streams carry a value as its name (one word), other streams as 4 raw
// bytes in host byte order. Values read from binary streams (and by
// vfr_read) are kept unchecked, since stored files may hold them; naming an
// out-of-range value (vfr_name, and so every use of it as a table row)
// raises ert_Error.
#ifndef VISION_ZENDRIK_LEGACY_VFR_SIM_TYPES_H_
#define VISION_ZENDRIK_LEGACY_VFR_SIM_TYPES_H_

#include "vision/zendrik_legacy/esm/InStream.h"
#include "vision/zendrik_legacy/esm/OutStream.h"

enum vfr_SimType : int32 {
  vfr_RAW_SIM = 0,
  vfr_RAW_SIM_DEV,
  vfr_SUB_MEAN,
  vfr_SUB_MEAN_DEV,
  vfr_SUB_MAX_1,
  vfr_SUB_MAX_1_DEV,
  vfr_SUB_MAX_2,
  vfr_SUB_MAX_2_DEV,
  vfr_SUB_4_MAX_2,
  vfr_SUB_4_MAX_2_DEV,
  vfr_SUB_8_MAX_2,
  vfr_SUB_8_MAX_2_DEV,
  vfr_SUB_16_MAX_2,
  vfr_SUB_16_MAX_2_DEV,
  vfr_SUB_32_MAX_2,
  vfr_SUB_32_MAX_2_DEV,
  vfr_0_1_SIM,
};

enum vfr_SimNorm : int32 {
  vfr_SIM_NORM_MAX = 0,
  vfr_SIM_NORM_AVG,
  vfr_SIM_NORM_RMS,
};

enum vfr_CmplVecDataType : int32 {
  vfr_ABS_ONLY = 0,
  vfr_PHS_ONLY,
  vfr_ABS_PHS_CONCAT,
  vfr_ABS_PHS_INTERL,
};

enum vfr_GroupSimType : int32 {
  vfr_GS_AVG = 0,
  vfr_GS_RMS,
  vfr_GS_RMC,
  vfr_GS_MAX,
  vfr_GS_MED,
};

// The value's name; a value outside the enumeration raises ert_Error.
const char* vfr_name(vfr_SimType simTypeA);
const char* vfr_name(vfr_SimNorm simNormA);
const char* vfr_name(vfr_CmplVecDataType cmplVecDataTypeA);
const char* vfr_name(vfr_GroupSimType typeA);

// The value of exactly that name (case-sensitive, whole string); anything
// else raises ert_Error.
vfr_SimType vfr_simType(const char* nameA);
vfr_SimNorm vfr_simNorm(const char* nameA);
vfr_CmplVecDataType vfr_cmplVecDataType(const char* nameA);
vfr_GroupSimType vfr_groupSimType(const char* nameA);

// Text: the name alone (one word read back); otherwise 4 raw bytes. A name
// that does not parse leaves the target unchanged.
esm_OutStream& operator<<(esm_OutStream& outA, vfr_SimType valueA);
esm_OutStream& operator<<(esm_OutStream& outA, vfr_SimNorm valueA);
esm_OutStream& operator<<(esm_OutStream& outA, vfr_CmplVecDataType valueA);
esm_OutStream& operator<<(esm_OutStream& outA, vfr_GroupSimType valueA);
esm_InStream& operator>>(esm_InStream& inA, vfr_SimType& valueA);
esm_InStream& operator>>(esm_InStream& inA, vfr_SimNorm& valueA);
esm_InStream& operator>>(esm_InStream& inA, vfr_CmplVecDataType& valueA);
esm_InStream& operator>>(esm_InStream& inA, vfr_GroupSimType& valueA);

// The value as a stream int32 (text "%i"), read back unchecked.
esm_OutStream& vfr_write(esm_OutStream& outA, vfr_SimNorm valueA);
esm_OutStream& vfr_write(esm_OutStream& outA, vfr_CmplVecDataType valueA);
esm_InStream& vfr_read(esm_InStream& inA, vfr_SimNorm& valueA);
esm_InStream& vfr_read(esm_InStream& inA, vfr_CmplVecDataType& valueA);

#endif  // VISION_ZENDRIK_LEGACY_VFR_SIM_TYPES_H_
