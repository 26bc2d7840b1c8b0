/*
 * Scores liveness from how the two analyzers' outputs for a face vary over recent frames.
 * inProcess() checks the settings, normalises the carrier's face into frameE, and flattens the
 * Gabor magnitudes at the reference nodes into a unit vector. It writes the two analyzer images of
 * that vector into ring slots chosen by frameCountE, and scores only once every slot has been
 * written since the last reset(). read() checks a complete copy before taking it over, so a
 * refused record changes nothing.
 */
#include "vision/zendrik_legacy/vfr/LiveCheckModule.h"

#include <cmath>
#include <cstring>

#include "vision/zendrik_legacy/ebs/ClassRegistry.h"
#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/ObjectSet.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/epi/CommonDCR.h"
#include "vision/zendrik_legacy/vfr/ClassRegistry.h"
#include "vision/zendrik_legacy/vfr/ClassRows.h"
#include "vision/zendrik_legacy/vfr/RollSearch.h"

namespace {

const ebs_ClassId& liveCheckRow() { return vfr_classIdArrG[0x016]; }
const ebs_ClassId& objectSetRow() { return ebs_classIdArrG[0x20]; }

// Written by write(); read() takes the fermi factor only from records of 101 or later.
constexpr int32 kLiveCheckVersion = 101;

const char kLiveRead[] = "esm_InStream& vfr_LiveCheckModule::read( esm_InStream& inA )";
const char kLiveInProcess[] = "void vfr_LiveCheckModule::inProcess() const";

}  // namespace

vfr_LiveCheckModule::vfr_LiveCheckModule()
    : scaleFactorE(1.0f),
      workWidthE(128),
      histEqualizationE(true),
      bufSizeE(10),
      fermiFactorE(500.0f),
      initializedE(false),
      frameCountE(0) {}

// Delegating to the default constructor before assigning leaves the work members fresh:
// initializedE false and frameCountE 0, since operator= copies only settings.
vfr_LiveCheckModule::vfr_LiveCheckModule(const vfr_LiveCheckModule& moduleA)
    : vfr_LiveCheckModule() {
  *this = moduleA;
}

vfr_LiveCheckModule::vfr_LiveCheckModule(const ebs_Object& objectA) : vfr_LiveCheckModule() {
  *this = objectA;
}

ebs_Object& vfr_LiveCheckModule::operator=(const ebs_Object& objectA) {
  return ebs_assignAs<vfr_LiveCheckModule>(
      *this, objectA, liveCheckRow(),
      "ebs_Object& vfr_LiveCheckModule::operator=( const ebs_Object& objectA ) ");
}

// Routed through the ebs_Object assignment so the class check of ebs_assignAs applies here too.
epi_Module& vfr_LiveCheckModule::operator=(const epi_Module& moduleA) {
  operator=(static_cast<const ebs_Object&>(moduleA));
  return *this;
}

// The buffers, frame count and initializedE are left alone, so a module keeps its frame history
// when given new settings.
vfr_LiveCheckModule& vfr_LiveCheckModule::operator=(const vfr_LiveCheckModule& moduleA) {
  if (this == &moduleA) return *this;
  epi_Module::operator=(static_cast<const epi_Module&>(moduleA));
  refGraphE = moduleA.refGraphE;
  scaleFactorE = moduleA.scaleFactorE;
  workWidthE = moduleA.workWidthE;
  histEqualizationE = moduleA.histEqualizationE;
  gaborParamE = moduleA.gaborParamE;
  analyzerRefE = moduleA.analyzerRefE;
  bufSizeE = moduleA.bufSizeE;
  fermiFactorE = moduleA.fermiFactorE;
  return *this;
}

bool vfr_LiveCheckModule::operator==(const ebs_Object& objectA) const {
  return ebs_Object::operator==(objectA);
}

const ebs_ClassId& vfr_LiveCheckModule::pid() const { return liveCheckRow(); }

// The record test compares this text exactly, so the uneven key padding must stay as written.
esm_OutStream& vfr_LiveCheckModule::write(esm_OutStream& outA) const {
  epi_Module::write(outA);
  ebs_version(outA, pid(), kLiveCheckVersion, true);
  ebs_writeField(outA, "ref graph =         ", refGraphE);
  ebs_writeField(outA, "scale factor =      ", scaleFactorE);
  ebs_writeField(outA, "work width =        ", workWidthE);
  ebs_writeField(outA, "hist equalization = ", histEqualizationE);
  ebs_writeField(outA, "gabor param =       ", gaborParamE);
  ebs_writeField(outA, "analyzer ref = ", analyzerRefE);
  ebs_writeField(outA, "buf size = ", bufSizeE);
  ebs_writeField(outA, "fermi factor = ", fermiFactorE);
  return outA;
}

