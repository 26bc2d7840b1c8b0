/*
 * Refines face landmarks by cutting a crop around the face at the scale of a 3D topology and
 * running a configured sequence of steps on it. read fills the fields and prepareRead then checks
 * the crop size and reference classes, and rewrites the sequence in place. process follows a fixed
 * path: cast the image, take the pose and crop geometry from the topology, cut or warp the crop,
 * move the graph into crop coordinates, run each step, and map the graph back. Per-call state
 * lives in a local CropState, so process never changes the detector.
 */
#include "vision/zendrik_legacy/vtp/LocalTopologyDetector.h"

#include <cmath>
#include <cstring>

#include "vision/zendrik_legacy/ebs/BitField.h"
#include "vision/zendrik_legacy/ebs/BlockRecord.h"
#include "vision/zendrik_legacy/ebs/ClassRegistry.h"
#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/IntAssoc.h"
#include "vision/zendrik_legacy/ebs/KeyedSet.h"
#include "vision/zendrik_legacy/ebs/StringArr.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/egp/Alignment.h"
#include "vision/zendrik_legacy/eim/ClassRegistry.h"
#include "vision/zendrik_legacy/eim/Warp.h"
#include "vision/zendrik_legacy/vde/ClassRows.h"
#include "vision/zendrik_legacy/vde/FaceBox.h"
#include "vision/zendrik_legacy/vtp/ClassRegistry.h"
#include "vision/zendrik_legacy/vtp/ClassRows.h"
#include "vision/zendrik_legacy/vtp/Detection.h"
#include "vision/zendrik_legacy/vtp/Mirror.h"
#include "vision/zendrik_legacy/vtp/Raster.h"
#include "vision/zendrik_legacy/vtp/TopologyFit.h"

