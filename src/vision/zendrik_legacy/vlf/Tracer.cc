/*
 * Gives the tracer interface its shared behaviour: a checked lookup of the tracer behind an object
 * reference, class-checked assignment and comparison, and defaults for the optional members. Each
 * refused query or setter goes through notAvailable, which names the calling signature and the
 * dynamic class from pid(), so a subclass that misses an override gets an error naming its own
 * class. specs() and refGraph() build an empty value and pass it to the virtual getter, so a
 * subclass overrides only the getter.
 */
#include "vision/zendrik_legacy/vlf/Tracer.h"

#include "vision/zendrik_legacy/ebs/ObjectRef.h"
#include "vision/zendrik_legacy/vlf/ClassRegistry.h"

namespace {

const ebs_ClassId& tracerRow() { return vlf_classIdArrG[33]; }

[[noreturn]] void notAvailable(const char* functionA, const vlf_Tracer& tracerA) {
  throw ert_Error("%s:\nFunction is not available in %s\n", functionA, tracerA.pid().name());
}

}  // namespace

vlf_Tracer& vlf_tracerOf(const ebs_ObjectRef& refA) {
  // The reference's own lookup comes first; the dynamic_cast then refuses any object it returns
  // that is not a vlf_Tracer in C++ terms, naming that object's class.
  const ebs_Object& object = refA.object(tracerRow());
  const vlf_Tracer* tracer = dynamic_cast<const vlf_Tracer*>(&object);
  if (tracer == nullptr) {
    throw ert_Error("vlf_Tracer& vlf_tracerOf( const ebs_ObjectRef& refA ):\n'%s' is no vlf_Tracer",
                    object.pid().name());
  }
  return const_cast<vlf_Tracer&>(*tracer);
}

vlf_Tracer* vlf_heldTracer(const ebs_ObjectRef& refA) {
  // Checked first because ptr() is dereferenced below.
  if (refA.empty()) return nullptr;
  return ebs_objectAs<vlf_Tracer>(*refA.ptr(), tracerRow());
}

ebs_Object& vlf_Tracer::operator=(const ebs_Object& objectA) {
  const vlf_Tracer* source = ebs_objectAs<vlf_Tracer>(objectA, tracerRow());
  if (source == nullptr) {
    ebs_refuseConversion("ebs_Object& vlf_Tracer::operator=( const ebs_Object& objectA ) ",
                         objectA.pid(), tracerRow());
  }
  // Dispatches to the virtual typed assignment, so the target's own override runs (a
  // vtn_SpotTracer copies its threshold this way).
  return operator=(*source);
}

bool vlf_Tracer::operator==(const ebs_Object& objectA) const {
  return objectA.pid().is(tracerRow());
}

const ebs_ClassId& vlf_Tracer::pid() const { return tracerRow(); }

vlf_Tracer& vlf_Tracer::operator=(const vlf_Tracer&) { return *this; }

void vlf_Tracer::getRefGraph(egp_SpatialGraph&) const {
  notAvailable("void vlf_Tracer::getRefGraph( egp_SpatialGraph& graphA ) const", *this);
}

void vlf_Tracer::getSpecs(vlf_Specs&) const {
  notAvailable("void vlf_Tracer::getSpecs( vlf_Specs& specsA ) const", *this);
}

// notAvailable never returns, so no value is needed here.
vlf_PatchSize vlf_Tracer::sampleSize() const {
  notAvailable("vlf_PatchSize vlf_Tracer::sampleSize() const", *this);
}

void vlf_Tracer::specs(const vlf_Specs&) {
  notAvailable("void vlf_Tracer::specs( const vlf_Specs& specsA )", *this);
}

void vlf_Tracer::refGraph(const egp_SpatialGraph&) {
  notAvailable("void vlf_Tracer::refGraph( const egp_SpatialGraph& graphA )", *this);
}

void vlf_Tracer::initTiling(const eim_ByteImage&, int32, int32, int32, int32, int32, int32) {}

void vlf_Tracer::registerShared(const ebs_Object&) {}

void vlf_Tracer::clearShared(const ebs_Object&) {}

vlf_Specs vlf_Tracer::specs() const {
  vlf_Specs result;
  getSpecs(result);
  return result;
}

egp_SpatialGraph vlf_Tracer::refGraph() const {
  egp_SpatialGraph result;
  getRefGraph(result);
  return result;
}