// Fields go into a copy of *this so that a throw from checkSettings leaves this module unchanged;
// a 1.00 record keeps the current fermi factor. reset() then restarts the frame count.
esm_InStream& vfr_LiveCheckModule::read(esm_InStream& inA) {
  epi_Module::read(inA);
  const int32 version = ebs_version(inA, pid(), kLiveCheckVersion, true);
  vfr_LiveCheckModule in(*this);
  ebs_readField(inA, "ref graph =", in.refGraphE);
  ebs_readField(inA, "scale factor =", in.scaleFactorE);
  ebs_readField(inA, "work width =", in.workWidthE);
  ebs_readField(inA, "hist equalization =", in.histEqualizationE);
  ebs_readField(inA, "gabor param =", in.gaborParamE);
  ebs_readField(inA, "analyzer ref =", in.analyzerRefE);
  ebs_readField(inA, "buf size =", in.bufSizeE);
  if (version >= 101) ebs_readField(inA, "fermi factor =", in.fermiFactorE);
  in.checkSettings(kLiveRead);
  *this = in;
  reset();
  return inA;
}

// An empty ref graph passes here and is refused only in inProcess. bufSizeE must be at least 2
// because variance() divides by n - 1. Only ids 0 and 1 that the set contains are checked.
void vfr_LiveCheckModule::checkSettings(const char* functionA) const {
  vfr_checkGraphRef(refGraphE, functionA, "ref graph");
  if (bufSizeE < 2) throw ert_Error("%s:\nbuffer size %i is below 2", functionA, bufSizeE);
  if (analyzerRefE.empty()) return;
  const ebs_ObjectSet* set = ebs_objectAs<ebs_ObjectSet>(*analyzerRefE.ptr(), objectSetRow());
  if (set == nullptr) {
    throw ert_Error("%s:\nthe analyzer ref holds '%s', not an ebs_ObjectSet", functionA,
                    analyzerRefE.ptr()->pid().name());
  }
  for (int32 id = 0; id < 2; ++id) {
    if (set->contains(id)) analyzer(id, functionA);
  }
}

void vfr_LiveCheckModule::collectivate() {
  if (!refGraphE.empty()) refGraphE.ptr()->collectivate();
  if (!analyzerRefE.empty()) analyzerRefE.ptr()->collectivate();
}

const ets_VectorMap& vfr_LiveCheckModule::analyzer(int32 idA, const char* functionA) const {
  const ebs_ObjectSet* set = ebs_objectAs<ebs_ObjectSet>(*analyzerRefE.ptr(), objectSetRow());
  if (set == nullptr) {
    throw ert_Error("%s:\nthe analyzer ref holds '%s', not an ebs_ObjectSet", functionA,
                    analyzerRefE.ptr()->pid().name());
  }
  const ebs_Object& entry = set->object(idA);
  const ets_VectorMap* map = ebs_objectAs<ets_VectorMap>(entry, vfr_vectorMapRow());
  if (map == nullptr) {
    throw ert_Error("%s:\nanalyzer %i is %s, not ets_VectorMap", functionA, idA,
                    entry.pid().name());
  }
  return *map;
}

// Runs once per object; later buffer-size changes are handled in inProcess.
void vfr_LiveCheckModule::init() const {
  if (initializedE) return;
  firstBufferE.size(bufSizeE, false);
  secondBufferE.size(bufSizeE, false);
  reset();
  initializedE = true;
}

// Only the counter is cleared: old buffer contents stay, but every slot is overwritten before the
// next score, because scoring waits until frameCountE reaches bufSizeE - 1.
void vfr_LiveCheckModule::reset() const { frameCountE = 0; }