namespace {

// Class rows used for the class checks and casts below; each is an entry of a shared class-id
// table.
const ebs_ClassId& localTopologyDetectorRow() { return vtp_classIdArrG[10]; }
const ebs_ClassId& intAssocRow() { return ebs_classIdArrG[0x10]; }
const ebs_ClassId& objectArrRow() { return ebs_classIdArrG[0x16]; }
const ebs_ClassId& stringObjRow() { return ebs_classIdArrG[0x1B]; }
const ebs_ClassId& collectionRow() { return ebs_classIdArrG[0x21]; }
const ebs_ClassId& objectSSetRow() { return ebs_classIdArrG[0x27]; }
const ebs_ClassId& objectISetRow() { return ebs_classIdArrG[0x29]; }
const ebs_ClassId& refDistanceRow() { return vde_classIdArrG[0x012]; }

// Written as the record version; a binary record must be above 100 to carry the warp flag.
constexpr int32 kLocalTopologyDetectorVersion = 101;
constexpr int32 kMaxCropSide = 32767;
// The 2^24 = 16777216 pixel cap allows at most a 4096 x 4096 square crop, even though each side
// may reach 32767.
constexpr int64 kMaxCropPixels = int64{1} << 24;
// Node mask passed to center, scale, moveXY and transform so that they act on every node.
const ebs_BitField kEveryNode(vde_ALL_BITS);

// Error prefix for every refusal raised while processing.
constexpr const char* kProcess =
    "float vtp_LocalTopologyDetector::process( const eim_Image& imageA, const egp_SpatialGraph& "
    "inGraphA, egp_SpatialGraph& outGraphA ) const";
constexpr const char* kRead = "esm_InStream& vtp_LocalTopologyDetector::read( esm_InStream& inA )";

// The held object as a T, the reference's own class error otherwise.
template <class T>
const T& heldAs(const ebs_ObjectRef& refA, const ebs_ClassId& rowA) {
  return *ebs_objectAs<T>(refA.object(rowA), rowA);
}

// Refuses, on a face, an empty reference that the record gives under keyA.
void requireReference(const ebs_ObjectRef& refA, const char* keyA) {
  if (refA.empty()) throw ert_Error("%s:\n'%s' is empty", kProcess, keyA);
}

// Refuses a reference that holds an object of another class than rowA
// (with the reference's own class error) and empties it.
void requireClass(ebs_ObjectRef& refA, const ebs_ClassId& rowA) {
  // Empty references and references whose held class passes is(rowA) are accepted without further
  // work.
  if (refA.empty() || refA.ptr()->pid().is(rowA)) return;
  try {
    // Called only to raise the reference's own class error; the reference is freed before the
    // rethrow so the object never keeps a wrong class.
    refA.object(rowA);
  } catch (const ert_Error&) {
    refA.free();
    throw;
  }
}

// Each side is checked before the product, which is widened to int64; 5000 x 5000 = 25,000,000
// fails the pixel cap even though both sides pass.
bool validCropSize(int32 widthA, int32 heightA) {
  return widthA >= 1 && widthA <= kMaxCropSide && heightA >= 1 && heightA <= kMaxCropSide &&
         static_cast<int64>(widthA) * heightA <= kMaxCropPixels;
}

[[noreturn]] void refuseCropSize(int32 widthA, int32 heightA, const char* functionA) {
  throw ert_Error("%s:\ncrop size %i x %i is not 1 .. %i pixels a side within %lli pixels",
                  functionA, widthA, heightA, kMaxCropSide, static_cast<long long>(kMaxCropPixels));
}

// The Euclidean length of the matrix's first row, in double.
double firstRowLength(const ets_Float3DMat& matA) {
  return std::sqrt(static_cast<double>(matA.a11E) * matA.a11E +
                   static_cast<double>(matA.a12E) * matA.a12E +
                   static_cast<double>(matA.a13E) * matA.a13E);
}

// The matrix divided by its first row's length, when that is not 0.
ets_Float3DMat firstRowNormalised(const ets_Float3DMat& matA) {
  // A length that is zero or NaN fails the test and leaves the matrix as it is; a pose of 2 times
  // the identity comes back as the identity.
  const double length = firstRowLength(matA);
  if (!(length > 0.0)) return matA;
  const float l = static_cast<float>(length);
  return ets_Float3DMat(matA.a11E / l, matA.a12E / l, matA.a13E / l, matA.a21E / l,
                        matA.a22E / l, matA.a23E / l, matA.a31E / l, matA.a32E / l,
                        matA.a33E / l);
}

// The working state of one process call: the crop, its mirror image, the
// working graphs and the two detection sets.
struct CropState {
  eim_ByteImage crop;
  eim_ByteImage mirroredCrop;
  egp_SpatialGraph graph;
  egp_SpatialGraph mirroredGraph;
  // Image to crop coordinates.
  ets_Float3DAlt alt;
};

}  // namespace

vtp_LocalTopologyDetector::vtp_LocalTopologyDetector(const vtp_LocalTopologyDetector& detectorA)
    : ert_RefCounter(), vde_LocalDetector(detectorA) {
  // Fields are set to their defaults before the assignment copies the source into them.
  rawInit();
  *this = detectorA;
}

// Starts from the defaults, then takes its fields through the class-checked ebs_Object assignment.
vtp_LocalTopologyDetector::vtp_LocalTopologyDetector(const ebs_Object& objectA)
    : vtp_LocalTopologyDetector() {
  *this = objectA;
}

void vtp_LocalTopologyDetector::rawInit() {
  cropOffsetE = ets_Float3DVec(0, 0, 0);
  cropDistanceE = vde_RefDistance(0, 1, 40.0f);
  cropWidthE = 200;
  cropHeightE = 200;
  filterWarpCoordAdjustE = false;
}

ebs_Object& vtp_LocalTopologyDetector::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(
      *this, objectA, localTopologyDetectorRow(),
      "ebs_Object& vtp_LocalTopologyDetector::operator=( const ebs_Object& objectA ) ");
}

vde_LocalDetector& vtp_LocalTopologyDetector::operator=(const vde_LocalDetector& detectorA) {
  // Routed through the ebs_Object overload so that the class check applies to this overload as
  // well.
  operator=(static_cast<const ebs_Object&>(detectorA));
  return *this;
}

