/*
 * Gives the detector-engine interfaces their base behaviour. Two macros supply the shared copy,
 * assignment, class-record and equality members. Every non-pure operation either answers a
 * default, throws ert_Error through notImplemented or notHandled, or forwards to a sibling. The
 * three forwarding pairs go through ForwardingGuard, which keeps a thread-local stack of (object,
 * side) entries for the base methods now running. Byte images are recognised with ebs_objectAs,
 * and vde_localWarpBox checks node positions and box size before a warp.
 */
#include "vision/zendrik_legacy/vde/Interfaces.h"

#include <cmath>
#include <vector>

#include "vision/zendrik_legacy/egp/ClassRegistry.h"
#include "vision/zendrik_legacy/eim/ClassRegistry.h"
#include "vision/zendrik_legacy/vde/ClassRegistry.h"
#include "vision/zendrik_legacy/vde/ClassRows.h"

namespace {

// These two rows are wrapped as functions so that VDE_INTERFACE_BASICS can call row() for every
// interface the same way.
const ebs_ClassId& imageTrafoRow() { return vde_classIdArrG[0x011]; }
const ebs_ClassId& byteImageRow() { return eim_classIdArrG[0x005]; }

// operator=(const ebs_Object&) of an interface T: T's typed assignment for
// T (or derived), else the conversion error naming the interface.
template <class T>
ebs_Object& assignInterface(T& targetA, const ebs_Object& objectA, const ebs_ClassId& rowA,
                            const char* functionA) {
  // A null result means objectA is not of rowA's class or one derived from it.
  // ebs_refuseConversion then reports the function together with both class ids.
  const T* source = ebs_objectAs<T>(objectA, rowA);
  if (source == nullptr) ebs_refuseConversion(functionA, objectA.pid(), rowA);
  // operator=(const T&) is virtual, so a derived class's typed assignment runs here and not just
  // the interface's empty one.
  return targetA = *source;
}

// The image as a byte image, or null.
const eim_ByteImage* byteImageOf(const eim_Image& imageA) {
  // Null for any other image class; the process forms then refuse the image through notHandled.
  return ebs_objectAs<eim_ByteImage>(imageA, byteImageRow());
}

// The refusal of an image class that the any-image side of a pair does not
// hand to the byte-image side.
[[noreturn]] void notHandled(const char* functionA, const eim_Image& imageA,
                             const ebs_Object& objectA) {
  // The message is the function, a line break, then "<image class> is not handled in <interface
  // class>".
  throw ert_Error("%s:\n%s is not handled in %s", functionA, imageA.pid().name(),
                  objectA.pid().name());
}

[[noreturn]] void notImplemented(const char* functionA, const ebs_Object& objectA,
                                 const char* wordA = "function is not implemented") {
  // With the default word the text ends "function is not implemented in <class>", which the header
  // documents for unoverridden pairs.
  throw ert_Error("%s:\n%s in %s", functionA, wordA, objectA.pid().name());
}

// The sides of the three forwarding pairs: the base of each side calls the
// other side.
enum Side : int32 {
  // Each pair of partners is adjacent: the two detector process forms, setRange with
  // setScaleRange, and the two local-detector process forms.
  DETECTOR_PROCESS_IMAGE,
  DETECTOR_PROCESS_BYTES,
  DETECTOR_SET_RANGE,
  DETECTOR_SET_SCALE_RANGE,
  LOCAL_PROCESS_IMAGE,
  LOCAL_PROCESS_BYTES,
};

// Identifies a running base method by the object's address and its side, so guards on different
// objects never interfere.
struct ActiveSide {
  const ebs_Object* objectE;
  Side sideE;
};

// Base sides running on this thread, innermost last.
thread_local std::vector<ActiveSide> activeSidesG;

// Held by the base of one side while it calls the other side. Reaching the
// base of a side while the base of its partner runs on the same object means
// that the implementation overrides neither side: that call would recurse
// without end, so it is refused. An override of the partner may call back
// into this side (on a part of an image, say): that nests without a refusal.
class ForwardingGuard {
 public:
  // The whole stack is searched, not just the top. Example: a detector overriding neither process
  // form enters the image base (pushes IMAGE), which calls the byte base. That base finds IMAGE
  // for the same object and throws. If the byte form is overridden and calls the image form on a
  // part, no BYTES base is running, so the call nests.
  ForwardingGuard(const ebs_Object& objectA, Side sideA, Side partnerA, const char* functionA) {
    for (const ActiveSide& active : activeSidesG) {
      if (active.objectE == &objectA && active.sideE == partnerA) {
        // This throws before the push, so a refused guard is never fully constructed and its
        // destructor does not pop another guard's entry.
        notImplemented(functionA, objectA);
      }
    }
    activeSidesG.push_back(ActiveSide{&objectA, sideA});
  }
  // Each guard must pop exactly one entry, so copies are forbidden.
  ForwardingGuard(const ForwardingGuard&) = delete;
  ForwardingGuard& operator=(const ForwardingGuard&) = delete;
  // Guards are locals, destroyed in reverse order even while an exception unwinds, so the pop
  // always removes this guard's own entry.
  ~ForwardingGuard() { activeSidesG.pop_back(); }
};

}  // namespace

