/*
 * Turns a face image and its spatial graph into a template. The feature vector creator's output
 * goes through the quantiser into a vqc_Cue, which becomes either a plain vqc_Cue carrying an
 * image stamp and inverse norm, or a vqc_AdvancedCue whose header words get the format id,
 * fixed-point score and inverse norm before it is finalised. vqc_Converter is an epi_Module:
 * inProcess takes the face from the data carrier, directly or unpacked from a pre-cue, and may run
 * a landmark module on it. Depending on the pre-cue mode it then emits a pre-cue, restores the
 * face, or stores a new vqc_Cue as the main visual cue. Both classes read their records into a
 * copy and assign it only at the end.
 */
#include "vision/zendrik_legacy/vqc/Converter.h"

#include <cmath>
#include <cstring>
#include <string>

#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/NumberObj.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/eim/ByteImage.h"
#include "vision/zendrik_legacy/eim/ClassRegistry.h"
#include "vision/zendrik_legacy/epi/ClassRegistry.h"
#include "vision/zendrik_legacy/epi/CommonDCR.h"
#include "vision/zendrik_legacy/evc/ClassRegistry.h"
#include "vision/zendrik_legacy/evc/PreCue.h"
#include "vision/zendrik_legacy/vcv/ClassRegistry.h"
#include "vision/zendrik_legacy/vcv/PreTemplate.h"
#include "vision/zendrik_legacy/vfr/FaceImage.h"
#include "vision/zendrik_legacy/vpt/SclPreCue.h"
#include "vision/zendrik_legacy/vqc/AdvancedCue.h"
#include "vision/zendrik_legacy/vqc/ClassRegistry.h"
#include "vision/zendrik_legacy/vqc/Cue.h"
#include "vision/zendrik_legacy/vqc/Quantizer.h"
#include "vision/zendrik_legacy/vqc/RefDepthGraph.h"
#include "vision/zendrik_legacy/vqc/Relator.h"