vtp_LocalTopologyDetector& vtp_LocalTopologyDetector::operator=(
    const vtp_LocalTopologyDetector& detectorA) {
  // Self-assignment returns at once, so the references are not reassigned from themselves.
  if (this == &detectorA) return *this;
  vde_LocalDetector::operator=(static_cast<const vde_LocalDetector&>(detectorA));
  topologyE = detectorA.topologyE;
  poseEstimatorE = detectorA.poseEstimatorE;
  cropDistanceE = detectorA.cropDistanceE;
  cropOffsetE = detectorA.cropOffsetE;
  cropWidthE = detectorA.cropWidthE;
  cropHeightE = detectorA.cropHeightE;
  symmetryMapE = detectorA.symmetryMapE;
  sequenceE = detectorA.sequenceE;
  detectorOverridesE = detectorA.detectorOverridesE;
  filterWarpCoordAdjustE = detectorA.filterWarpCoordAdjustE;
  return *this;
}

const ebs_ClassId& vtp_LocalTopologyDetector::pid() const { return localTopologyDetectorRow(); }

void vtp_LocalTopologyDetector::cropSize(int32 widthA, int32 heightA) {
  // Checked before anything is stored, so a refused size leaves the old crop size in place.
  if (!validCropSize(widthA, heightA)) {
    refuseCropSize(widthA, heightA,
                   "void vtp_LocalTopologyDetector::cropSize( int32 widthA, int32 heightA )");
  }
  cropWidthE = widthA;
  cropHeightE = heightA;
}

esm_OutStream& vtp_LocalTopologyDetector::write(esm_OutStream& outA) const {
  // Binary reading takes the fields in this order, so the write order and the read order must
  // match; the flag comes last because version 1.01 added it.
  ebs_Object::write(outA);
  ebs_version(outA, pid(), kLocalTopologyDetectorVersion, true);
  ebs_beginBlock(outA);
  ebs_writeField(outA, "topology =       ", topologyE);
  ebs_writeField(outA, "pose estimator = ", poseEstimatorE);
  ebs_writeField(outA, "crop distance =  ", cropDistanceE);
  ebs_writeField(outA, "crop offset =    ", cropOffsetE);
  ebs_writeField(outA, "crop width =     ", cropWidthE);
  ebs_writeField(outA, "crop height =    ", cropHeightE);
  ebs_writeField(outA, "symmetry map =   ", symmetryMapE);
  ebs_writeField(outA, "sequence =       ", sequenceE);
  ebs_writeField(outA, "detector overrides = ", detectorOverridesE);
  ebs_writeField(outA, "filter warp coord adjust = ", filterWarpCoordAdjustE);
  ebs_endBlock(outA);
  return outA;
}

esm_InStream& vtp_LocalTopologyDetector::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  // The version read here decides below whether a binary record carries the warp flag.
  const int32 version = ebs_version(inA, pid(), kLocalTopologyDetectorVersion, true);
  if (inA.ascii()) {
    // Text keys are matched by name, so they may appear in any order.
    ebs_readBlock(inA, [&] {
      ebs_readBlockField(inA, "topology", topologyE);
      ebs_readBlockField(inA, "pose estimator", poseEstimatorE);
      ebs_readBlockField(inA, "crop distance", cropDistanceE);
      ebs_readBlockField(inA, "crop offset", cropOffsetE);
      ebs_readBlockField(inA, "crop width", cropWidthE);
      ebs_readBlockField(inA, "crop height", cropHeightE);
      ebs_readBlockField(inA, "symmetry map", symmetryMapE);
      ebs_readBlockField(inA, "sequence", sequenceE);
      ebs_readBlockField(inA, "detector overrides", detectorOverridesE);
      ebs_readBlockField(inA, "filter warp coord adjust", filterWarpCoordAdjustE);
    });
  } else {
    // Binary fields have no keys and follow write's order exactly.
    topologyE.read(inA);
    poseEstimatorE.read(inA);
    cropDistanceE.read(inA);
    cropOffsetE.read(inA);
    inA.read(cropWidthE);
    inA.read(cropHeightE);
    symmetryMapE.read(inA);
    sequenceE.read(inA);
    detectorOverridesE.read(inA);
    // A version 1.00 record ends before the flag, which then keeps its current value (false on a
    // fresh object).
    if (version > 100) inA.read(filterWarpCoordAdjustE);
  }
  // Runs after both the text and the binary paths, so every record goes through the same checks
  // and rewrites.
  prepareRead(kRead);
  return inA;
}

