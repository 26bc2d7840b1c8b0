/*
 * A pipeline module that runs an attached vcl_BinClassifier on the carrier's main spatial graph.
 * It writes two complementary confidences into the carrier's class-info set. The record is the
 * module base record followed by this class's versioned fields, and read expects the same order.
 * collectivate and freeTempData are forwarded to the attached classifier when there is one.
 * inProcess needs a classifier of that class and a main spatial graph in outDCR.
 */
#include "vision/zendrik_legacy/vgc/VclClassifier.h"

#include "vision/zendrik_legacy/ebs/ClassRegistry.h"
#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/NumberObj.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/vcl/ClassRegistry.h"
#include "vision/zendrik_legacy/vcl/Classifier.h"
#include "vision/zendrik_legacy/vde/CarrierImage.h"
#include "vision/zendrik_legacy/vgc/ClassRows.h"

namespace {

constexpr int32 kVclClassifierVersion = 100;

const char kVclInProcess[] = "void vgc_VclClassifier::inProcess() const";

const ebs_ClassId& binClassifierRow() { return vcl_classIdArrG[0x001]; }

}  // namespace

// Delegating first initialises the members before the assignment copies them.
vgc_VclClassifier::vgc_VclClassifier(const vgc_VclClassifier& moduleA) : vgc_VclClassifier() {
  *this = moduleA;
}

vgc_VclClassifier::vgc_VclClassifier(const ebs_Object& objectA) : vgc_VclClassifier() {
  *this = objectA;
}

ebs_Object& vgc_VclClassifier::operator=(const ebs_Object& objectA) {
  return ebs_assignAs<vgc_VclClassifier>(
      *this, objectA, vgc_vclClassifierRow(),
      "ebs_Object& vgc_VclClassifier::operator=( const ebs_Object& objectA ) ");
}

epi_Module& vgc_VclClassifier::operator=(const epi_Module& moduleA) {
  // Forwarding to the ebs_Object overload applies the class check of ebs_assignAs.
  operator=(static_cast<const ebs_Object&>(moduleA));
  return *this;
}

vgc_VclClassifier& vgc_VclClassifier::operator=(const vgc_VclClassifier& moduleA) {
  if (this == &moduleA) return *this;
  // The base module's state is copied before this class's three fields.
  epi_Module::operator=(static_cast<const epi_Module&>(moduleA));
  binClassifierE = moduleA.binClassifierE;
  classTypeE = moduleA.classTypeE;
  passColorImageE = moduleA.passColorImageE;
  return *this;
}

bool vgc_VclClassifier::operator==(const ebs_Object& objectA) const {
  return ebs_Object::operator==(objectA);
}

const ebs_ClassId& vgc_VclClassifier::pid() const { return vgc_vclClassifierRow(); }

esm_OutStream& vgc_VclClassifier::write(esm_OutStream& outA) const {
  epi_Module::write(outA);
  // The version follows the base record, so read must check it at the same point.
  ebs_version(outA, pid(), kVclClassifierVersion, true);
  ebs_writeField(outA, "bin classifier =   ", binClassifierE);
  ebs_writeField(outA, "class type =       ", classTypeE);
  ebs_writeField(outA, "pass color image = ", passColorImageE);
  return outA;
}

esm_InStream& vgc_VclClassifier::read(esm_InStream& inA) {
  epi_Module::read(inA);
  ebs_version(inA, pid(), kVclClassifierVersion, true);
  // The members change only after all three fields have been read into locals.
  ebs_ObjectRef classifier;
  int32 classType = 0;
  bool passColorImage = false;
  ebs_readField(inA, "bin classifier =", classifier);
  ebs_readField(inA, "class type =", classType);
  ebs_readField(inA, "pass color image =", passColorImage);
  binClassifierE = classifier;
  classTypeE = classType;
  passColorImageE = passColorImage;
  return inA;
}

void vgc_VclClassifier::collectivate() {
  if (!binClassifierE.empty()) binClassifierE.ptr()->collectivate();
}

void vgc_VclClassifier::freeTempData() {
  if (!binClassifierE.empty()) binClassifierE.ptr()->freeTempData();
}

void vgc_VclClassifier::inProcess() const {
  // The empty check comes first, because the cast below dereferences the reference.
  if (binClassifierE.empty()) throw ert_Error("%s:\ndetector is missing", kVclInProcess);
  const vcl_BinClassifier* classifier =
      ebs_objectAs<vcl_BinClassifier>(*binClassifierE.ptr(), binClassifierRow());
  // A null result means the attached object is of another class, and the error names that class.
  if (classifier == nullptr) {
    throw ert_Error("%s:\nincorrect classifier attached (%s); must be vcl_BinClassifier",
                    kVclInProcess, binClassifierE.ptr()->pid().name());
  }
  epi_CommonDCR& carrier = outDCR();
  if (!carrier.contains(epi_MAIN_SPATIAL_GRAPH)) {
    throw ert_Error("%s:\nepi_MAIN_SPATIAL_GRAPH missing in dcr", kVclInProcess);
  }
  // passColorImageE chooses whether the colour image or the byte image is taken from the slot set.
  const eim_ImagePtr image = vde_carrierImage(carrier.slotSet(), passColorImageE);
  const float confidence =
      classifier->process(*image, carrier.spatialGraph(epi_MAIN_SPATIAL_GRAPH));
  // Class type 2 inverts the confidence. Example: 0.8 becomes 0.2, so slot 1 gets 0.2 and slot 2
  // gets 0.8.
  const float value = classTypeE == 2 ? 1.0f - confidence : confidence;
  ebs_ObjectSet& classInfo =
      dynamic_cast<ebs_ObjectSet&>(carrier.set(epi_CLASS_INFO, vgc_objectSetRow()));
  classInfo.set(1, ebs_FloatObj(value));
  // Slots 1 and 2 always sum to 1.
  classInfo.set(2, ebs_FloatObj(1.0f - value));
}
