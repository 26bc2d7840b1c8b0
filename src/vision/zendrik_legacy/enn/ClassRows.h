// Class table rows that several sources of the NeuralNet module name, and
// the converting assignment of its classes without data.
#ifndef VISION_ZENDRIK_LEGACY_ENN_CLASS_ROWS_H_
#define VISION_ZENDRIK_LEGACY_ENN_CLASS_ROWS_H_

#include "vision/zendrik_legacy/ebs/ClassRegistry.h"
#include "vision/zendrik_legacy/ebs/Object.h"
#include "vision/zendrik_legacy/enn/ClassRegistry.h"
#include "vision/zendrik_legacy/ets/ClassRegistry.h"

namespace {

inline const ebs_ClassId& floatArrRow() { return ebs_classIdArrG[0x07]; }
inline const ebs_ClassId& floatArrArrRow() { return ebs_classIdArrG[0x08]; }
inline const ebs_ClassId& objectListRow() { return ebs_classIdArrG[0x15]; }
inline const ebs_ClassId& objectArrRow() { return ebs_classIdArrG[0x16]; }
inline const ebs_ClassId& floatVecArrRow() { return ets_classIdArrG[0x1D]; }
inline const ebs_ClassId& nodeRow() { return enn_classIdArrG[1]; }
inline const ebs_ClassId& layerRow() { return enn_classIdArrG[2]; }
inline const ebs_ClassId& netRow() { return enn_classIdArrG[3]; }
inline const ebs_ClassId& learnParamRow() { return enn_classIdArrG[4]; }
inline const ebs_ClassId& mlpNodeRow() { return enn_classIdArrG[5]; }
inline const ebs_ClassId& mlpLayerRow() { return enn_classIdArrG[6]; }
inline const ebs_ClassId& mlpNetRow() { return enn_classIdArrG[7]; }
inline const ebs_ClassId& mlpLearnParamRow() { return enn_classIdArrG[8]; }
inline const ebs_ClassId& fastMlpNetRow() { return enn_classIdArrG[9]; }
inline const ebs_ClassId& trainParamRow() { return enn_classIdArrG[10]; }
inline const ebs_ClassId& activitySchemeRow() { return enn_classIdArrG[11]; }

// The converting assignment of a class that holds no data: accepts the class
// rowA and its derived classes, copies nothing; another class raises the
// conversion error naming functionA.
inline ebs_Object& acceptInterface(ebs_Object& targetA, const ebs_Object& objectA,
                                   const ebs_ClassId& rowA, const char* functionA) {
  if (!objectA.pid().is(rowA)) ebs_refuseConversion(functionA, objectA.pid(), rowA);
  return targetA;
}

}  // namespace

#endif  // VISION_ZENDRIK_LEGACY_ENN_CLASS_ROWS_H_