void vtp_LocalTopologyDetector::prepareRead(const char* functionA) {
  // The size is reset to 200 x 200 before the refusal so the object still holds a valid crop; a
  // width of 0 is reported as "0 x 200".
  if (!validCropSize(cropWidthE, cropHeightE)) {
    const int32 width = cropWidthE, height = cropHeightE;
    cropWidthE = 200;
    cropHeightE = 200;
    refuseCropSize(width, height, functionA);
  }
  requireClass(topologyE, vtp_topologyRow());
  requireClass(poseEstimatorE, vde_poseEstimatorRow());
  requireClass(cropDistanceE, refDistanceRow());
  // A node registry is converted into a symmetry map before the class check at the next
  // requireClass, so that check sees the converted set.
  if (!symmetryMapE.empty() && symmetryMapE.ptr()->pid().is(intAssocRow())) {
    symmetryMapE = vtp_symmetryMap(heldAs<ebs_IntAssoc>(symmetryMapE, intAssocRow()));
  }
  requireClass(symmetryMapE, objectISetRow());
  requireClass(sequenceE, objectArrRow());
  if (sequenceE.empty()) return;

  // Taken as a mutable array because the loops below replace its elements in place.
  ebs_ObjectArr& sequence =
      *ebs_objectAs<ebs_ObjectArr>(sequenceE.object(objectArrRow()), objectArrRow());
  for (int32 i = 0; i < sequence.size(); ++i) {
    // Only a two-element collection made of a detector followed by a string-keyed set is expanded;
    // any other element stays as it is.
    if (!sequence.pid(i).is(collectionRow())) continue;
    const ebs_ObjectCollection& pair =
        *ebs_objectAs<ebs_ObjectCollection>(sequence.object(i), collectionRow());
    if (pair.size() != 2 || !pair.pid(0).is(vtp_detectorRow()) ||
        !pair.pid(1).is(objectSSetRow())) {
      continue;
    }
    // The detector is cloned, and assigning the set to the clone applies its parameters; the clone
    // then takes the pair's slot.
    ebs_ObjectPtr tuned = pair.object(0).clone();
    *tuned = pair.object(1);
    sequence[i].objectPtr(tuned);
  }
  // With an empty sequence, the function has already returned at the earlier check.
  if (detectorOverridesE.empty()) return;
  for (int32 i = 0; i < sequence.size(); ++i) {
    // Every detector in the sequence is assigned the override set, including the ones just
    // expanded from pairs.
    if (sequence.pid(i).is(vtp_detectorRow())) sequence.object(i) = *detectorOverridesE.ptr();
  }
  // Freed so that the overrides are applied once and the record written next holds NULL for them.
  detectorOverridesE.free();
}

