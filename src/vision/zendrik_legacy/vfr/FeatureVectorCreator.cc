/*
 * Two serialisable creators that turn a face image and its landmark graph into a float vector. The
 * direct creator warps the face into a square imageWidthE pixels wide, rigidly or by an RBF on the
 * landmarks. It uses the pixels themselves, centred and optionally normalised and mapped. The
 * array creator runs its held creators in turn, joins their vectors and returns a length-weighted
 * mean confidence. Both read into a copy, check it, then assign, so a failing read leaves the
 * object unchanged; the const process fills scratch members that all calls on one object share.
 */
#include "vision/zendrik_legacy/vfr/FeatureVectorCreator.h"

#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/egp/Alignment.h"
#include "vision/zendrik_legacy/vfr/ClassRows.h"
#include "vision/zendrik_legacy/vfr/FaceFrame.h"

namespace {

constexpr int32 kCreatorVersion = 101;

constexpr const char* kDirectProcess =
    "void vfr_DirectFeatureVectorCreator::process( const eim_Image& imageA, const "
    "egp_SpatialGraph& graphA, ets_FloatVec& vecA ) const";
constexpr const char* kDirectRead =
    "esm_InStream& vfr_DirectFeatureVectorCreator::read( esm_InStream& inA )";
constexpr const char* kArrProcess =
    "float vfr_FeatureVectorCreatorArr::process( const eim_Image& imageA, const "
    "egp_SpatialGraph& graphA, ets_FloatVec& vecA ) const";
constexpr const char* kArrRead =
    "esm_InStream& vfr_FeatureVectorCreatorArr::read( esm_InStream& inA )";

}  // namespace

// ---------------------------------------------------------------------------
// vfr_FeatureVectorCreator

const ebs_ClassId& vfr_FeatureVectorCreator::pid() const { return vfr_featureVectorCreatorRow(); }

// The base has no fields of its own, so assignment just returns *this.
vfr_FeatureVectorCreator& vfr_FeatureVectorCreator::operator=(const vfr_FeatureVectorCreator&) {
  return *this;
}

// ---------------------------------------------------------------------------
// vfr_DirectFeatureVectorCreator

vfr_DirectFeatureVectorCreator::vfr_DirectFeatureVectorCreator()
    : eyeDistanceE(100.0f),
      imageWidthE(128),
      normalizeLandmarksE(false),
      separateSymmetricHalvesE(false),
      normalizeVectorE(true) {}

// The reference counter starts afresh; the fields are then copied by operator=.
vfr_DirectFeatureVectorCreator::vfr_DirectFeatureVectorCreator(
    const vfr_DirectFeatureVectorCreator& creatorA)
    : ert_RefCounter(), ebs_Object(creatorA), vfr_FeatureVectorCreator(creatorA) {
  *this = creatorA;
}

vfr_DirectFeatureVectorCreator::vfr_DirectFeatureVectorCreator(const ebs_Object& objectA)
    : vfr_DirectFeatureVectorCreator() {
  *this = objectA;
}

// Assignment from any object goes through ebs_assignAs with the direct creator's class row.
ebs_Object& vfr_DirectFeatureVectorCreator::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(
      *this, objectA, vfr_directCreatorRow(),
      "ebs_Object& vfr_DirectFeatureVectorCreator::operator=( const ebs_Object& objectA ) ");
}

vfr_FeatureVectorCreator& vfr_DirectFeatureVectorCreator::operator=(
    const vfr_FeatureVectorCreator& creatorA) {
  // This routes through the ebs_Object overload, so assignment through a base reference gets the
  // same class check.
  operator=(static_cast<const ebs_Object&>(creatorA));
  return *this;
}

vfr_DirectFeatureVectorCreator& vfr_DirectFeatureVectorCreator::operator=(
    const vfr_DirectFeatureVectorCreator& creatorA) {
  // Self-assignment returns at once.
  if (this == &creatorA) return *this;
  refGraphE = creatorA.refGraphE;
  eyeDistanceE = creatorA.eyeDistanceE;
  imageWidthE = creatorA.imageWidthE;
  normalizeLandmarksE = creatorA.normalizeLandmarksE;
  separateSymmetricHalvesE = creatorA.separateSymmetricHalvesE;
  vectorMapE = creatorA.vectorMapE;
  normalizeVectorE = creatorA.normalizeVectorE;
  return *this;
}

const ebs_ClassId& vfr_DirectFeatureVectorCreator::pid() const { return vfr_directCreatorRow(); }

