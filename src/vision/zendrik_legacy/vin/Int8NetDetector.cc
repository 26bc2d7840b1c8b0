/*
 * Runs an int8 network as a landmark detector. createSample scales the reference graph to the
 * reference distance, turns it upright by the estimated pose and warps a byte image so the nodes
 * sit centred in the network's input area. createFImage turns the sample's bytes into an int8 map
 * at exponent -7, and the forward map yields one interleaved heat channel per node id. estimate
 * turns each channel into a weighted mean and precision blended with a prior, and process chains
 * these steps and maps every estimate back into image coordinates for the detection. Settings come
 * from a record (version 101), or in part from a keyed object set.
 */
#include "vision/zendrik_legacy/vin/Int8NetDetector.h"

#include <cmath>

#include "vision/zendrik_legacy/ebs/KeyedSet.h"
#include "vision/zendrik_legacy/egp/Alignment.h"
#include "vision/zendrik_legacy/eim/ClassRows.h"
#include "vision/zendrik_legacy/eim/Warp.h"
#include "vision/zendrik_legacy/ets/ClassRegistry.h"
#include "vision/zendrik_legacy/vde/ClassRows.h"
#include "vision/zendrik_legacy/vde/Interfaces.h"
#include "vision/zendrik_legacy/vde/PoseAngles.h"
#include "vision/zendrik_legacy/vin/ClassRows.h"
#include "vision/zendrik_legacy/vin/Net.h"
#include "vision/zendrik_legacy/vin/Records.h"
#include "vision/zendrik_legacy/vlf/ClassRows.h"

namespace {

// Function names the error messages of this file cite.
const char* const kDetectorRead = "esm_InStream& vin_Int8NetDetector::read( esm_InStream& inA )";
const char* const kCreateSample =
    "ets_Float2DAlt vin_Int8NetDetector::createSample( const eim_Image& imageA, const "
    "egp_SpatialGraph& graphA, const vin_ImageSize& sizeA, const ets_Float2DMat& matA, "
    "eim_ByteImage& sampleA, ege_Cluster2D& clusterA ) const";
const char* const kProcess =
    "float vin_Int8NetDetector::process( const eim_Image& imageA, const egp_SpatialGraph& "
    "graphA, vtp_Detection& detectionA ) const";

// A reference that is empty or holds an object of the class rowA.
void checkHeld(const ebs_ObjectRef& refA, const ebs_ClassId& rowA, const char* whatA) {
  // An empty reference passes; a held object must report a class id that is rowA, or the read is
  // refused and the message names the actual class.
  if (refA.empty() || refA.ptr()->pid().is(rowA)) return;
  throw ert_Error("%s:\n%s (%s) is no %s", kDetectorRead, whatA, refA.ptr()->pid().name(),
                  rowA.name());
}

// The x-y position of the node with that id in the graph; false when the
// graph has no such node.
bool nodeXY(const egp_SpatialGraph& graphA, int32 idA, ets_Float2DVec& posA) {
  // A negative index marks an absent id; the z coordinate is dropped.
  const int32 index = graphA.index(idA);
  if (index < 0) return false;
  const ets_Float3DVec& p = graphA.position(index);
  posA = ets_Float2DVec(p.xE, p.yE);
  return true;
}

}  // namespace

vin_Int8NetDetector::vin_Int8NetDetector(const vin_Int8NetDetector& detectorA)
    : ert_RefCounter(), vtp_Detector(detectorA) {
  rawInit();
  *this = detectorA;
}

vin_Int8NetDetector::vin_Int8NetDetector(const ebs_Object& objectA) {
  // Defaults first, since an object set assigns only the keys it holds and the rest keep these
  // values.
  rawInit();
  *this = objectA;
}

void vin_Int8NetDetector::rawInit() {
  // With 0.6 and -0.6, estimate's scale k = 9 / (16 * (oneAct - zeroAct)) is 0.46875.
  oneActE = 0.6f;
  zeroActE = -0.6f;
  inputStdDevE = 1.0f;
  inputActivityE = 1.0f;
  precisionE = 1.0f;
  allowMirroringE = false;
  filterWarpCoordAdjustE = false;
}