namespace {

// Records from version 101 on carry the cue pid.
constexpr int32 kCueCreatorVersion = 101;
// Version 101 adds the pre-cue mode and creator; 102 adds the set-confidence flag.
constexpr int32 kConverterVersion = 102;
// Both template paths pass this sample count to vfr_imageStamp, so their stamps are computed
// alike.
constexpr int32 kImageStampSamples = 32000;

const char kCreatorProcess[] =
    "float vqc_CueCreator::process( const eim_Image& imageA, const egp_SpatialGraph& graphA, "
    "float scoreA, evc_Cue& cueA ) const";
const char kConverterInProcess[] = "void vqc_Converter::inProcess() const";
const char kConverterExecute[] =
    "const void* vqc_Converter::execute( const ebs_String& commandA, const void* argPtrA )";

// These rows are fetched by position in their tables, so a reordered table silently changes the
// class checked here.
const ebs_ClassId& converterRow() { return vqc_classIdArrG[1]; }
const ebs_ClassId& templateRow() { return vqc_classIdArrG[2]; }
const ebs_ClassId& templateRelatorRow() { return vqc_classIdArrG[3]; }
const ebs_ClassId& quantiserRow() { return vqc_classIdArrG[4]; }
const ebs_ClassId& cueCreatorRow() { return vqc_classIdArrG[15]; }
const ebs_ClassId& protectedTemplateRow() { return vqc_classIdArrG[16]; }
const ebs_ClassId& protectedRelatorRow() { return vqc_classIdArrG[17]; }
const ebs_ClassId& featureVectorCreatorRow() { return vcv_classIdArrG[3]; }
const ebs_ClassId& byteImageRow() { return eim_classIdArrG[0x05]; }
const ebs_ClassId& uvImageRow() { return eim_classIdArrG[0x1A]; }
const ebs_ClassId& moduleBaseRow() { return epi_classIdArrG[0x0F]; }
const ebs_ClassId& anyPreCueRow() { return evc_classIdArrG[0x19]; }
const ebs_ClassId& anyPreCueCreatorRow() { return evc_classIdArrG[0x1A]; }

// 1 / sqrt of a raw self similarity, 1 for one at or below 1e-20.
float invNormOf(float selfSimA) {
  const double self = selfSimA;
  // Works in double. For example, a self similarity of 4 gives 0.5; 0, a negative value or
  // anything up to 1e-20 gives 1, which avoids dividing by zero or taking a negative root.
  return self > 1e-20 ? static_cast<float>(1.0 / std::sqrt(self)) : 1.0f;
}

// The carrier's face, its images and graph checked to be of their slots'
// classes.
void takeFace(const epi_CommonDCR& carrierA, vcv_PreTemplateFace& faceA) {
  if (!carrierA.object(epi_MAIN_BYTE_IMAGE).pid().is(byteImageRow())) {
    throw ert_Error("%s:\nmain byte image is a %s", kConverterInProcess,
                    carrierA.object(epi_MAIN_BYTE_IMAGE).pid().name());
  }
  carrierA.spatialGraph(epi_MAIN_SPATIAL_GRAPH);
  // The uv image is optional and is checked only when the carrier holds one.
  if (carrierA.contains(epi_MAIN_UV_IMAGE) &&
      !carrierA.object(epi_MAIN_UV_IMAGE).pid().is(uvImageRow())) {
    throw ert_Error("%s:\nmain uv image is a %s", kConverterInProcess,
                    carrierA.object(epi_MAIN_UV_IMAGE).pid().name());
  }
  faceA.take(carrierA);
}

// Runs the landmark module of the reference on the carrier.
void runLandmarker(const ebs_ObjectRef& refA, epi_CommonDCR& carrierA) {
  // Callers pass only non-empty references, since the error path reads refA.ptr().
  const epi_Module* module = ebs_heldAs<epi_Module>(refA, moduleBaseRow());
  if (module == nullptr) {
    throw ert_Error("%s:\nlm ref holds no epi_Module (%s)", kConverterInProcess,
                    refA.ptr()->pid().name());
  }
  // The carrier is replaced by the module's output, so the face is taken from the landmarked data.
  carrierA = module->in(carrierA).out();
}

}  // namespace

// ---------------------------------------------------------------------------
// vqc_CueCreator

vqc_CueCreator::vqc_CueCreator() : cueFormatIdE(0), cuePidE(templateRow()) {}

vqc_CueCreator::vqc_CueCreator(const vqc_CueCreator& creatorA) : vqc_CueCreator() {
  *this = creatorA;
}

vqc_CueCreator::vqc_CueCreator(const ebs_Object& objectA) : vqc_CueCreator() { *this = objectA; }

ebs_Object& vqc_CueCreator::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, cueCreatorRow(),
                      "ebs_Object& vqc_CueCreator::operator=( const ebs_Object& objectA ) ");
}

vcv_CueCreator& vqc_CueCreator::operator=(const vcv_CueCreator& creatorA) {
  operator=(static_cast<const ebs_Object&>(creatorA));
  return *this;
}

// Without the self-check, this would be a needless self-copy of every reference.
vqc_CueCreator& vqc_CueCreator::operator=(const vqc_CueCreator& creatorA) {
  if (this == &creatorA) return *this;
  fvcE = creatorA.fvcE;
  qtzE = creatorA.qtzE;
  relE = creatorA.relE;
  cueFormatIdE = creatorA.cueFormatIdE;
  cuePidE = creatorA.cuePidE;
  return *this;
}

const ebs_ClassId& vqc_CueCreator::pid() const { return cueCreatorRow(); }

const ebs_ClassId& vqc_CueCreator::preferredImagePid() const { return byteImageRow(); }

esm_OutStream& vqc_CueCreator::write(esm_OutStream& outA) const {
  ebs_writeShortHeader(outA, *this, kCueCreatorVersion);
  ebs_writeField(outA, "fvc =           ", fvcE);
  ebs_writeField(outA, "qtz =           ", qtzE);
  ebs_writeField(outA, "rel =           ", relE);
  ebs_writeField(outA, "cue format id = ", cueFormatIdE);
  ebs_writeField(outA, "cue pid = ", cuePidE);
  return outA;
}

