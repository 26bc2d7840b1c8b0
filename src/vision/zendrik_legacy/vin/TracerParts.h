// What the network tracers share: the binding of a tracer to its network
// (held by the tracer, or named and kept in a shared object set), the patch
// cut around a way point and its value mapping, output indices, and the
// activity step.
//
// A network named by an ebs_StringObj lives in a shared set (an
// ebs_ObjectSSet) that the tracer does not own: registerShared points the
// binding at the set's object of that name and clearShared forgets it. The
// owner of the set calls clearShared before it frees or replaces the set;
// until a network is bound again an evaluation fails with "missing
// network".
#ifndef VISION_ZENDRIK_LEGACY_VIN_TRACER_PARTS_H_
#define VISION_ZENDRIK_LEGACY_VIN_TRACER_PARTS_H_

#include "vision/zendrik_legacy/ebs/ObjectRef.h"
#include "vision/zendrik_legacy/ebs/IntArr.h"
#include "vision/zendrik_legacy/eim/ByteImage.h"
#include "vision/zendrik_legacy/eim/ClassRows.h"
#include "vision/zendrik_legacy/ets/FloatVec.h"
#include "vision/zendrik_legacy/vin/Image.h"
#include "vision/zendrik_legacy/vin/ClassRows.h"
#include "vision/zendrik_legacy/vin/Int8Image.h"
#include "vision/zendrik_legacy/vin/Net.h"
#include "vision/zendrik_legacy/vlf/WayPoint.h"

class vin_NetBinding {
 public:
  // rowA (or null for any class): the class a bound network must have.
  explicit vin_NetBinding(const ebs_ClassId* rowA = nullptr) : rowE(rowA), netE(nullptr) {}
  // Copies do not share a binding: the owner binds them again (update).
  vin_NetBinding(const vin_NetBinding& bindingA) : rowE(bindingA.rowE), netE(nullptr) {}
  vin_NetBinding& operator=(const vin_NetBinding&) { return *this; }

  const ebs_Object* net() const { return netE; }
  // The reference's object, unless it is a name (or of another class).
  void update(const ebs_ObjectRef& refA);
  // When refA names a network that sharedA (an ebs_ObjectSSet) holds, that
  // network (of the required class) is bound; otherwise nothing changes.
  void registerShared(const ebs_ObjectRef& refA, const ebs_Object& sharedA);
  // The same test; the binding is dropped when it is that very object.
  void clearShared(const ebs_ObjectRef& refA, const ebs_Object& sharedA);

 private:
  // The object sharedA holds under refA's name, or null.
  static const ebs_Object* sharedNet(const ebs_ObjectRef& refA, const ebs_Object& sharedA);
  bool accepts(const ebs_Object& objectA) const;

  const ebs_ClassId* rowE;
  const ebs_Object* netE;
};

// How a tracer samples the image around a way point.
struct vin_PatchCut {
  // The patch size (the network's field area).
  int32 wE;
  int32 hE;
  // The image area sampled (resampled to w x h when it differs).
  int32 fwE;
  int32 fhE;
  // Turn and scale the patch by the way point's roll and log scale.
  bool warpInputE;
  // The half-pixel coordinate adjustment of the warp.
  bool coordAdjustE;
};

// The w x h byte patch of the image around the way point: copied directly
// when it lies inside the image (and is neither warped nor resampled),
// otherwise warped (bilinear, with edge replication) or, when only
// resampled, cut out with edge replication and scaled.
void vin_cutPatch(const eim_ByteImage& imageA, const vlf_WayPoint& wayPointA,
                  const vin_PatchCut& cutA, eim_ByteImage& patchA);

// The network values of a byte patch: (b - 128) * 0.0078 in float, b - 128
// at exponent -7 in int8.
void vin_patchToMap(const eim_ByteImage& patchA, vin_Image& mapA);
void vin_patchToMap(const eim_ByteImage& patchA, vin_Int8Image& mapA);

// The tile of w x h pixels with its top-left pixel at (x, y) as an int8 map
// at exponent -7, pixels outside the image repeating the nearest edge pixel
// (zeros for an empty image).
void vin_clampedTile(const eim_ByteImage& imageA, int32 xA, int32 yA, int32 wA, int32 hA,
                     vin_Int8Image& mapA);