ebs_Object& vin_Int8NetDetector::operator=(const ebs_Object& objectA) {
  // A keyed set updates only keys it holds with a non-empty value; the net, graphs, ids and
  // transforms stay as they were.
  if (const ebs_ObjectSSet* set = dynamic_cast<const ebs_ObjectSSet*>(&objectA)) {
    auto held = [&](const char* keyA) {
      const ebs_String key(keyA);
      return set->index(key) >= 0 && !set->objectRef(key).empty();
    };
    if (held("input std dev")) inputStdDevE = static_cast<float>(set->toDouble("input std dev"));
    if (held("input activity")) {
      inputActivityE = static_cast<float>(set->toDouble("input activity"));
    }
    if (held("precision")) precisionE = static_cast<float>(set->toDouble("precision"));
    if (held("allow mirroring")) allowMirroringE = set->toBool("allow mirroring");
    return *this;
  }
  return ebs_assignAs(*this, objectA, vin_int8NetDetectorRow(),
                      "ebs_Object& vin_Int8NetDetector::operator=( const ebs_Object& objectA ) ");
}

vtp_Detector& vin_Int8NetDetector::operator=(const vtp_Detector& detectorA) {
  // Goes through the ebs_Object form, so object sets and detector records take the same path as
  // there.
  operator=(static_cast<const ebs_Object&>(detectorA));
  return *this;
}

vin_Int8NetDetector& vin_Int8NetDetector::operator=(const vin_Int8NetDetector& detectorA) {
  if (this == &detectorA) return *this;
  nameE = detectorA.nameE;
  poseEstimatorE = detectorA.poseEstimatorE;
  refGraphE = detectorA.refGraphE;
  refDistanceE = detectorA.refDistanceE;
  netE = detectorA.netE;
  oneActE = detectorA.oneActE;
  zeroActE = detectorA.zeroActE;
  idArrE = detectorA.idArrE;
  altArrE = detectorA.altArrE;
  inputStdDevE = detectorA.inputStdDevE;
  inputActivityE = detectorA.inputActivityE;
  precisionE = detectorA.precisionE;
  allowMirroringE = detectorA.allowMirroringE;
  filterWarpCoordAdjustE = detectorA.filterWarpCoordAdjustE;
  return *this;
}

const ebs_ClassId& vin_Int8NetDetector::pid() const { return vin_int8NetDetectorRow(); }

esm_OutStream& vin_Int8NetDetector::write(esm_OutStream& outA) const {
  // write and read share fieldsOf, so both list the fields in one order.
  return vin_writeRecord(outA, *this, 101, [](auto& dA, auto fieldA) { fieldsOf(dA, fieldA); });
}

esm_InStream& vin_Int8NetDetector::read(esm_InStream& inA) {
  return vin_readRecord(
      inA, *this, 101, [](auto& dA, auto fieldA) { fieldsOf(dA, fieldA); },
      [](const vin_Int8NetDetector& dA) {
        checkHeld(dA.poseEstimatorE, vde_poseEstimatorRow(), "pose estimator");
        checkHeld(dA.refGraphE, vlf_graphRow(), "ref graph");
        checkHeld(dA.netE, vin_int8NetRow(), "net");
        // process reads altArrE[i] for every i below idArrE.size() and casts it by reference to
        // ets_Float2DAlt, so a record that is too short, or has another class in such an entry, is
        // refused here.
        if (dA.altArrE.size() < dA.idArrE.size()) {
          throw ert_Error("%s:\nalt arr holds %i transforms for %i ids", kDetectorRead,
                          dA.altArrE.size(), dA.idArrE.size());
        }
        for (int32 i = 0; i < dA.idArrE.size(); ++i) {
          const ebs_Object* alt = dA.altArrE[i].ptr();
          if (dynamic_cast<const ets_Float2DAlt*>(alt) == nullptr) {
            throw ert_Error("%s:\nalt arr entry %i is no ets_Float2DAlt", kDetectorRead, i);
          }
        }
      });
}

