/*
 * Runs one binary classifier as a pipeline module and writes its result back into the data
 * carrier. vcl_getImageGraph chooses the input: the carrier's image and main graph when both are
 * present, otherwise images and a graph rebuilt from the pre-cue slot. inProcess checks the
 * attached classifier, fetches that input, processes it, and stores the confidence both on the
 * carrier and, when the classifier has a tag, in the attribute slot. execute serves the single
 * "get class tag" command and hands every other command to epi_Module. Copying, assignment and
 * streaming cover the classifier reference and the colour flag after the epi_Module base.
 */
#include "vision/zendrik_legacy/vcl/BinClassifierModule.h"

#include <cstring>

#include "vision/zendrik_legacy/ebs/ClassRegistry.h"
#include "vision/zendrik_legacy/ebs/BlockRecord.h"
#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/KeyedSet.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/egp/ClassRegistry.h"
#include "vision/zendrik_legacy/eim/ByteImage.h"
#include "vision/zendrik_legacy/eim/SegmLCByteImage.h"
#include "vision/zendrik_legacy/evc/ClassRegistry.h"
#include "vision/zendrik_legacy/evc/PreCue.h"
#include "vision/zendrik_legacy/vcl/ClassRegistry.h"
#include "vision/zendrik_legacy/vcl/ClassRows.h"
#include "vision/zendrik_legacy/vcl/Classifier.h"
#include "vision/zendrik_legacy/vde/CarrierImage.h"

namespace {

const ebs_ClassId& moduleRow() { return vcl_classIdArrG[0x002]; }
const ebs_ClassId& preCueRow() { return evc_classIdArrG[0x019]; }

constexpr int32 kBinClassifierModuleVersion = 100;

const char kInProcess[] = "void vcl_BinClassifierModule::inProcess() const";
const char kExecute[] =
    "const void* vcl_BinClassifierModule::execute( const ebs_String& commandA, const void* "
    "argPtrA )";

}  // namespace

void vcl_getImageGraph(epi_CommonDCR& dcrA, ebs_ObjectPtr& imagePtrA, ebs_ObjectPtr& graphPtrA,
                       bool colorImagePreferredA) {
  static const char kFunction[] =
      "void vcl_getImageGraph( epi_CommonDCR& dcrA, ebs_ObjectPtr& imagePtrA, ebs_ObjectPtr& "
      "graphPtrA, bool colorImagePreferredA )";
  // Both slots must be present; a carrier that has only one of them falls through to the pre-cue
  // branch.
  if (dcrA.contains(epi_MAIN_BYTE_IMAGE) && dcrA.contains(epi_MAIN_SPATIAL_GRAPH)) {
    eim_ImagePtr image = vde_carrierImage(dcrA.slotSet(), colorImagePreferredA);
    imagePtrA = image.ptr();
    // The pointer is set to the carrier's own graph, whereas the pre-cue branch adopts newly
    // created objects.
    graphPtrA = &dcrA.spatialGraph(epi_MAIN_SPATIAL_GRAPH);
    return;
  }
  if (dcrA.contains(epi_PRE_CUE)) {
    const ebs_Object& slot = dcrA.object(epi_PRE_CUE);
    const evc_PreCue* preCue = ebs_objectAs<evc_PreCue>(slot, preCueRow());
    if (preCue == nullptr) {
      throw ert_Error("%s:\nepi_PRE_CUE holds a '%s', not an evc_PreCue", kFunction,
                      slot.pid().name());
    }
    // A colour image is built only when it is preferred and the pre-cue holds a UV image; in every
    // other case a plain byte image is built.
    if (colorImagePreferredA && preCue->hasUVByteImage()) {
      eim_SegmLCByteImage* image = new eim_SegmLCByteImage();
      // The image is adopted before it is filled, so imagePtrA already holds it if
      // getSegmLCByteImage throws.
      imagePtrA.adopt(image);
      preCue->getSegmLCByteImage(*image);
    } else {
      eim_ByteImage* image = new eim_ByteImage();
      imagePtrA.adopt(image);
      preCue->getByteImage(*image);
    }
    egp_SpatialGraph* graph = new egp_SpatialGraph();
    graphPtrA.adopt(graph);
    preCue->getGraph(*graph);
    return;
  }
  throw ert_Error(
      "%s:\nData carrier does not contain the required input data for this module.\nExpected is "
      "either an Image+Graph from preceding Landmarker Module or a Pretemplate.\n",
      kFunction);
}

// Delegating to the default constructor sets passColorImageE to false before the checked
// assignment copies the real values.
vcl_BinClassifierModule::vcl_BinClassifierModule(const vcl_BinClassifierModule& moduleA)
    : vcl_BinClassifierModule() {
  *this = moduleA;
}

vcl_BinClassifierModule::vcl_BinClassifierModule(const ebs_Object& objectA)
    : vcl_BinClassifierModule() {
  *this = objectA;
}

ebs_Object& vcl_BinClassifierModule::operator=(const ebs_Object& objectA) {
  return ebs_assignAs<vcl_BinClassifierModule>(
      *this, objectA, moduleRow(),
      "ebs_Object& vcl_BinClassifierModule::operator=( const ebs_Object& objectA ) ");
}

