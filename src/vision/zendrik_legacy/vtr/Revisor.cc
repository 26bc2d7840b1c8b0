/*
 * Base behaviour of the two abstract tracker parts. Both classes convert from a generic ebs_Object
 * through ebs_assignAs with their own class row and report that row as pid(). Each treats any
 * object of its class as equal, since neither has fields to compare. vtr_Revisor's optional hooks
 * answer no, hold no detector and ignore shared objects, so a derived revisor overrides only what
 * it uses. Every vtr_Track operation instead ends in notImplemented, which throws.
 */
#include "vision/zendrik_legacy/vtr/Revisor.h"

#include "vision/zendrik_legacy/vtr/ClassRows.h"

// ---------------------------------------------------------------------------
// vtr_Revisor

ebs_Object& vtr_Revisor::operator=(const ebs_Object& objectA) {
  return ebs_assignAs<vtr_Revisor>(
      *this, objectA, vtr_revisorRow(),
      "ebs_Object& vtr_Revisor::operator=( const ebs_Object& objectA ) ");
}

// With no fields there is nothing to copy; the object is returned unchanged.
vtr_Revisor& vtr_Revisor::operator=(const vtr_Revisor&) { return *this; }

bool vtr_Revisor::operator==(const ebs_Object& objectA) const {
  return ebs_objectAs<vtr_Revisor>(objectA, vtr_revisorRow()) != nullptr;
}

const ebs_ClassId& vtr_Revisor::pid() const { return vtr_revisorRow(); }

// The base never asks for a detector, so the setter below stores nothing and detectorPtr() stays
// null.
bool vtr_Revisor::requiresExternalDetector() const { return false; }

vde_Detector* vtr_Revisor::detectorPtr() const { return nullptr; }

void vtr_Revisor::detectorPtr(vde_Detector*) {}

// The value is dropped, and false is the base's answer for every sensitivity.
bool vtr_Revisor::setSensitivity(float) { return false; }

void vtr_Revisor::registerShared(const ebs_Object&) {}

void vtr_Revisor::clearShared(const ebs_Object&) {}

// ---------------------------------------------------------------------------
// vtr_Track

ebs_Object& vtr_Track::operator=(const ebs_Object& objectA) {
  return ebs_assignAs<vtr_Track>(*this, objectA, vtr_trackRow(),
                                 "ebs_Object& vtr_Track::operator=( const ebs_Object& objectA ) ");
}

vtr_Track& vtr_Track::operator=(const vtr_Track&) { return *this; }

bool vtr_Track::operator==(const ebs_Object& objectA) const {
  return ebs_objectAs<vtr_Track>(objectA, vtr_trackRow()) != nullptr;
}

const ebs_ClassId& vtr_Track::pid() const { return vtr_trackRow(); }

void vtr_Track::notImplemented(const char* signatureA) const {
  // pid() is virtual, so the message names the object's actual class. A derived track that leaves
  // graph() unoverridden reports the graph() signature together with its own class name. The
  // function never returns, which lets the non-void stubs below end without a return statement.
  throw ert_Error("%s:\nfunction is not implemented in %s", signatureA, pid().name());
}

const egp_SpatialGraph& vtr_Track::graph() const {
  notImplemented("const egp_SpatialGraph& vtr_Track::graph() const");
}

float vtr_Track::confidence() const { notImplemented("float vtr_Track::confidence() const"); }

float vtr_Track::timestamp() const { notImplemented("float vtr_Track::timestamp() const"); }

int32 vtr_Track::trackId() const { notImplemented("int32 vtr_Track::trackId() const"); }

vde_TrackInfo vtr_Track::trackInfo() const {
  notImplemented("vde_TrackInfo vtr_Track::trackInfo() const");
}

void vtr_Track::quality(float) { notImplemented("void vtr_Track::quality( float qualityA )"); }

void vtr_Track::smoothness(float) {
  notImplemented("void vtr_Track::smoothness( float smoothnessA )");
}

void vtr_Track::timestamp(float) { notImplemented("void vtr_Track::timestamp( float timeA )"); }

void vtr_Track::init(vde_Detector*, const eim_Image&, const egp_SpatialGraph&, float, double,
                     int32) {
  notImplemented(
      "void vtr_Track::init( vde_Detector* detectorPtrA, const eim_Image& imageA, const "
      "egp_SpatialGraph& graphA, float confidenceA, double timeA, int32 idA )");
}

void vtr_Track::initDormant(vde_Detector*, const eim_Image&, const egp_SpatialGraph&, float, double,
                            int32) {
  notImplemented(
      "void vtr_Track::initDormant( vde_Detector* detectorPtrA, const eim_Image& imageA, const "
      "egp_SpatialGraph& graphA, float confidenceA, double timeA, int32 idA )");
}

float vtr_Track::process(const eim_Image&, double) {
  notImplemented("float vtr_Track::process( const eim_Image& imageA, double timeA )");
}

void vtr_Track::inject(const eim_Image&, const egp_SpatialGraph&, float, double) {
  notImplemented(
      "void vtr_Track::inject( const eim_Image& imageA, const egp_SpatialGraph& graphA, float "
      "confidenceA, double timeA )");
}

// Unlike the other operations, the shared-object hooks are quiet no-ops, so a holder can hand
// shared objects to any track.
void vtr_Track::registerShared(const ebs_Object&) {}

void vtr_Track::clearShared(const ebs_Object&) {}