ets_Float2DAlt vin_Int8NetDetector::createSample(const eim_Image& imageA,
                                                 const egp_SpatialGraph& graphA,
                                                 const vin_ImageSize& sizeA,
                                                 const ets_Float2DMat& matA,
                                                 eim_ByteImage& sampleA,
                                                 ege_Cluster2D& clusterA) const {
  const eim_ByteImage* image = ebs_objectAs<eim_ByteImage>(imageA, eim_byteImageRow());
  if (image == nullptr) {
    throw ert_Error("%s:\nimageA (%s) must be eim_ByteImage", kCreateSample, imageA.pid().name());
  }
  // A copy of the reference graph, which is scaled and posed below.
  egp_SpatialGraph posed(refGraphE.object(vlf_graphRow()));
  const float distance = refDistanceE.distance3D(posed);
  // The negated test also refuses a NaN distance; s divides by it.
  if (!(distance > 0.0f)) {
    throw ert_Error("%s:\nref graph lacks the ref distance nodes %i and %i", kCreateSample,
                    refDistanceE.id1E, refDistanceE.id2E);
  }
  // s brings the reference nodes to refDistanceE.valueE apart: at distance 40 and value 20, s is
  // 0.5.
  const float s = refDistanceE.valueE / distance;
  // With no pose estimator the graph's principal matrix stands for the pose.
  const ets_Float3DMat pose =
      poseEstimatorE.empty()
          ? graphA.principalMat()
          : dynamic_cast<const vde_PoseEstimator&>(poseEstimatorE.object(vde_poseEstimatorRow()))
                .poseMat(graphA);
  const ets_Float3DVec angles = vde_poseVec(pose, vde_EULER_CONVENTION_1);
  // Only the first two Euler angles are kept; the third is set to 0.
  const ets_Float3DMat upright =
      vde_poseMat(ets_Float3DVec(angles.xE, angles.yE, 0.0f), vde_EULER_CONVENTION_1);
  // matA is embedded so that it acts on x and y only.
  const ets_Float3DMat m3(matA.a11E, matA.a12E, 0.0f, matA.a21E, matA.a22E, 0.0f, 0.0f, 0.0f, 1.0f);
  const ets_Float3DMat scaling(s, 0.0f, 0.0f, 0.0f, s, 0.0f, 0.0f, 0.0f, s);
  posed.transform(m3 * upright * scaling, ets_Float3DVec(0.0f, 0.0f, 0.0f),
                  ebs_BitField(0xFFFFFFFFu));

  // clusterA takes alt * p for nodes of graphA, so alt carries graphA's coordinates onto the posed
  // reference graph.
  ets_Float2DAlt alt = egp_float2DAlt(graphA, posed, ets_RIGID_MIRROR);
  clusterA.size(idArrE.size());
  for (int32 i = 0; i < idArrE.size(); ++i) {
    ets_Float2DVec p;
    // A node missing from graphA takes its posed reference position; a node in neither graph is
    // refused.
    if (nodeXY(graphA, idArrE[i], p)) {
      clusterA[i] = alt * p;
    } else if (nodeXY(posed, idArrE[i], p)) {
      clusterA[i] = p;
    } else {
      throw ert_Error("%s:\nnode id '%i' is in neither graph", kCreateSample, idArrE[i]);
    }
  }
  // Example: sizeA 32 x 24 gives the centre (16, 12).
  const ets_Float2DVec centre(static_cast<float>(sizeA.wE * 0.5),
                              static_cast<float>(sizeA.hE * 0.5));
  const ets_Float2DVec d = centre - clusterA.center();
  clusterA.move(d);
  // The same shift goes into alt's translation, so the warp puts the cluster's centre at the
  // sample's centre.
  alt.vecE = alt.vecE + d;
  eim_filterWarp(sampleA, *image, alt, sizeA.wE, sizeA.hE, 3.0f, true, filterWarpCoordAdjustE);
  return alt;
}

