/*
 * Implements three records used with network-scored graphs: an integrator that turns an array of
 * similarities into one score by a referenced network's activity, the parameters for building
 * training data, and graph training parameters that bundle those with network training settings.
 * Each writes a version 1.00 record after the ebs_Object header and reads its fields back in the
 * same order. The integrator's reference is allowed to hold only a network-row object. The
 * training-data record stores its three type fields through writeType and readType: by name in
 * text and as a range-checked int32 in binary.
 */
#include "vision/zendrik_legacy/egc/NetIntegrator.h"

#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/egc/ClassRegistry.h"
#include "vision/zendrik_legacy/enn/ClassRegistry.h"

namespace {

constexpr int32 kNetRecordVersion = 100;

// Rows 29 to 31 of this module's class table and row 3 of the network module's, matched by the
// assignments and reads below.
inline const ebs_ClassId& netIntegratorRow() { return egc_classIdArrG[29]; }
inline const ebs_ClassId& trainDataParamRow() { return egc_classIdArrG[30]; }
inline const ebs_ClassId& netGraphTrainParamRow() { return egc_classIdArrG[31]; }
inline const ebs_ClassId& ennNetRow() { return enn_classIdArrG[3]; }

// A type stored as its name in text and as its int32 value in binary; the
// name functions refuse values that name no type.
template <class Type>
void writeType(esm_OutStream& outA, const char* keyA, Type typeA) {
  // Text relies on the type's operator<<, which the note above says refuses values naming no type.
  if (outA.ascii()) {
    outA.write(keyA);
    outA << typeA;
    outA.write('\n');
  } else {
    outA.write(static_cast<int32>(typeA));
  }
}

// The binary value is checked against the type's range before it becomes
// a Type.
template <class Type>
void readType(esm_InStream& inA, const char* keyA, Type& typeA, Type firstA, Type lastA) {
  if (inA.ascii()) {
    inA.check(keyA);
    // The text path leaves validation to the type's operator>>.
    inA >> typeA;
    return;
  }
  int32 value = 0;
  inA.read(value);
  // The check treats every int32 from firstA to lastA as a valid enumerator; a value outside, e.g.
  // one above ege_RBF_HAIRY_AUTO_LOCAL for the rbf type, throws before the cast.
  if (value < static_cast<int32>(firstA) || value > static_cast<int32>(lastA)) {
    // The message names egc_TrainDataParam::read because that method holds every call to readType.
    throw ert_Error(
        "esm_InStream& egc_TrainDataParam::read( esm_InStream& inA ): invalid type number '%i'",
        value);
  }
  typeA = static_cast<Type>(value);
}

}  // namespace

// ---------------------------------------------------------------------------
// egc_NetIntegrator

egc_NetIntegrator::egc_NetIntegrator(const egc_NetIntegrator& integratorA)
    : ert_RefCounter(), evc_Integrator(integratorA) {
  *this = integratorA;
}

egc_NetIntegrator::egc_NetIntegrator(const ebs_Object& objectA) { *this = objectA; }

egc_NetIntegrator& egc_NetIntegrator::operator=(const egc_NetIntegrator& integratorA) {
  // Only the reference is assigned, so both integrators use the same network.
  if (this != &integratorA) netRefE = integratorA.netRefE;
  return *this;
}

ebs_Object& egc_NetIntegrator::operator=(const ebs_Object& objectA) {
  // Another integrator, or a class derived from it, is copied through the assignment above.
  if (const egc_NetIntegrator* other =
          ebs_objectAs<egc_NetIntegrator>(objectA, netIntegratorRow())) {
    return *this = *other;
  }
  // A network object itself may be assigned and becomes the referenced network.
  if (objectA.pid().is(ennNetRow())) {
    netRefE = objectA;
    return *this;
  }
  // Anything that is neither an integrator nor a network is handed to ebs_refuseConversion.
  ebs_refuseConversion("ebs_Object& egc_NetIntegrator::operator=( const ebs_Object& objectA ) ",
                       objectA.pid(), netIntegratorRow());
}

evc_Integrator& egc_NetIntegrator::operator=(const evc_Integrator& integratorA) {
  *this = static_cast<const ebs_Object&>(integratorA);
  return *this;
}