// A map's values as a vector (int8: value * 2^exp).
void vin_mapToVec(const vin_Image& mapA, ets_FloatVec& vecA);
void vin_mapToVec(const vin_Int8Image& mapA, ets_FloatVec& vecA);

// Runs the network netA on the patch of the way point (cutA with the
// network's field area as w x h; a sampled area of 0 means the same size)
// and hands the result map, sized to the result area, to floatA or int8A.
// Scratch maps come from scratchA. A null network is "missing network",
// one that is neither a float nor an int8 network "invalid network", both
// naming functionA.
template <class Float, class Int8>
void vin_runTracerNet(const ebs_Object* netA, const eim_ByteImage& imageA,
                      vlf_WayPoint& wayPointA, vin_PatchCut cutA,
                      vlf_WayPointScratch& scratchA, const char* functionA, Float floatA,
                      Int8 int8A) {
  if (netA == nullptr) throw ert_Error("%s:\nmissing network", functionA);
  auto run = [&](const auto& netA, auto& inA, auto& outA) {
    cutA.wE = netA.fArea().wE;
    cutA.hE = netA.fArea().hE;
    if (cutA.fwE == 0) cutA.fwE = cutA.wE;
    if (cutA.fhE == 0) cutA.fhE = cutA.hE;
    eim_ByteImage& patch = dynamic_cast<eim_ByteImage&>(scratchA.push(eim_byteImageRow()));
    vin_cutPatch(imageA, wayPointA, cutA, patch);
    vin_patchToMap(patch, inA);
    outA.size(netA.rArea());
  };
  if (const vin_Net* net = ebs_objectAs<vin_Net>(*netA, vin_netRow())) {
    vin_Image& in = dynamic_cast<vin_Image&>(scratchA.push(vin_imageRow()));
    vin_Image& out = dynamic_cast<vin_Image&>(scratchA.push(vin_imageRow()));
    run(*net, in, out);
    net->fwdMap(in, out);
    floatA(out);
  } else if (const vin_Int8Net* net = ebs_objectAs<vin_Int8Net>(*netA, vin_int8NetRow())) {
    vin_Int8Image& in = dynamic_cast<vin_Int8Image&>(scratchA.push(vin_int8ImageRow()));
    vin_Int8Image& out = dynamic_cast<vin_Int8Image&>(scratchA.push(vin_int8ImageRow()));
    run(*net, in, out);
    net->fwdMap(in, out, wayPointA.valueStack());
    int8A(out);
  } else {
    throw ert_Error("%s:\ninvalid network", functionA);
  }
}

// The vector map a tracer holds (null when none); checkVecMap refuses a
// reference that holds something else, naming functionA. applyVecMap gives
// the mapped vector (on the scratch stack), or vecA itself without a map.
class ets_VectorMap;
const ets_VectorMap* vin_vecMapOf(const ebs_ObjectRef& refA);
void vin_checkVecMap(const ebs_ObjectRef& refA, const char* functionA);
const ets_FloatVec& vin_applyVecMap(const ebs_ObjectRef& refA, const ets_FloatVec& vecA,
                                    vlf_WayPointScratch& scratchA);

// targetA = the object refA holds (by the target's assignment); an empty
// reference raises "<signature>:\nno <whatA> specified", the signature being
// formA with the tracer's class name.
void vin_copyHeld(const ebs_ObjectRef& refA, ebs_Object& targetA, const char* whatA,
                  const char* formA, const ebs_Object& tracerA);
constexpr const char* vin_GET_REF_GRAPH_FORM =
    "void %s::getRefGraph( egp_SpatialGraph& graphA ) const";
constexpr const char* vin_GET_SPECS_FORM = "void %s::getSpecs( vlf_Specs& specsA ) const";

// Output indices are -1 (unused) or an element of the output vector: a
// record with an index below -1 is refused (checkIndex), and an index beyond
// the vector is refused before it is used (checkIndices), naming functionA.
void vin_checkIndex(int32 indexA, const char* keyA, const char* functionA);
void vin_checkIndices(const int32* indicesA, int32 countA, const ets_FloatVec& vecA,
                      const char* functionA);

// activity += valueA; status 0 when activity - rej thr > 0, else -1;
// confidence += 1 + margin (accepted) or 1 / (1 - margin) (rejected), in
// double.
void vin_activityStep(vlf_WayPoint& wayPointA, float valueA, float rejThrA);

#endif  // VISION_ZENDRIK_LEGACY_VIN_TRACER_PARTS_H_