vin_Int8Image& vin_Int8NetDetector::createFImage(const eim_ByteImage& sampleA, int32 xOffsA,
                                                 int32 yOffsA, const vin_ImageSize& sizeA,
                                                 vin_Int8Image& fImageA) {
  // The sums are formed in int64 so that offset plus size cannot overflow before they are compared
  // with the sample's dimensions.
  if (xOffsA < 0 || yOffsA < 0 || sizeA.wE < 0 || sizeA.hE < 0 ||
      static_cast<int64>(xOffsA) + sizeA.wE > sampleA.width() ||
      static_cast<int64>(yOffsA) + sizeA.hE > sampleA.height()) {
    throw ert_Error("%s:\noffset (%i,%i) out of range",
                    "vin_Int8Image& vin_NetDetector::createFImage( const eim_ByteImage& sampleA, "
                    "int32 xOffsA, int32 yOffsA, const vin_ImageSize& sizeA, vin_Int8Image& "
                    "fImageA )",
                    xOffsA, yOffsA);
  }
  fImageA.size(sizeA);
  // Byte b is stored as b - 128 at exponent -7, that is (b - 128) / 128: 0 gives -1, 128 gives 0
  // and 255 gives 127/128.
  fImageA.expE = -7;
  for (int32 y = 0; y < sizeA.hE; ++y) {
    const uint8* row = sampleA.pixels() + static_cast<int64>(yOffsA + y) * sampleA.width() + xOffsA;
    int8* out = fImageA.pixels() + static_cast<int64>(y) * sizeA.wE;
    for (int32 x = 0; x < sizeA.wE; ++x) out[x] = static_cast<int8>(static_cast<int32>(row[x]) - 128);
  }
  return fImageA;
}

float vin_Int8NetDetector::estimate(const vin_Int8Image& mapA, int32 stepA, int32 offsetA,
                                    const ets_Float2DVec& priorA, float zeroActA, float oneActA,
                                    float priorWeightA, float priorVarianceA, float precisionA,
                                    ets_Float2DVec* meanA, ets_Float3DVec* precisionOutA) {
  // Channel offsetA of an interleaved map is every stepA-th element, and columns counts positions
  // (width 60, step 5: 12). An invalid step or offset leaves only the prior.
  const int32 columns = stepA > 0 && offsetA >= 0 && offsetA < stepA ? mapA.width() / stepA : 0;
  // 1 / 2^-exp is 2^exp, the value of one stored unit.
  const float scale = static_cast<float>(1.0 / std::ldexp(1.0, -mapA.expE));
  const double k = 9.0 / (16.0 * static_cast<double>(oneActA - zeroActA));
  const double pw = priorWeightA;
  const float px = priorA.xE;
  const float py = priorA.yE;
  // The prior counts as priorWeightA observations at priorA, with variance priorVarianceA on each
  // axis and no covariance, and it seeds the moment sums.
  double w = pw;
  double sx = pw * px;
  double sy = pw * py;
  double sxx = pw * static_cast<float>(px * px + priorVarianceA);
  double syy = pw * static_cast<float>(py * py + priorVarianceA);
  double sxy = pw * static_cast<float>(px * py);
  for (int32 y = 0; y < mapA.height(); ++y) {
    const int8* row = mapA.pixels() + static_cast<int64>(y) * mapA.width();
    for (int32 x = 0; x < columns; ++x) {
      const float a = row[x * stepA + offsetA] * scale - zeroActA;
      // Only activation above zeroActA counts, linearly. With exp -7, zeroAct -0.6 and oneAct 0.6,
      // a stored 64 is 0.5, a is 1.1 and the weight is 1.1 * 0.46875 = 0.515625.
      const float weight = static_cast<float>((a > 0.0f ? a : 0.0f) * k);
      w += weight;
      sx += static_cast<double>(x) * weight;
      sy += static_cast<double>(y) * weight;
      sxx += static_cast<double>(x) * x * weight;
      syy += static_cast<double>(y) * y * weight;
      sxy += static_cast<double>(x) * y * weight;
    }
  }
  // When w is not positive, inv 1 leaves the sums unnormalised; with no prior and no activation
  // all of them are 0, giving mean (0, 0) and precision 0.
  const double inv = w > 0.0 ? 1.0 / w : 1.0;
  const double mx = sx * inv;
  const double my = sy * inv;
  // The covariance is each second moment minus the product of the means.
  const double vxx = sxx * inv - mx * mx;
  const double vyy = syy * inv - my * my;
  const double vxy = sxy * inv - mx * my;
  const double det = vxx * vyy - vxy * vxy;
  // Precision is precisionA times the inverse covariance, whose entries are vyy / det, vxx / det
  // and -vxy / det, output in that order; a det at or below 0 gives zero precision.
  const double g = det > 0.0 ? precisionA / det : 0.0;
  if (precisionOutA != nullptr) {
    *precisionOutA = ets_Float3DVec(static_cast<float>(g * vyy), static_cast<float>(g * vxx),
                                    static_cast<float>(-g * vxy));
  }
  if (meanA != nullptr) *meanA = ets_Float2DVec(static_cast<float>(mx), static_cast<float>(my));
  // The total weight, the prior's included.
  return static_cast<float>(w);
}