// All vectors must share vector 0's length. The result is the squared deviation from the
// per-component mean, summed over every component and divided by n - 1. Example: (0,1), (2,1),
// (4,1) give means 2 and 1, squares 4 + 0 + 4 = 8, and 8 / 2 = 4.
float vfr_LiveCheckModule::variance(const ets_FloatVecArr& bufferA) {
  const int32 n = bufferA.size();
  const int32 length = n > 0 ? bufferA[0].size() : 0;
  for (int32 i = 1; i < n; ++i) {
    if (bufferA[i].size() != length) {
      throw ert_Error(
          "static float vfr_LiveCheckModule::variance( const ets_FloatVecArr& bufferA ):\n"
          "vector %i has %i elements, vector 0 has %i",
          i, bufferA[i].size(), length);
    }
  }
  const float factor = static_cast<float>(1.0 / n);
  float sum = 0;
  for (int32 k = 0; k < length; ++k) {
    float mean = 0;
    for (int32 i = 0; i < n; ++i) mean += bufferA[i][k];
    mean *= factor;
    for (int32 i = 0; i < n; ++i) {
      const float d = bufferA[i][k] - mean;
      sum += d * d;
    }
  }
  return sum / static_cast<float>(n - 1);
}

void vfr_LiveCheckModule::inProcess() const {
  // Checked on every run because the settings are public fields that may change between runs.
  checkSettings(kLiveInProcess);
  init();
  // Follows a bufSizeE changed since init() without resetting frameCountE.
  if (firstBufferE.size() != bufSizeE) {
    firstBufferE.size(bufSizeE, false);
    secondBufferE.size(bufSizeE, false);
  }
  epi_CommonDCR& carrier = outDCR();
  const eim_ByteImage& image = vfr_carrierByteImage(carrier.slotSet(), kLiveInProcess);
  // Needed because checkSettings lets an empty reference through.
  if (refGraphE.empty()) throw ert_Error("%s:\nno reference graph", kLiveInProcess);
  frameE.refGraphE = dynamic_cast<const egp_SpatialGraph&>(*refGraphE.ptr());
  frameE.refGraphE.scale(scaleFactorE, ebs_BitField(vfr_ALL_BITS));
  frameE.fit(image, carrier.spatialGraph(epi_MAIN_SPATIAL_GRAPH), workWidthE, false,
             histEqualizationE);

  cueImageE.init(frameE.workImageE, gaborParamE);
  // Cues are taken at the scaled reference's node positions in the work image; n is nodes times
  // jet length, and only magnitudes are kept.
  cueImageE.extractCues(frameE.refGraphE.clusterXY(ebs_BitField(vfr_ALL_BITS)), cuesE);
  const ebs_AbsPhaseArr& jets = cuesE.data();
  const int32 n = cuesE.size() * cuesE.jetLength();
  featureVecE.size(n, false);
  for (int32 i = 0; i < n; ++i) featureVecE[i] = jets[i].absE;
  featureVecE.normalize();

  float confidence = 0;
  if (!analyzerRefE.empty()) {
    // Slot frameCountE % bufSizeE; with bufSizeE 10, frames 0 to 8 score 0 and frame 9 is the
    // first scored.
    const int32 slot = frameCountE % bufSizeE;
    firstBufferE[slot] = analyzer(0, kLiveInProcess).map(featureVecE);
    secondBufferE[slot] = analyzer(1, kLiveInProcess).map(featureVecE);
    if (frameCountE >= bufSizeE - 1) {
      const float s0 = variance(firstBufferE);
      const float s1 = variance(secondBufferE);
      // Example: s0 0.01, s1 0, fermi 500 gives exp(-5), so the confidence is 0.9933; equal
      // spreads give exp(0) = 1 and 0.5.
      const float e = std::exp(-(s0 - s1) * fermiFactorE);
      confidence = static_cast<float>(1.0 / (static_cast<double>(e) + 1.0));
    }
  }
  carrier.confidence(confidence);
  // Saturates instead of wrapping, so the slot modulo and the ready test stay valid.
  if (frameCountE < 2147483647) ++frameCountE;
}

// Any other command goes to epi_Module::execute; the arguments are ignored and the result is an
// empty pointer.
ebs_ObjectPtr vfr_LiveCheckModule::execute(const ebs_String& commandA,
                                           const ebs_ObjectList& argumentsA) {
  if (strcmp(commandA.cStr(), "reset") != 0) return epi_Module::execute(commandA, argumentsA);
  reset();
  return ebs_ObjectPtr();
}

const void* vfr_LiveCheckModule::execute(const ebs_String& commandA, const void* argPtrA) {
  if (strcmp(commandA.cStr(), "reset") != 0) return epi_Module::execute(commandA, argPtrA);
  reset();
  return nullptr;
}

// Reports only "reset", not the base module's commands.
bool vfr_LiveCheckModule::executes(const ebs_String& commandA) const {
  return strcmp(commandA.cStr(), "reset") == 0;
}