esm_InStream& vqc_CueCreator::read(esm_InStream& inA) {
  const int32 version = ebs_readShortHeader(inA, *this, kCueCreatorVersion);
  // Reading into a copy leaves *this untouched if a field fails. Fields absent from an older
  // record keep this object's current values, not the constructor defaults.
  vqc_CueCreator in(*this);
  ebs_readField(inA, "fvc =", in.fvcE);
  ebs_readField(inA, "qtz =", in.qtzE);
  ebs_readField(inA, "rel =", in.relE);
  ebs_readField(inA, "cue format id =", in.cueFormatIdE);
  if (version >= 101) ebs_readField(inA, "cue pid =", in.cuePidE);
  *this = in;
  return inA;
}

float vqc_CueCreator::process(const eim_Image& imageA, const egp_SpatialGraph& graphA, float scoreA,
                              evc_Cue& cueA) const {
  const vcv_FeatureVectorCreator* fvc =
      ebs_heldAs<vcv_FeatureVectorCreator>(fvcE, featureVectorCreatorRow());
  if (fvc == nullptr) throw ert_Error("%s:\nmissing or incorrect fvcE", kCreatorProcess);
  const vqc_Quantizer* qtz = ebs_heldAs<vqc_Quantizer>(qtzE, quantiserRow());
  if (qtz == nullptr) throw ert_Error("%s:\nmissing or incorrect qtzE", kCreatorProcess);
  // The cue's class must be exactly the configured one; a subclass with a different id is refused.
  if (cueA.pid().id() != cuePidE.id()) {
    throw ert_Error("%s:\ncueA (%s) must be %s", kCreatorProcess, cueA.pid().name(),
                    cuePidE.name());
  }
  const bool plain = cueA.pid().is(templateRow());
  if (!plain && !cueA.pid().is(protectedTemplateRow())) {
    throw ert_Error("%s:\nUnhandled cue type '%s'", kCreatorProcess, cueA.pid().name());
  }
  // The score is stored as round(score × 2^28) in an int32. At −8 this gives −2^31, which fits,
  // but 8 would give 2^31, which overflows, hence the half-open range. The negated comparison also
  // rejects NaN.
  if (!plain && !(scoreA >= -8.0f && scoreA < 8.0f)) {
    throw ert_Error("%s:\nscore %g lies outside [-8, 8)", kCreatorProcess,
                    static_cast<double>(scoreA));
  }
  // The relator is optional, but if present it must suit the template kind chosen above.
  if (!relE.empty() &&
      !relE.ptr()->pid().is(plain ? templateRelatorRow() : protectedRelatorRow())) {
    throw ert_Error(plain ? "%s:\nrelE must be NULL or vqc_Relator"
                          : "%s:\nrelE must be NULL or vqc_AdvancedRelator",
                    kCreatorProcess);
  }

  vqc_Cue made = (*qtz)(fvc->process(imageA, graphA));
  made.formatId(cueFormatIdE);
  if (plain) {
    // Only byte images get a stamp; other image classes leave the cue's stamp as the quantiser
    // made it.
    if (const eim_ByteImage* grey = ebs_objectAs<eim_ByteImage>(imageA, byteImageRow())) {
      made.imageStamp(static_cast<uint32>(vfr_imageStamp(*grey, kImageStampSamples)));
    }
    const vqc_Relator* relator = ebs_heldAs<vqc_Relator>(relE, templateRelatorRow());
    // The norm comes from the cue's self similarity under the relator, or stays 1 without one.
    made.invNorm(relator != nullptr ? invNormOf(relator->rawSim(made, made)) : 1.0f);
    cueA = made;
    return scoreA;
  }
  // The protected template is built from the quantised cue. Its header words are then overwritten
  // in place before finalising.
  vqc_AdvancedCue protectedCue(made);
  uint32* words = reinterpret_cast<uint32*>(protectedCue.arr().arrPtr());
  words[3] = static_cast<uint32>(cueFormatIdE);
  words[6] = static_cast<uint32>(vqc_AdvancedCue::fixedScore(scoreA));
  float invNorm = 1.0f;
  if (const vqc_AdvancedRelator* relator =
          ebs_heldAs<vqc_AdvancedRelator>(relE, protectedRelatorRow())) {
    // The self similarity is taken after words 3 and 6 are set, so the relator sees the final
    // header apart from the norm.
    invNorm = invNormOf(relator->rawSim(protectedCue, protectedCue));
  }
  // Word 8 holds the float's bit pattern rather than a converted integer.
  memcpy(&words[8], &invNorm, sizeof(invNorm));
  // This must follow every word write, because the checksum and parity cover these words; writing
  // after it would leave a template that fails checkConsistency.
  protectedCue.finalize();
  cueA = protectedCue;
  return scoreA;
}