float vin_Int8NetDetector::process(const eim_Image& imageA, const egp_SpatialGraph& graphA,
                                   vtp_Detection& detectionA) const {
  // The net must be a vin_Int8Net; the sample is warped to its input area.
  const vin_Int8Net& net = dynamic_cast<const vin_Int8Net&>(netE.object(vin_int8NetRow()));
  eim_ByteImage sample;
  ege_Cluster2D cluster;
  // An identity matA adds nothing to the pose and scale.
  ets_Float2DMat identity(1.0f, 0.0f, 0.0f, 1.0f);
  const ets_Float2DAlt sampleAlt =
      createSample(imageA, graphA, net.fArea(), identity, sample, cluster);
  vin_Int8Image result(net.rArea(), 0, 0);
  vin_Int8Image input;
  // The input map covers net.fArea() from the sample's origin; createFImage refuses it if the
  // sample is smaller.
  createFImage(sample, 0, 0, net.fArea(), input);
  ebs_ObjectStack stack;
  net.fwdMap(input, result, stack);

  const int32 n = idArrE.size();
  // inputStdDevE squared is the prior's variance, and inputActivityE serves as the prior's weight.
  const float priorVariance = inputStdDevE * inputStdDevE;
  float total = 0.0f;
  for (int32 i = 0; i < n; ++i) {
    const int32 id = idArrE[i];
    const ets_Float2DAlt& toHeat = dynamic_cast<const ets_Float2DAlt&>(*altArrE[i].ptr());
    // The node's position in the sample, carried into heat-map coordinates, is the prior.
    const ets_Float2DVec prior = toHeat * cluster[i];
    ets_Float2DVec mean;
    ets_Float3DVec precision;
    // Node i reads channel i of the n interleaved channels in the result.
    const float weight = estimate(result, n, i, prior, zeroActE, oneActE, inputActivityE,
                                  priorVariance, precisionE, &mean, &precision);
    // fromHeat inverts the composed transform, taking heat-map coordinates back into the image.
    const ets_Float2DAlt fromHeat = (toHeat * sampleAlt).inverted();
    const ets_Float2DVec position = fromHeat * mean;
    // An image displacement is fromHeat's matrix applied to a heat displacement, so its inverse m
    // turns image displacements into heat ones, as the precision transform needs.
    const ets_Float2DMat m = fromHeat.matE.inverted();
    // M^T P M with P = ((pxx, pxy), (pxy, pyy)).
    const float pxx = precision.xE;
    const float pyy = precision.yE;
    const float pxy = precision.zE;
    const float q11 = pxx * m.a11E + pxy * m.a21E;
    const float q12 = pxx * m.a12E + pxy * m.a22E;
    const float q21 = pxy * m.a11E + pyy * m.a21E;
    const float q22 = pxy * m.a12E + pyy * m.a22E;
    const float r11 = m.a11E * q11 + m.a21E * q21;
    const float r12 = m.a11E * q12 + m.a21E * q22;
    // By symmetry r21 equals r12, so three entries describe the precision.
    const float r22 = m.a12E * q12 + m.a22E * q22;
    // An index at or past the end of the id array means the detection's topology has no such id.
    const int32 k = detectionA.idArr().firstIndexEqual(id);
    if (k >= detectionA.idArr().size()) {
      throw ert_Error("%s:\nnode id '%i' not part of topology\n", kProcess, id);
    }
    detectionA.addPrec(k, position.xE, position.yE, r11, r12, r22);
    total += weight;
  }
  // The sum of the estimate weights over all nodes, prior weights included.
  return total;
}