epi_Module& vcl_BinClassifierModule::operator=(const epi_Module& moduleA) {
  // Forwards to the ebs_Object overload, so assigning through epi_Module gets the same class check
  // as any other object.
  operator=(static_cast<const ebs_Object&>(moduleA));
  return *this;
}

vcl_BinClassifierModule& vcl_BinClassifierModule::operator=(
    const vcl_BinClassifierModule& moduleA) {
  // Returning early on self-assignment keeps the base and member copies from running on the same
  // object.
  if (this == &moduleA) return *this;
  epi_Module::operator=(static_cast<const epi_Module&>(moduleA));
  classifierE = moduleA.classifierE;
  passColorImageE = moduleA.passColorImageE;
  return *this;
}

bool vcl_BinClassifierModule::operator==(const ebs_Object& objectA) const {
  return ebs_Object::operator==(objectA);
}

const ebs_ClassId& vcl_BinClassifierModule::pid() const { return moduleRow(); }

esm_OutStream& vcl_BinClassifierModule::write(esm_OutStream& outA) const {
  epi_Module::write(outA);
  // The version record follows the base record; read must consume the fields in this exact order.
  ebs_version(outA, pid(), kBinClassifierModuleVersion, true);
  ebs_writeField(outA, "classifier =       ", classifierE);
  ebs_writeField(outA, "pass color image = ", passColorImageE);
  return outA;
}

esm_InStream& vcl_BinClassifierModule::read(esm_InStream& inA) {
  epi_Module::read(inA);
  ebs_version(inA, pid(), kBinClassifierModuleVersion, true);
  ebs_readField(inA, "classifier =", classifierE);
  if (inA.ascii()) {
    ebs_readBlockField(inA, "pass color image", passColorImageE);
  } else {
    inA.read(passColorImageE);
  }
  return inA;
}

void vcl_BinClassifierModule::collectivate() {
  // Both forwards are skipped when no classifier is attached, so these calls never throw.
  if (!classifierE.empty()) classifierE.ptr()->collectivate();
}

void vcl_BinClassifierModule::freeTempData() {
  if (!classifierE.empty()) classifierE.ptr()->freeTempData();
}

void vcl_BinClassifierModule::inProcess() const {
  // execute repeats this same check and class test, so a module without a valid classifier fails
  // in both entry points.
  if (classifierE.empty()) throw ert_Error("%s:\nclassifier is missing", kInProcess);
  const vcl_BinClassifier* classifier =
      ebs_objectAs<vcl_BinClassifier>(*classifierE.ptr(), vcl_binClassifierRow());
  if (classifier == nullptr) {
    throw ert_Error("%s:\nincorrect classifier attached (%s); must be vcl_BinClassifier",
                    kInProcess, classifierE.ptr()->pid().name());
  }
  epi_CommonDCR& carrier = outDCR();
  ebs_ObjectPtr image;
  ebs_ObjectPtr graph;
  // image and graph are local to this call, so anything built from a pre-cue lasts only as long as
  // this call.
  vcl_getImageGraph(carrier, image, graph, passColorImageE);
  // dynamic_cast on a reference throws std::bad_cast when an object is not of the named type.
  float confidence = classifier->process(dynamic_cast<const eim_Image&>(*image),
                                         dynamic_cast<const egp_SpatialGraph&>(*graph));
  // The carrier confidence is always set; the attribute entry is added only when the tag is
  // non-null and non-empty.
  carrier.confidence(confidence);
  const char* tag = classifier->classTag();
  if (tag != nullptr && tag[0] != 0) {
    // dynamic_cast on a reference throws std::bad_cast if the slot returned is not an
    // ebs_ObjectSSet.
    ebs_ObjectSSet& attributes =
        dynamic_cast<ebs_ObjectSSet&>(carrier.set(epi_ATTRIBUTES, vcl_stringSetRow()));
    attributes.setFloat(ebs_String(tag), confidence);
  }
}

const void* vcl_BinClassifierModule::execute(const ebs_String& commandA, const void* argPtrA) {
  if (!executes(commandA)) return epi_Module::execute(commandA, argPtrA);
  // The argument is read as an int index: null is taken as index 0, and any nonzero index is
  // rejected.
  if (argPtrA != nullptr && *static_cast<const int*>(argPtrA) != 0) {
    throw ert_Error("%s:\nindex out of range", kExecute);
  }
  if (classifierE.empty()) throw ert_Error("%s:\nclassifier is missing", kExecute);
  const vcl_BinClassifier* classifier =
      ebs_objectAs<vcl_BinClassifier>(*classifierE.ptr(), vcl_binClassifierRow());
  if (classifier == nullptr) {
    throw ert_Error("%s:\nincorrect classifier attached (%s); must be vcl_BinClassifier",
                    kExecute, classifierE.ptr()->pid().name());
  }
  // The tag's char pointer is returned as const void*, so the caller must cast it back to const
  // char*.
  return classifier->classTag();
}

bool vcl_BinClassifierModule::executes(const ebs_String& commandA) const {
  // The command must match exactly, including case and spacing.
  return strcmp(commandA.cStr(), "get class tag") == 0;
}