// ---------------------------------------------------------------------------
// vqc_Converter

vqc_Converter::vqc_Converter()
    : cueFormatIdE(0), setConfidenceE(false), preCueModeE(vcv_PRE_TEMPLATE_OFF) {}

vqc_Converter::vqc_Converter(const vqc_Converter& moduleA) : vqc_Converter() { *this = moduleA; }

vqc_Converter::vqc_Converter(const ebs_Object& objectA) : vqc_Converter() { *this = objectA; }

ebs_Object& vqc_Converter::operator=(const ebs_Object& objectA) {
  return ebs_assignAs<vqc_Converter>(
      *this, objectA, converterRow(),
      "ebs_Object& vqc_Converter::operator=( const ebs_Object& objectA ) ");
}

epi_Module& vqc_Converter::operator=(const epi_Module& moduleA) {
  operator=(static_cast<const ebs_Object&>(moduleA));
  return *this;
}

// The base module's state is copied first, then this class's references and settings.
vqc_Converter& vqc_Converter::operator=(const vqc_Converter& moduleA) {
  if (this == &moduleA) return *this;
  epi_Module::operator=(static_cast<const epi_Module&>(moduleA));
  lmRefE = moduleA.lmRefE;
  featureVectorCreatorRefE = moduleA.featureVectorCreatorRefE;
  qtzRefE = moduleA.qtzRefE;
  cueFormatIdE = moduleA.cueFormatIdE;
  normRelatorRefE = moduleA.normRelatorRefE;
  setConfidenceE = moduleA.setConfidenceE;
  preCueModeE = moduleA.preCueModeE;
  preCueCreatorE = moduleA.preCueCreatorE;
  return *this;
}

const ebs_ClassId& vqc_Converter::pid() const { return converterRow(); }

esm_OutStream& vqc_Converter::write(esm_OutStream& outA) const {
  epi_Module::write(outA);
  ebs_version(outA, pid(), kConverterVersion, true);
  ebs_writeField(outA, "lm ref =                     ", lmRefE);
  ebs_writeField(outA, "feature vector creator ref = ", featureVectorCreatorRefE);
  ebs_writeField(outA, "qtz ref =                    ", qtzRefE);
  ebs_writeField(outA, "cue format id =              ", cueFormatIdE);
  ebs_writeField(outA, "norm relator ref =           ", normRelatorRefE);
  ebs_writeField(outA, "set confidence =             ", setConfidenceE);
  ebs_writeField(outA, "pre cue mode =               ", preCueModeE);
  ebs_writeField(outA, "pre cue creator =            ", preCueCreatorE);
  return outA;
}