float vtp_LocalTopologyDetector::process(const eim_Image& imageA, const egp_SpatialGraph& inGraphA,
                                         egp_SpatialGraph& outGraphA) const {
  // The cast gives null for any class other than eim_ByteImage, and that case is refused.
  const eim_ByteImage* image = ebs_objectAs<eim_ByteImage>(imageA, eim_classIdArrG[0x05]);
  if (image == nullptr) {
    throw ert_Error("%s:\nimageA (%s) must be eim_ByteImage", kProcess, imageA.pid().name());
  }
  requireReference(topologyE, "topology");
  const vtp_Topology& model = heldAs<vtp_Topology>(topologyE, vtp_topologyRow());

  // process works on a copy, so inGraphA and outGraphA may be the same graph.
  egp_SpatialGraph input(inGraphA);
  if (!poseEstimatorE.empty()) {
    // A pose estimator, when one is set, replaces the copy's pose matrix before cropping.
    input.principalMat(
        heldAs<vde_PoseEstimator>(poseEstimatorE, vde_poseEstimatorRow()).poseMat(input));
  }
  const ebs_ObjectISet* symmetryMap =
      symmetryMapE.empty() ? nullptr : &heldAs<ebs_ObjectISet>(symmetryMapE, objectISetRow());

  // The crop geometry: the model at crop scale, its rigid pose onto the
  // input graph, the scale m of that pose and the crop centre in the image.
  egp_SpatialGraph model3D = model.graph();
  requireReference(cropDistanceE, "crop distance");
  const vde_RefDistance reference(cropDistanceE.object(refDistanceRow()));
  const float modelDistance = reference.distance3D(model3D);
  // This test also catches NaN; it fails when an id is missing or both ids name the same node.
  if (!(modelDistance > 0.0f)) {
    throw ert_Error("%s:\ncrop distance ids %i and %i are not two separate nodes of the topology",
                    kProcess, reference.id1E, reference.id2E);
  }
  model3D.scale(reference.valueE / modelDistance, model3D.center(kEveryNode), kEveryNode);
  const ets_Float3DVec modelCentre = model3D.center(kEveryNode) + cropOffsetE;
  const ets_Float3DAlt pose = egp_rigidAlt2DFit(model3D, input);
  const double m = firstRowLength(pose.matE);
  const ets_Float3DVec cropCentre = pose * modelCentre;
  // A NaN node or a pose beyond the float range ends here, before any step runs.
  if (!std::isfinite(m) || !std::isfinite(cropCentre.xE) || !std::isfinite(cropCentre.yE)) {
    throw ert_Error("%s:\nthe graph gives no finite crop", kProcess);
  }

  CropState state;
  state.graph = input;
  const float mf = static_cast<float>(m);
  // Below model scale the crop is cut without resampling; from m = 1 upward it is warped down.
  if (mf < 1.0f) {
    // Cut without scaling.
    const float halfWidth = static_cast<float>(cropWidthE) * mf * 0.5f;
    const float halfHeight = static_cast<float>(cropHeightE) * mf * 0.5f;
    int32 x0, x1, y0, y1;
    // The float span becomes a pixel range inside the image; a face at (10, 10) gives -40 .. 60,
    // clipped to 0 .. 60.
    vtp_pixelRange(cropCentre.xE - halfWidth, cropCentre.xE + halfWidth, image->width(), x0, x1);
    vtp_pixelRange(cropCentre.yE - halfHeight, cropCentre.yE + halfHeight, image->height(), y0,
                   y1);
    state.crop.copy(*image, ets_IntRect(x0, y0, x1, y1));
    // A pure shift: the crop's top-left corner becomes the origin.
    const ets_Float3DVec corner(static_cast<float>(-x0), static_cast<float>(-y0), 0.0f);
    state.graph.moveXY(ets_Float2DVec(corner.xE, corner.yE), kEveryNode);
    state.alt = ets_Float3DAlt(corner, ets_Float3DMat(1, 0, 0, 0, 1, 0, 0, 0, 1));
  } else {
    // Warp by 1 / m with the crop centre in the middle of the crop.
    const float s = static_cast<float>(1.0 / m);
    const ets_Float3DMat scale(s, 0, 0, 0, s, 0, 0, 0, s);
    state.alt = ets_Float3DAlt(
        ets_Float3DVec(static_cast<float>(cropWidthE) * 0.5f,
                       static_cast<float>(cropHeightE) * 0.5f, 0.0f) -
            scale * ets_Float3DVec(cropCentre.xE, cropCentre.yE, 0.0f),
        scale);
    eim_filterWarp(state.crop, *image, state.alt.xy(), cropWidthE, cropHeightE, 3.0f, true,
                   filterWarpCoordAdjustE);
    // The pose matrix is saved before the transform and restored after it, so the crop graph keeps
    // the input's pose.
    const ets_Float3DMat principal = state.graph.principalMat();
    state.graph.transform(state.alt, kEveryNode);
    state.graph.principalMat(principal);
  }

  // Both detection sets start empty on each call and are keyed by the topology's node ids.
  vtp_Detection detection(model.idArr());
  vtp_Detection mirroredDetection(model.idArr());
  if (symmetryMap != nullptr) {
    // The mirrored crop and graph are built once here; a successful fit rebuilds the mirrored
    // graph from the main one.
    state.mirroredCrop = state.crop;
    state.mirroredCrop.mirrorX();
    state.mirroredGraph = state.graph;
    vtp_mirrorX(state.mirroredGraph, state.crop.width(), *symmetryMap);
  }

  requireReference(sequenceE, "sequence");
  const ebs_ObjectCollection& sequence =
      heldAs<ebs_ObjectCollection>(sequenceE, collectionRow());
  float confidence = 0.0f;
  for (int32 i = 0; i < sequence.size(); ++i) {
    const ebs_Object& step = sequence.object(i);
    if (const vtp_Detector* detector = ebs_objectAs<vtp_Detector>(step, vtp_detectorRow())) {
      // Each detector's confidence is added to the sum; a detector that allows mirroring is also
      // run on the mirrored crop, and that run adds to the sum too.
      confidence += detector->process(state.crop, state.graph, detection);
      if (symmetryMap != nullptr && detector->allowMirroring()) {
        confidence +=
            detector->process(state.mirroredCrop, state.mirroredGraph, mirroredDetection);
      }
    } else if (const vtp_TopologyFit* fitStep =
                   ebs_objectAs<vtp_TopologyFit>(step, vtp_topologyFitRow())) {
      // The fit step is copied because the sequence is const during process.
      vtp_TopologyFit fit(*fitStep);
      ets_Float3DMat rigid;
      fit.init(model, state.graph);
      if (symmetryMap != nullptr) {
        // Mirrored detections are flipped back into main-crop x, their node ids are swapped by the
        // map, they are added to the main set, and the mirrored set is recreated empty.
        mirroredDetection.mirrorX(state.mirroredCrop.width());
        mirroredDetection.mapNodeIds(*symmetryMap);
        detection.add(mirroredDetection);
        mirroredDetection.create(model.idArr());
      }
      const float error = fit.fit(detection, rigid, state.graph);
      // Only an error below 1e30 counts as a fit: then the pose is updated and the mirrored graph
      // is rebuilt. An error at or above that changes neither.
      if (static_cast<double>(error) < 1e30) {
        state.graph.principalMat(firstRowNormalised(rigid));
        if (symmetryMap != nullptr) {
          state.mirroredGraph = state.graph;
          vtp_mirrorX(state.mirroredGraph, state.crop.width(), *symmetryMap);
        }
      }
    } else if (const ebs_StringObj* command = ebs_objectAs<ebs_StringObj>(step, stringObjRow())) {
      // Any string other than the exact command is refused, so "reset detections" fails.
      if (std::strcmp(command->value().cStr(), "reset detection") != 0) {
        throw ert_Error("%s:\ninvalid command '%s'", kProcess, command->value().cStr());
      }
      detection.reset();
      mirroredDetection.reset();
    } else {
      throw ert_Error("%s:\ninvalid object in sequence '%s'", kProcess, step.pid().name());
    }
  }

  const ets_Float3DAlt inverse = state.alt.inverted();
  // The crop pose is taken back through the inverse matrix and normalised. For an input pose of 2I
  // at m = 2: the inverse gives 2I * 2I = 4I, which normalises to I. In the cut branch the result
  // is 2I, which also normalises to I.
  const ets_Float3DMat principal = firstRowNormalised(inverse.matE * state.graph.principalMat());
  outGraphA = state.graph;
  outGraphA.transform(inverse, kEveryNode);
  outGraphA.principalMat(principal);
  return confidence;
}