esm_OutStream& vfr_DirectFeatureVectorCreator::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  // The object is always written as version 101, so the separate-halves field is always present.
  ebs_version(outA, pid(), kCreatorVersion, true);
  ebs_writeField(outA, "ref graph =           ", refGraphE);
  ebs_writeField(outA, "eye distance =        ", eyeDistanceE);
  ebs_writeField(outA, "image width =         ", imageWidthE);
  ebs_writeField(outA, "normalize landmarks = ", normalizeLandmarksE);
  ebs_writeField(outA, "separate symmetric halves = ", separateSymmetricHalvesE);
  ebs_writeField(outA, "normalize vector = ", normalizeVectorE);
  ebs_writeField(outA, "vector map =      ", vectorMapE);
  return outA;
}

esm_InStream& vfr_DirectFeatureVectorCreator::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  const int32 version = ebs_version(inA, pid(), kCreatorVersion, true);
  // Fields go into a copy of the current object, and a field missing from an older version keeps
  // this object's value. *this changes only after both checks pass.
  vfr_DirectFeatureVectorCreator in(*this);
  ebs_readField(inA, "ref graph =", in.refGraphE);
  ebs_readField(inA, "eye distance =", in.eyeDistanceE);
  ebs_readField(inA, "image width =", in.imageWidthE);
  ebs_readField(inA, "normalize landmarks =", in.normalizeLandmarksE);
  // Versions below 101 do not have this field.
  if (version >= 101) {
    ebs_readField(inA, "separate symmetric halves =", in.separateSymmetricHalvesE);
  }
  ebs_readField(inA, "normalize vector =", in.normalizeVectorE);
  ebs_readField(inA, "vector map =", in.vectorMapE);
  // The graph reference must hold a spatial graph. The map must sit under the vector-map row and
  // take a vector. Empty references pass.
  vfr_checkGraphRef(in.refGraphE, kDirectRead, "ref graph");
  vfr_checkMapRef(in.vectorMapE, kDirectRead, "vector map");
  *this = in;
  return inA;
}

float vfr_DirectFeatureVectorCreator::process(const eim_Image& imageA,
                                              const egp_SpatialGraph& graphA,
                                              ets_FloatVec& vecA) const {
  const eim_ByteImage& image = vfr_byteImage(imageA, kDirectProcess);
  // workGraphE, rbfE and workImageE are scratch members filled here even though process is const.
  vfr_scaledRefGraph(refGraphE, eyeDistanceE, kDirectProcess, workGraphE);
  const int32 w = imageWidthE;
  const float half = static_cast<float>(w >> 1);
  vfr_centreXY(workGraphE, half, half);
  // With landmark normalisation, an RBF between the centred reference and the input graph bends
  // the image to follow all the landmarks. Otherwise one rigid-with-mirror transform from the
  // input graph to the reference is used.
  if (normalizeLandmarksE) {
    egp_rbfMap2D(workGraphE, graphA, rbfE, ets_RIGID_MIRROR, ege_RBF_LINEAR);
    workImageE.warpInverse(image, rbfE, w, w);
  } else {
    workImageE.warp(image, egp_float2DAlt(graphA, workGraphE, ets_RIGID_MIRROR), w, w);
  }
  const int32 width = workImageE.width();
  const int32 height = workImageE.height();
  const uint8* pixels = workImageE.pixels();
  // The vector has one entry per work-image pixel, w * w for a square of width w.
  vecA.size(workImageE.size(), false);
  // The left halves of all rows come first, then the right halves read from the right edge
  // inwards, so mirrored pixels share a position in each half. For width 4, a row gives x 0, 1 and
  // later x 3, 2.
  if (separateSymmetricHalvesE) {
    // An odd width would leave a middle column in neither half.
    if (width % 2 != 0) {
      throw ert_Error("%s:\nwidth of working image (imageWidthE) must be even", kDirectProcess);
    }
    int32 k = 0;
    for (int32 y = 0; y < height; ++y) {
      for (int32 x = 0; x < width / 2; ++x) vecA[k++] = pixels[x + y * width];
    }
    for (int32 y = 0; y < height; ++y) {
      for (int32 x = width - 1; x >= width / 2; --x) vecA[k++] = pixels[x + y * width];
    }
  } else {
    for (int32 i = 0; i < vecA.size(); ++i) vecA[i] = pixels[i];
  }
  // The mean is subtracted first, so normalisation scales only the variation. An empty vector
  // skips this step.
  if (vecA.size() > 0) {
    const float mean = vecA.mean();
    for (int32 i = 0; i < vecA.size(); ++i) vecA[i] -= mean;
  }
  if (normalizeVectorE) vecA.normalize();
  vfr_mapVector(vectorMapE, vecA);
  // This creator always reports a confidence of 1.
  return 1.0f;
}