// The base record comes first in the stream, then this class's version header and fields, matching
// write().
esm_InStream& vqc_Converter::read(esm_InStream& inA) {
  epi_Module::read(inA);
  const int32 version = ebs_version(inA, pid(), kConverterVersion, true);
  // As with vqc_CueCreator, fields missing from older versions keep the current values, and a
  // failing read leaves *this unchanged.
  vqc_Converter in(*this);
  ebs_readField(inA, "lm ref =", in.lmRefE);
  ebs_readField(inA, "feature vector creator ref =", in.featureVectorCreatorRefE);
  ebs_readField(inA, "qtz ref =", in.qtzRefE);
  ebs_readField(inA, "cue format id =", in.cueFormatIdE);
  ebs_readField(inA, "norm relator ref =", in.normRelatorRefE);
  if (version >= 102) ebs_readField(inA, "set confidence =", in.setConfidenceE);
  if (version >= 101) {
    ebs_readField(inA, "pre cue mode =", in.preCueModeE);
    ebs_readField(inA, "pre cue creator =", in.preCueCreatorE);
  }
  *this = in;
  return inA;
}

void vqc_Converter::inProcess() const {
  epi_CommonDCR& carrier = outDCR();
  vcv_PreTemplateFace face;
  // In pre-cue input mode the face comes from an evc_PreCue unpacked into a separate carrier. The
  // landmark module runs on it only when the pre-cue's id differs from cueFormatIdE and a landmark
  // reference is set.
  if (vcv_fromPreCue(preCueModeE, carrier)) {
    if (!carrier.contains(epi_PRE_CUE)) {
      throw ert_Error("%s:\npretemplate expected", kConverterInProcess);
    }
    const ebs_Object& object = carrier.object(epi_PRE_CUE);
    const evc_PreCue* preCue = ebs_objectAs<evc_PreCue>(object, anyPreCueRow());
    if (preCue == nullptr) {
      throw ert_Error("%s:\npretemplate expected, not %s", kConverterInProcess,
                      object.pid().name());
    }
    epi_CommonDCR preCarrier;
    vcv_unpackPreCue(*preCue, preCarrier);
    if (preCue->id() != cueFormatIdE && !lmRefE.empty()) runLandmarker(lmRefE, preCarrier);
    takeFace(preCarrier, face);
  } else {
    // Without a pre-cue, the carrier itself must hold both the byte image and the spatial graph.
    if (!carrier.contains(epi_MAIN_BYTE_IMAGE) || !carrier.contains(epi_MAIN_SPATIAL_GRAPH)) {
      throw ert_Error("%s:\ndata carrier contains no useful information for this module",
                      kConverterInProcess);
    }
    if (!lmRefE.empty()) runLandmarker(lmRefE, carrier);
    takeFace(carrier, face);
  }

  // In output mode no template is made: any old visual cue is dropped and the joined face image
  // goes to the configured creator. The resulting pre-cue is stored, and the method returns before
  // feature extraction.
  if (preCueModeE == vcv_PRE_TEMPLATE_OUT) {
    carrier.remove(epi_MAIN_VISUAL_CUE);
    const evc_PreCueCreator* creator =
        ebs_heldAs<evc_PreCueCreator>(preCueCreatorE, anyPreCueCreatorRow());
    if (creator == nullptr) throw ert_Error("%s:\npre cue creator missing", kConverterInProcess);
    const ebs_ObjectPtr input = face.joined();
    ebs_ObjectPtr preCuePtr;
    // preCuePtr takes ownership of the newly created object, which is later handed to the carrier.
    preCuePtr.adopt(creator->preCueId().create());
    evc_PreCue* preCue = ebs_objectAs<evc_PreCue>(*preCuePtr, anyPreCueRow());
    if (preCue == nullptr) {
      throw ert_Error("%s:\npre cue creator makes no pre-cue (%s)", kConverterInProcess,
                      preCuePtr->pid().name());
    }
    // The reference dynamic_cast throws std::bad_cast if the joined face is not an eim_Image.
    creator->createPreCue(dynamic_cast<const eim_Image&>(*input), face.graph(), cueFormatIdE,
                          *preCue);
    carrier.set(epi_PRE_CUE).objectPtr(preCuePtr);
    return;
  }
  if (preCueModeE == vcv_PRE_TEMPLATE_RESTORE) {
    // Restore mode only writes the face back into the carrier and makes no template.
    face.restore(carrier);
    return;
  }

  const vcv_FeatureVectorCreator* fvc =
      ebs_heldAs<vcv_FeatureVectorCreator>(featureVectorCreatorRefE, featureVectorCreatorRow());
  if (fvc == nullptr) {
    throw ert_Error("%s:\nwrong or missing feature vector creator", kConverterInProcess);
  }
  const vqc_Quantizer* qtz = ebs_heldAs<vqc_Quantizer>(qtzRefE, quantiserRow());
  if (qtz == nullptr)
    throw ert_Error("%s:\nwrong or missing vector quantizer", kConverterInProcess);
  const vqc_Relator* relator = nullptr;
  if (!normRelatorRefE.empty()) {
    relator = ebs_heldAs<vqc_Relator>(normRelatorRefE, templateRelatorRow());
    if (relator == nullptr) {
      throw ert_Error("%s:\nnormRelatorRefE must be NULL or vqc_Relator", kConverterInProcess);
    }
  }
  // takeFace has already checked that the main image is of the byte image row, which this cast
  // relies on.
  const eim_ByteImage& image = dynamic_cast<const eim_ByteImage&>(*face.imageE);
  ets_FloatVec vector;
  const float confidence = fvc->process(image, face.graph(), vector);
  vqc_Cue made;
  qtz->map(vector, made);
  made.formatId(cueFormatIdE);
  made.imageStamp(static_cast<uint32>(vfr_imageStamp(image, kImageStampSamples)));
  made.invNorm(relator != nullptr ? invNormOf(relator->rawSim(made, made)) : 1.0f);
  // Removing the pre-cue means the carrier does not end up holding both a pre-cue and a template.
  carrier.remove(epi_PRE_CUE);
  carrier.set(epi_MAIN_VISUAL_CUE, made);
  // The confidence is the feature vector creator's return value; it is stored only when enabled.
  if (setConfidenceE) carrier.set(epi_CONFIDENCE, ebs_FloatObj(confidence));
}

