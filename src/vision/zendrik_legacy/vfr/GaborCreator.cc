/*
 * Turns an image and a spatial graph into a feature vector of Gabor jet values. The process first
 * normalizes the face, then extracts one jet per reference node that passes the filter, mirrors
 * the jets of mirrored nodes, and lays magnitudes and phases out as cmplVecDataTypeE says. Finally
 * it may normalize the vector and applies the vector map. Records are version 104 with keys padded
 * to a fixed width; reading fills a copy and assigns it only once its settings pass checkSettings.
 */
#include "vision/zendrik_legacy/vfr/GaborCreator.h"

#include <algorithm>

#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/vfr/ClassRows.h"

namespace {

constexpr int32 kGaborVersion = 104;
constexpr int32 kGaborKeyWidth = 24;

constexpr const char* kGaborProcess =
    "void vfr_GaborFeatureVectorCreator::process( const eim_Image& imageA, const "
    "egp_SpatialGraph& graphA, ets_FloatVec& vecA ) const";
constexpr const char* kGaborRead =
    "esm_InStream& vfr_GaborFeatureVectorCreator::read( esm_InStream& inA )";


// The phase is stored as uint16 and read back as int16, so codes above 32767 become negative:
// 0xFFFF becomes -1 unit before scaling.
float radians(const ebs_AbsPhase& valueA) {
  return static_cast<float>(static_cast<double>(static_cast<int16>(valueA.phaseE.phaseE)) *
                            vfr_RADIANS_PER_PHASE_UNIT);
}

}  // namespace

// A jet holds levelsA blocks of directionsA entries each. Per level, entry 0 stays in place and
// has its phase negated modulo 2^16, so 0 stays 0. Entries 1 to d-1 are reversed without touching
// their phases: [a,b,c,d] becomes [-a,d,c,b]. With fewer than three directions there is nothing to
// reverse.
void vfr_mirrorJet(ebs_AbsPhase* jetA, int32 levelsA, int32 directionsA) {
  for (int32 l = 0; l < levelsA; ++l) {
    ebs_AbsPhase* level = jetA + l * directionsA;
    if (directionsA >= 3) std::reverse(level + 1, level + directionsA);
    level[0].phaseE.phaseE = static_cast<uint16>(0u - level[0].phaseE.phaseE);
  }
}

vfr_GaborFeatureVectorCreator::vfr_GaborFeatureVectorCreator()
    : cmplVecDataTypeE(vfr_ABS_ONLY), normalizeVectorE(true) {}

vfr_GaborFeatureVectorCreator::vfr_GaborFeatureVectorCreator(
    const vfr_GaborFeatureVectorCreator& creatorA)
    : ert_RefCounter(),
      ebs_Object(creatorA),
      vfr_FeatureVectorCreator(creatorA),
      vfr_GaborFrame(creatorA),
      cmplVecDataTypeE(creatorA.cmplVecDataTypeE),
      normalizeVectorE(creatorA.normalizeVectorE) {}

// Delegates to the class-checked ebs_Object assignment, so a source of another class raises
// instead of half-building the object.
vfr_GaborFeatureVectorCreator::vfr_GaborFeatureVectorCreator(const ebs_Object& objectA)
    : vfr_GaborFeatureVectorCreator() {
  *this = objectA;
}

ebs_Object& vfr_GaborFeatureVectorCreator::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(
      *this, objectA, vfr_gaborCreatorRow(),
      "ebs_Object& vfr_GaborFeatureVectorCreator::operator=( const ebs_Object& objectA ) ");
}

vfr_FeatureVectorCreator& vfr_GaborFeatureVectorCreator::operator=(
    const vfr_FeatureVectorCreator& creatorA) {
  operator=(static_cast<const ebs_Object&>(creatorA));
  return *this;
}

vfr_GaborFeatureVectorCreator& vfr_GaborFeatureVectorCreator::operator=(
    const vfr_GaborFeatureVectorCreator& creatorA) {
  // Copies the frame settings and the two vector options only.
  if (this == &creatorA) return *this;
  vfr_GaborFrame::operator=(creatorA);
  cmplVecDataTypeE = creatorA.cmplVecDataTypeE;
  normalizeVectorE = creatorA.normalizeVectorE;
  return *this;
}

const ebs_ClassId& vfr_GaborFeatureVectorCreator::pid() const { return vfr_gaborCreatorRow(); }