// ---------------------------------------------------------------------------
// vfr_FeatureVectorCreatorArr

vfr_FeatureVectorCreatorArr::vfr_FeatureVectorCreatorArr()
    : weightByConfidenceE(false), normalizeVectorE(true), lastTotalE(0) {}

vfr_FeatureVectorCreatorArr::vfr_FeatureVectorCreatorArr(const vfr_FeatureVectorCreatorArr& creatorA)
    : ert_RefCounter(), ebs_Object(creatorA), vfr_FeatureVectorCreator(creatorA), lastTotalE(0) {
  *this = creatorA;
}

vfr_FeatureVectorCreatorArr::vfr_FeatureVectorCreatorArr(const ebs_Object& objectA)
    : vfr_FeatureVectorCreatorArr() {
  *this = objectA;
}

ebs_Object& vfr_FeatureVectorCreatorArr::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(
      *this, objectA, vfr_creatorArrRow(),
      "ebs_Object& vfr_FeatureVectorCreatorArr::operator=( const ebs_Object& objectA ) ");
}

vfr_FeatureVectorCreator& vfr_FeatureVectorCreatorArr::operator=(
    const vfr_FeatureVectorCreator& creatorA) {
  operator=(static_cast<const ebs_Object&>(creatorA));
  return *this;
}

vfr_FeatureVectorCreatorArr& vfr_FeatureVectorCreatorArr::operator=(
    const vfr_FeatureVectorCreatorArr& creatorA) {
  if (this == &creatorA) return *this;
  arrE = creatorA.arrE;
  weightByConfidenceE = creatorA.weightByConfidenceE;
  normalizeVectorE = creatorA.normalizeVectorE;
  vectorMapE = creatorA.vectorMapE;
  return *this;
}

const ebs_ClassId& vfr_FeatureVectorCreatorArr::pid() const { return vfr_creatorArrRow(); }

esm_OutStream& vfr_FeatureVectorCreatorArr::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  ebs_version(outA, pid(), kCreatorVersion, true);
  ebs_writeField(outA, "arr = ", arrE);
  ebs_writeField(outA, "weight by confidence = ", weightByConfidenceE);
  ebs_writeField(outA, "normalize vector = ", normalizeVectorE);
  ebs_writeField(outA, "vector map =       ", vectorMapE);
  return outA;
}

esm_InStream& vfr_FeatureVectorCreatorArr::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  const int32 version = ebs_version(inA, pid(), kCreatorVersion, true);
  vfr_FeatureVectorCreatorArr in(*this);
  ebs_readField(inA, "arr =", in.arrE);
  // The weight-by-confidence field exists from version 101 on.
  if (version >= 101) ebs_readField(inA, "weight by confidence =", in.weightByConfidenceE);
  ebs_readField(inA, "normalize vector =", in.normalizeVectorE);
  ebs_readField(inA, "vector map =", in.vectorMapE);
  vcv_checkCreators(in.arrE, kArrRead);
  vfr_checkMapRef(in.vectorMapE, kArrRead, "vector map");
  *this = in;
  return inA;
}

float vfr_FeatureVectorCreatorArr::process(const eim_Image& imageA, const egp_SpatialGraph& graphA,
                                           ets_FloatVec& vecA) const {
  // The held creators are checked on every call as well as on reading.
  vcv_checkCreators(arrE, kArrProcess);
  // This leaves vecA empty. Passing through lastTotalE first, with exact sizing off, sizes it for
  // the previous call's total.
  vecA.exactSize(false);
  vecA.size(lastTotalE, false);
  vecA.size(0, false);
  float confidenceSum = 0.0f;
  int32 total = 0;
  for (int32 i = 0; i < arrE.size(); ++i) {
    // partE is a single scratch vector reused for each part. The part's length is taken before any
    // weighting.
    const float confidence = vcv_creatorAt(arrE, i)->process(imageA, graphA, partE);
    const int32 length = partE.size();
    // Weighting scales the whole part by its confidence before the part is appended.
    if (weightByConfidenceE) partE *= confidence;
    vecA.add(partE);
    // Confidence is summed per entry, so the result is a length-weighted mean. Parts of 10 entries
    // at 0.5 and 30 entries at 1.0 give (5 + 30) / 40 = 0.875.
    confidenceSum += confidence * static_cast<float>(length);
    total += length;
  }
  // The total is recorded as the joined length, before normalisation and mapping.
  lastTotalE = vecA.size();
  if (normalizeVectorE) vecA.normalize();
  vfr_mapVector(vectorMapE, vecA);
  // No parts, or only empty ones, give a confidence of 0.
  return total > 0 ? confidenceSum / static_cast<float>(total) : 0.0f;
}