const ebs_ClassId& egc_NetIntegrator::pid() const { return netIntegratorRow(); }

esm_OutStream& egc_NetIntegrator::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  ebs_version(outA, netIntegratorRow(), kNetRecordVersion, true);
  ebs_writeField(outA, "net ref = ", netRefE);
  return outA;
}

esm_InStream& egc_NetIntegrator::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  ebs_version(inA, netIntegratorRow(), kNetRecordVersion, true);
  ebs_ObjectRef ref;
  ebs_readField(inA, "net ref =", ref);
  // The same network check as in the cues, applied to a local reference, so a refused record
  // leaves netRefE unchanged.
  if (!ref.empty() && !ref.ptr()->pid().is(ennNetRow())) {
    throw ert_Error(
        "esm_InStream& egc_NetIntegrator::read( esm_InStream& inA ): the net ref holds a '%s', "
        "not an enn_Net",
        ref.ptr()->pid().name());
  }
  // Swap moves the validated reference in without a second assignment.
  netRefE.swap(ref);
  return inA;
}

float egc_NetIntegrator::sim(const ebs_FloatArr& simArrA) const {
  if (netRefE.empty()) {
    throw ert_Error(
        "float egc_NetIntegrator::sim( const ebs_FloatArr& simArrA ) const: no network referenced");
  }
  // read() and the assignments admit only network-row objects, so the reference cast finds an
  // enn_Net; the activity is taken over the similarity array as given.
  return dynamic_cast<const enn_Net&>(*netRefE.ptr()).activity(simArrA);
}

// ---------------------------------------------------------------------------
// egc_TrainDataParam

egc_TrainDataParam::egc_TrainDataParam(const egc_TrainDataParam& paramA)
    : ert_RefCounter(), ebs_Object(paramA) {
  *this = paramA;
}

egc_TrainDataParam::egc_TrainDataParam(const ebs_Object& objectA) { *this = objectA; }

egc_TrainDataParam& egc_TrainDataParam::operator=(const egc_TrainDataParam& paramA) {
  if (this == &paramA) return *this;
  // Copies all seven fields; operator== compares the same seven, so a field added to one should be
  // added to both.
  imageWidthE = paramA.imageWidthE;
  imageHeightE = paramA.imageHeightE;
  gtAltTypeE = paramA.gtAltTypeE;
  pgAltTypeE = paramA.pgAltTypeE;
  pgRbfTypeE = paramA.pgRbfTypeE;
  scaleFactorE = paramA.scaleFactorE;
  gaborParamE = paramA.gaborParamE;
  return *this;
}

ebs_Object& egc_TrainDataParam::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, trainDataParamRow(),
                      "ebs_Object& egc_TrainDataParam::operator=( const ebs_Object& objectA ) ");
}

bool egc_TrainDataParam::operator==(const ebs_Object& objectA) const {
  const egc_TrainDataParam* other = ebs_objectAs<egc_TrainDataParam>(objectA, trainDataParamRow());
  // Any object that is not of this class, or of a class derived from it, compares unequal.
  return other != nullptr && imageWidthE == other->imageWidthE &&
         imageHeightE == other->imageHeightE && gtAltTypeE == other->gtAltTypeE &&
         pgAltTypeE == other->pgAltTypeE && pgRbfTypeE == other->pgRbfTypeE &&
         scaleFactorE == other->scaleFactorE && gaborParamE == other->gaborParamE;
}

const ebs_ClassId& egc_TrainDataParam::pid() const { return trainDataParamRow(); }

esm_OutStream& egc_TrainDataParam::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  ebs_version(outA, trainDataParamRow(), kNetRecordVersion, true);
  ebs_writeField(outA, "image width =  ", imageWidthE);
  ebs_writeField(outA, "image height = ", imageHeightE);
  // The three type fields go through writeType, which writes them as names in text and as int32 in
  // binary.
  writeType(outA, "gt alt type =  ", gtAltTypeE);
  writeType(outA, "pg alt type =  ", pgAltTypeE);
  writeType(outA, "pg rbf type =  ", pgRbfTypeE);
  ebs_writeField(outA, "scale factor = ", scaleFactorE);
  ebs_writeField(outA, "gabor param =  ", gaborParamE);
  return outA;
}