const void* vqc_Converter::execute(const ebs_String& commandA, const void* argPtrA) {
  // Returns a pointer to the member itself, which is valid while this module lives.
  if (strcmp(commandA.cStr(), "get template id") == 0) return &cueFormatIdE;
  if (strcmp(commandA.cStr(), "set pretemplate mode") != 0) {
    return epi_Module::execute(commandA, argPtrA);
  }
  const char* argument = static_cast<const char*>(argPtrA);
  std::string name;
  // Parses the argument into a mode. A negative mode means the text was not accepted; name holds
  // the text to report in the error.
  const int32 mode = vcv_preTemplateMode(argument, name);
  if (mode < 0) {
    throw ert_Error("%s:\ncommand = %s\nInvalid argument (%s), \"in\"|\"out\"|\"off\" expected.",
                    kConverterExecute, commandA.cStr(),
                    argument != nullptr ? name.c_str() : "NULL");
  }
  preCueModeE = mode;
  // Output mode needs a pre-cue creator, so a scale pre-cue creator with fixed reference settings
  // is installed, but only when none is configured.
  if (mode == vcv_PRE_TEMPLATE_OUT && preCueCreatorE.empty()) {
    vpt_SclPreCueCreator creator;
    creator.refGraphE = vqc_refDepthGraph();
    creator.refDistanceE = 60;
    creator.refCenterE = ets_Float3DVec(0, -24, 12);
    creator.refWidthE = 200;
    creator.refHeightE = 240;
    creator.sclThrE = 1.2f;
    preCueCreatorE = creator;
  }
  return nullptr;
}

// Lists only the two commands handled here; other commands are passed on to epi_Module::execute.
bool vqc_Converter::executes(const ebs_String& commandA) const {
  return strcmp(commandA.cStr(), "get template id") == 0 ||
         strcmp(commandA.cStr(), "set pretemplate mode") == 0;
}