esm_OutStream& vfr_GaborFeatureVectorCreator::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  ebs_version(outA, pid(), kGaborVersion, true);
  writeSettings(outA, kGaborKeyWidth);
  // In ASCII the key and the line end are written by hand around the enum, because it is streamed
  // with operator<<. Binary records get the bare value.
  if (outA.ascii()) outA.write(vfr_paddedKey("cmpl vec data type =", kGaborKeyWidth).c_str());
  outA << cmplVecDataTypeE;
  if (outA.ascii()) outA.write('\n');
  ebs_writeField(outA, vfr_paddedKey("normalize vector =", kGaborKeyWidth).c_str(), normalizeVectorE);
  ebs_writeField(outA, vfr_paddedKey("vector map =", kGaborKeyWidth).c_str(), vectorMapE);
  return outA;
}

esm_InStream& vfr_GaborFeatureVectorCreator::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  const int32 version = ebs_version(inA, pid(), kGaborVersion, true);
  // Reading goes into a copy, so a failing field or failed settings check leaves *this unchanged.
  vfr_GaborFeatureVectorCreator in(*this);
  in.readSettings(inA, version, 102, 103, 104);
  // Records up to version 100 have no data type field; they keep the value copied from *this.
  if (version > 100) {
    if (inA.ascii()) inA.check("cmpl vec data type =");
    inA >> in.cmplVecDataTypeE;
  }
  ebs_readField(inA, "normalize vector =", in.normalizeVectorE);
  ebs_readField(inA, "vector map =", in.vectorMapE);
  in.checkSettings(kGaborRead);
  *this = in;
  return inA;
}

float vfr_GaborFeatureVectorCreator::process(const eim_Image& imageA,
                                             const egp_SpatialGraph& graphA,
                                             ets_FloatVec& vecA) const {
  normalizeFace(imageA, graphA, kGaborProcess);
  const egp_SpatialGraph& ref = frameE.refGraphE;
  cueImageE.init(frameE.workImageE, gaborParamE);
  cueImageE.extractCues(ref.clusterXY(filterMask()), cueArrE);

  // mirrorBitE of -1 turns mirroring off.
  if (mirrorBitE != -1) {
    if (!gaborParamE.compact()) {
      throw ert_Error("%s:\nif cue mirroring is enabled, gabor param need to be compact",
                      kGaborProcess);
    }
    // index counts the nodes that pass the filter. Each such node is taken to own the next jet, so
    // a mirrored node's jet starts at index*jetLength.
    int32 index = 0;
    for (int32 i = 0; i < ref.numberOfNodes(); ++i) {
      if (!passesFilter(ref, i)) continue;
      if (mirrored(ref, i)) {
        // Nodes without any group bit pass an open filter but are not
        // sampled, so the count can run past the jets.
        if (index >= cueArrE.size()) {
          throw ert_Error("%s:\nmirrored node %i has no jet (%i jets)", kGaborProcess, i,
                          cueArrE.size());
        }
        vfr_mirrorJet(cueArrE.data().arrPtr() + index * cueArrE.jetLength(), gaborParamE.levels(),
                  gaborParamE.directions());
      }
      ++index;
    }
  }

  vfr_name(cmplVecDataTypeE);
  const ebs_AbsPhaseArr& jets = cueArrE.data();
  // n is the number of entries, jets times jet length. The two-part layouts double it: for n = 2,
  // concat gives [a0,a1,p0,p1] and interleaved gives [a0,p0,a1,p1].
  const int32 n = cueArrE.size() * cueArrE.jetLength();
  switch (cmplVecDataTypeE) {
    case vfr_ABS_ONLY:
      vecA.size(n, false);
      for (int32 i = 0; i < n; ++i) vecA[i] = jets[i].absE;
      break;
    case vfr_PHS_ONLY:
      vecA.size(n, false);
      for (int32 i = 0; i < n; ++i) vecA[i] = radians(jets[i]);
      break;
    case vfr_ABS_PHS_CONCAT:
      vecA.size(2 * n, false);
      for (int32 i = 0; i < n; ++i) {
        vecA[i] = jets[i].absE;
        vecA[n + i] = radians(jets[i]);
      }
      break;
    case vfr_ABS_PHS_INTERL:
      vecA.size(2 * n, false);
      for (int32 i = 0; i < n; ++i) {
        vecA[2 * i] = jets[i].absE;
        vecA[2 * i + 1] = radians(jets[i]);
      }
      break;
  }
  // Normalization runs after the layout, so it covers phase entries too, and the vector map is
  // applied last.
  if (normalizeVectorE) vecA.normalize();
  vfr_mapVector(vectorMapE, vecA);
  return 1.0f;
}