esm_InStream& egc_TrainDataParam::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  ebs_version(inA, trainDataParamRow(), kNetRecordVersion, true);
  ebs_readField(inA, "image width =", imageWidthE);
  ebs_readField(inA, "image height =", imageHeightE);
  // Both transform types share one range and the rbf type has its own; these bounds must follow
  // the enumerations if those grow.
  readType(inA, "gt alt type =", gtAltTypeE, ets_IDENTITY, ets_RIGID_MIRROR_L2);
  readType(inA, "pg alt type =", pgAltTypeE, ets_IDENTITY, ets_RIGID_MIRROR_L2);
  readType(inA, "pg rbf type =", pgRbfTypeE, ege_RBF_IDENTITY, ege_RBF_HAIRY_AUTO_LOCAL);
  ebs_readField(inA, "scale factor =", scaleFactorE);
  ebs_readField(inA, "gabor param =", gaborParamE);
  return inA;
}

// ---------------------------------------------------------------------------
// egc_NetGraphTrainParam

egc_NetGraphTrainParam::egc_NetGraphTrainParam(const egc_NetGraphTrainParam& paramA)
    : ert_RefCounter(), evc_GraphTrainParam(paramA) {
  *this = paramA;
}

egc_NetGraphTrainParam::egc_NetGraphTrainParam(const ebs_Object& objectA) { *this = objectA; }

egc_NetGraphTrainParam& egc_NetGraphTrainParam::operator=(const egc_NetGraphTrainParam& paramA) {
  if (this == &paramA) return *this;
  // The base training parameters are copied first, then the five nested records.
  evc_GraphTrainParam::operator=(paramA);
  trainDataParamE = paramA.trainDataParamE;
  activitySchemeE = paramA.activitySchemeE;
  trainParamE = paramA.trainParamE;
  learnParamE = paramA.learnParamE;
  rawNodeNetE = paramA.rawNodeNetE;
  return *this;
}

ebs_Object& egc_NetGraphTrainParam::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(
      *this, objectA, netGraphTrainParamRow(),
      "ebs_Object& egc_NetGraphTrainParam::operator=( const ebs_Object& objectA ) ");
}

evc_GraphTrainParam& egc_NetGraphTrainParam::operator=(const evc_GraphTrainParam& paramA) {
  *this = static_cast<const ebs_Object&>(paramA);
  return *this;
}

bool egc_NetGraphTrainParam::operator==(const ebs_Object& objectA) const {
  // The base comparison runs first, then the class check; an object of another class compares
  // false.
  if (!evc_GraphTrainParam::operator==(objectA)) return false;
  const egc_NetGraphTrainParam* other =
      ebs_objectAs<egc_NetGraphTrainParam>(objectA, netGraphTrainParamRow());
  return other != nullptr && trainDataParamE == other->trainDataParamE &&
         activitySchemeE == other->activitySchemeE && trainParamE == other->trainParamE &&
         learnParamE == other->learnParamE && rawNodeNetE == other->rawNodeNetE;
}

const ebs_ClassId& egc_NetGraphTrainParam::pid() const { return netGraphTrainParamRow(); }

esm_OutStream& egc_NetGraphTrainParam::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  ebs_version(outA, netGraphTrainParamRow(), kNetRecordVersion, true);
  // The five nested records are written in the order read() expects them.
  ebs_writeField(outA, "train data param = ", trainDataParamE);
  ebs_writeField(outA, "activity scheme =  ", activitySchemeE);
  ebs_writeField(outA, "train param =      ", trainParamE);
  ebs_writeField(outA, "learn param =      ", learnParamE);
  ebs_writeField(outA, "raw node net =     ", rawNodeNetE);
  return outA;
}

esm_InStream& egc_NetGraphTrainParam::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  ebs_version(inA, netGraphTrainParamRow(), kNetRecordVersion, true);
  ebs_readField(inA, "train data param =", trainDataParamE);
  ebs_readField(inA, "activity scheme =", activitySchemeE);
  ebs_readField(inA, "train param =", trainParamE);
  ebs_readField(inA, "learn param =", learnParamE);
  ebs_readField(inA, "raw node net =", rawNodeNetE);
  return inA;
}