// The members every interface defines alike: the copy and converting
// constructors, the assignments (the typed one copies nothing; the one from
// any object refuses other classes) and the class record; and the class test
// of operator==.
#define VDE_INTERFACE_BASICS(Class, row)                                                       \
  Class::Class(const Class& otherA) : ert_RefCounter(), ebs_Object() { *this = otherA; }       \
  Class::Class(const ebs_Object& objectA) { *this = objectA; }                                 \
  ebs_Object& Class::operator=(const ebs_Object& objectA) {                                    \
    return assignInterface(*this, objectA, row(),                                              \
                           "ebs_Object& " #Class "::operator=( const ebs_Object& objectA ) "); \
  }                                                                                            \
  Class& Class::operator=(const Class&) { return *this; }                                      \
  const ebs_ClassId& Class::pid() const { return row(); }

// Compares only the class of objectA, since the interfaces hold no data.
#define VDE_INTERFACE_EQUALITY(Class, row) \
  bool Class::operator==(const ebs_Object& objectA) const { return objectA.pid().is(row()); }

// ---------------------------------------------------------------------------
// vde_Detector

VDE_INTERFACE_BASICS(vde_Detector, vde_detectorRow)
VDE_INTERFACE_EQUALITY(vde_Detector, vde_detectorRow)

const egp_SpatialGraph& vde_Detector::refGraph() const {
  notImplemented("const egp_SpatialGraph& vde_Detector::refGraph() const", *this);
}

// The index is ignored, so the base answers or refuses exactly as refGraph() does.
const egp_SpatialGraph& vde_Detector::refGraph(int32) const { return refGraph(); }

void vde_Detector::createHeatMap(const eim_Image&, eim_Image&) const {
  // This refusal uses "Function is not available", so the text reads "...:\nFunction is not
  // available in <class>".
  notImplemented(
      "void vde_Detector::createHeatMap( const eim_Image& inImageA, eim_Image& outImageA ) const",
      *this, "Function is not available");
}

int32 vde_Detector::process(const eim_Image& imageA, const ets_IntRect& regionA,
                            vde_DetInfoArr& infoArrA) const {
  static const char kFunction[] =
      "int32 process( const eim_Image& imageA, const ets_IntRect& regionA, vde_DetInfoArr& "
      "infoArrA ) const";
  // A non-byte image is refused before any guard is pushed, so it is reported as "not handled" and
  // not as "not implemented".
  const eim_ByteImage* bytes = byteImageOf(imageA);
  if (bytes == nullptr) notHandled(kFunction, imageA, *this);
  ForwardingGuard guard(*this, DETECTOR_PROCESS_IMAGE, DETECTOR_PROCESS_BYTES, kFunction);
  // The call is virtual. If the byte form is not overridden, its base finds this side running and
  // throws.
  return process(*bytes, regionA, infoArrA);
}

int32 vde_Detector::process(const eim_ByteImage& imageA, const ets_IntRect& regionA,
                            vde_DetInfoArr& infoArrA) const {
  ForwardingGuard guard(*this, DETECTOR_PROCESS_BYTES, DETECTOR_PROCESS_IMAGE,
                        "int32 vde_Detector::process( const eim_ByteImage& imageA, const "
                        "ets_IntRect& regionA, vde_DetInfoArr& infoArrA ) const");
  // Without the cast, overload resolution would pick this byte form again and recurse with no
  // guard.
  return process(static_cast<const eim_Image&>(imageA), regionA, infoArrA);
}

int32 vde_Detector::process(const eim_ByteImage& imageA, vde_DetInfoArr& infoArrA) const {
  // The region form receives the rectangle (0, 0, 0, 0) together with the list unchanged.
  return process(imageA, ets_IntRect(0, 0, 0, 0), infoArrA);
}

bool vde_Detector::setRange(float minA, float maxA) {
  ForwardingGuard guard(*this, DETECTOR_SET_RANGE, DETECTOR_SET_SCALE_RANGE,
                        "bool vde_Detector::setRange( float minA, float maxA )");
  // If neither setRange nor setScaleRange is overridden, this reaches setScaleRange's base, which
  // finds SET_RANGE running on this object and throws.
  return setScaleRange(minA, maxA);
}

bool vde_Detector::setScaleRange(float minA, float maxA) {
  ForwardingGuard guard(*this, DETECTOR_SET_SCALE_RANGE, DETECTOR_SET_RANGE,
                        "bool vde_Detector::setScaleRange( float minA, float maxA )");
  // The result of setRange is dropped; the base answers true whenever setRange returns.
  setRange(minA, maxA);
  return true;
}

// Each answers false, meaning not supported, and ignores its arguments.
bool vde_Detector::setRollRange(float, float) const { return false; }
bool vde_Detector::setPanRange(float, float) { return false; }
bool vde_Detector::setTiltRange(float, float) { return false; }
bool vde_Detector::setSensitivity(float) const { return false; }
bool vde_Detector::setMaxObjects(float) const { return false; }
bool vde_Detector::addBlindRegion(const ets_IntRect&) const { return false; }
bool vde_Detector::clearBlindRegions() const { return false; }

const ebs_ClassId& vde_Detector::createGraphPreferredCid() const { return vde_spatialGraphRow(); }

bool vde_Detector::createGraph(const vde_DetInfo&, egp_SpatialGraph&) const { return false; }

bool vde_Detector::createGraph(const vde_DetInfo& infoA, const eim_Image&, egp_SpatialGraph& graphA,
                               float* confidenceA) const {
  bool created = createGraph(infoA, graphA);
  // The confidence is written only on success, and it is taken from the record's activity, not
  // from the image.
  if (created && confidenceA != nullptr) *confidenceA = infoA.actE;
  return created;
}

// minA and maxA are ignored, so the confidence passes through unchanged.
float vde_Detector::convertConfidence(float confidenceA, float, float) const { return confidenceA; }

void vde_Detector::registerShared(const ebs_Object&) {}
void vde_Detector::clearShared(const ebs_Object&) {}

// ---------------------------------------------------------------------------
// vde_Tracker

VDE_INTERFACE_BASICS(vde_Tracker, vde_trackerRow)
VDE_INTERFACE_EQUALITY(vde_Tracker, vde_trackerRow)

bool vde_Tracker::setRegion(const ets_IntRect&) { return false; }
// As with vde_Detector, these answer false to mean the setting is not supported.
bool vde_Tracker::setScaleRange(float, float) { return false; }
bool vde_Tracker::setRollRange(float, float) { return false; }
bool vde_Tracker::setPanRange(float, float) { return false; }
bool vde_Tracker::setTiltRange(float, float) { return false; }
bool vde_Tracker::setSensitivity(float) { return false; }
bool vde_Tracker::setSmoothness(float) { return false; }
bool vde_Tracker::setQuality(float) { return false; }
bool vde_Tracker::setMaxTracks(float) { return false; }
void vde_Tracker::registerShared(const ebs_Object&) {}
void vde_Tracker::clearShared(const ebs_Object&) {}

// ---------------------------------------------------------------------------
// vde_LocalDetector

VDE_INTERFACE_BASICS(vde_LocalDetector, vde_localDetectorRow)
VDE_INTERFACE_EQUALITY(vde_LocalDetector, vde_localDetectorRow)

ets_Float2DVec vde_LocalDetector::refDepthPose() const { return ets_Float2DVec(0, 0); }

float vde_LocalDetector::process(const eim_Image& imageA, const egp_SpatialGraph& inGraphA,
                                 egp_SpatialGraph& outGraphA) const {
  static const char kFunction[] =
      "float vde_LocalDetector::process( const eim_Image& imageA, const egp_SpatialGraph& "
      "inGraphA, egp_SpatialGraph& outGraphA ) const";
  // The same order as vde_Detector::process: refuse a non-byte image first, then guard the
  // forward.
  const eim_ByteImage* bytes = byteImageOf(imageA);
  if (bytes == nullptr) notHandled(kFunction, imageA, *this);
  ForwardingGuard guard(*this, LOCAL_PROCESS_IMAGE, LOCAL_PROCESS_BYTES, kFunction);
  return process(*bytes, inGraphA, outGraphA);
}

float vde_LocalDetector::process(const eim_ByteImage& imageA, const egp_SpatialGraph& inGraphA,
                                 egp_SpatialGraph& outGraphA) const {
  ForwardingGuard guard(*this, LOCAL_PROCESS_BYTES, LOCAL_PROCESS_IMAGE,
                        "float vde_LocalDetector::process( const eim_ByteImage& imageA, const "
                        "egp_SpatialGraph& inGraphA, egp_SpatialGraph& outGraphA ) const");
  // The cast selects the any-image form; without it this form would call itself.
  return process(static_cast<const eim_Image&>(imageA), inGraphA, outGraphA);
}

ets_FloatRect vde_localWarpBox(const char* functionA, const ege_Cluster2D& positionsA,
                               float marginXA, float marginYA) {
  // Every comparison with not-a-number fails.
  for (int32 i = 0; i < positionsA.size(); ++i) {
    const ets_Float2DVec& p = positionsA[i];
    // Infinite coordinates also fail, since they exceed 1e9.
    if (!(std::fabs(p.xE) <= 1e9f && std::fabs(p.yE) <= 1e9f)) {
      throw ert_Error("%s:\nnode %i at (%g, %g) lies too far out for a warped image", functionA, i,
                      static_cast<double>(p.xE), static_cast<double>(p.yE));
    }
  }
  ets_FloatRect box = positionsA.boundingBox();
  // The margins are applied on each side, so the width grows by twice marginXA. Example: nodes
  // with x from 10 to 50 and marginXA 8 give x from 2 to 58, width 56.
  box.vecMinE -= ets_Float2DVec(marginXA, marginYA);
  box.vecMaxE += ets_Float2DVec(marginXA, marginYA);
  const float width = box.vecMaxE.xE - box.vecMinE.xE;
  const float height = box.vecMaxE.yE - box.vecMinE.yE;
  // Written as a negation so that a not-a-number width or height is refused too. Example: 4096 x
  // 4096 is exactly 16777216 and passes; 4097 x 4096 fails.
  if (!(width >= 1.0f && width <= 32767.0f && height >= 1.0f && height <= 32767.0f &&
        width * height <= 16777216.0f)) {
    throw ert_Error("%s:\nthe warped image of %g x %g pixels cannot be built", functionA,
                    static_cast<double>(width), static_cast<double>(height));
  }
  return box;
}

// ---------------------------------------------------------------------------
// vde_ImageTrafo

VDE_INTERFACE_BASICS(vde_ImageTrafo, imageTrafoRow)
VDE_INTERFACE_EQUALITY(vde_ImageTrafo, imageTrafoRow)

bool vde_ImageTrafo::supports(const ebs_ClassId&, const ebs_ClassId&, bool) const { return false; }

void vde_ImageTrafo::process(const eim_Image&, const egp_SpatialGraph&, eim_Image&) const {
  // Both process forms refuse in the base, so an implementation must override the form it is
  // called through.
  notImplemented(
      "void vde_ImageTrafo::process( const eim_Image& inImageA, const egp_SpatialGraph& inGraphA, "
      "eim_Image& outImageA ) const",
      *this);
}

void vde_ImageTrafo::process(const eim_Image&, const egp_SpatialGraph&, eim_Image&,
                             egp_SpatialGraph&) const {
  notImplemented(
      "void vde_ImageTrafo::process( const eim_Image& inImageA, const egp_SpatialGraph& inGraphA, "
      "eim_Image& outImageA, egp_SpatialGraph& outGraphA ) const",
      *this);
}

// ---------------------------------------------------------------------------
// vde_PoseEstimator

VDE_INTERFACE_BASICS(vde_PoseEstimator, vde_poseEstimatorRow)
VDE_INTERFACE_EQUALITY(vde_PoseEstimator, vde_poseEstimatorRow)

void vde_PoseEstimator::process(const egp_SpatialGraph&, ets_Float3DMat&) const {
  notImplemented(
      "void vde_PoseEstimator::process( const egp_SpatialGraph& graphA, ets_Float3DMat& "
      "outPoseMatA ) const",
      *this);
}

void vde_PoseEstimator::process(const eim_ByteImage&, const egp_SpatialGraph& graphA,
                                ets_Float3DMat& outPoseMatA) const {
  // The byte image is ignored; the graph-only form decides the result.
  process(graphA, outPoseMatA);
}

void vde_PoseEstimator::process(const eim_Image& imageA, const egp_SpatialGraph& graphA,
                                ets_Float3DMat& outPoseMatA) const {
  // A byte image goes through the byte-image form, whose base again ends in the graph-only form.
  // Other images go straight to the graph-only form, so no cycle can arise.
  if (const eim_ByteImage* bytes = byteImageOf(imageA)) {
    process(*bytes, graphA, outPoseMatA);
  } else {
    process(graphA, outPoseMatA);
  }
}

ets_Float3DMat vde_PoseEstimator::poseMat(const egp_SpatialGraph& graphA) const {
  // The matrix is default-constructed and then filled by the virtual graph-only form, whose base
  // throws.
  ets_Float3DMat pose;
  process(graphA, pose);
  return pose;
}

ets_Float3DMat vde_PoseEstimator::poseMat(const eim_Image& imageA,
                                          const egp_SpatialGraph& graphA) const {
  ets_Float3DMat pose;
  process(imageA, graphA, pose);
  return pose;
}

// ---------------------------------------------------------------------------
// vde_SurfaceEstimator

VDE_INTERFACE_BASICS(vde_SurfaceEstimator, vde_surfaceEstimatorRow)

egp_SpatialGraph vde_SurfaceEstimator::operator()(const egp_SpatialGraph& graphA) const {
  // A fresh graph is filled by the virtual process form, so an override only has to implement
  // process.
  egp_SpatialGraph surface;
  process(graphA, surface);
  return surface;
}

egp_SpatialGraph vde_SurfaceEstimator::operator()(const eim_Image& imageA,
                                                  const egp_SpatialGraph& graphA) const {
  egp_SpatialGraph surface;
  process(imageA, graphA, surface);
  return surface;
}

void vde_SurfaceEstimator::process(const egp_SpatialGraph&, egp_SpatialGraph&) const {
  // The word here is "Function is not implemented", with a capital F, unlike the default of
  // notImplemented.
  notImplemented(
      "void vde_SurfaceEstimator::process( const egp_SpatialGraph& graphA, egp_SpatialGraph& "
      "surfaceA ) const",
      *this, "Function is not implemented");
}

void vde_SurfaceEstimator::process(const eim_Image&, const egp_SpatialGraph& graphA,
                                   egp_SpatialGraph& surfaceA) const {
  // The image is ignored, so the base result depends only on the graph-only form.
  process(graphA, surfaceA);
}

// ---------------------------------------------------------------------------
// vde_LightEstimator

VDE_INTERFACE_BASICS(vde_LightEstimator, vde_lightEstimatorRow)
VDE_INTERFACE_EQUALITY(vde_LightEstimator, vde_lightEstimatorRow)

#undef VDE_INTERFACE_BASICS
#undef VDE_INTERFACE_EQUALITY
