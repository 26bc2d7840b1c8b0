#include "vision/zendrik_legacy/egp/SpatialMap.h"

#include "vision/zendrik_legacy/egp/ClassRegistry.h"

namespace {

const ebs_ClassId& mapRow() { return egp_classIdArrG[0x12]; }

}  // namespace

ebs_Object& egp_SpatialMap::operator=(const ebs_Object& objectA) {
  const egp_SpatialMap* source = ebs_objectAs<egp_SpatialMap>(objectA, mapRow());
  if (source == nullptr) {
    ebs_refuseConversion("ebs_Object& egp_SpatialMap::operator=( const ebs_Object& objectA ) ",
                         objectA.pid(), pid());
  }
  return operator=(*source);
}

bool egp_SpatialMap::operator==(const ebs_Object& objectA) const {
  return objectA.pid().is(mapRow());
}

const ebs_ClassId& egp_SpatialMap::pid() const { return mapRow(); }

egp_SpatialMap& egp_SpatialMap::operator=(const egp_SpatialMap&) { return *this; }

void egp_SpatialMap::map(const egp_SpatialGraph&, egp_SpatialGraph&) const {
  throw ert_Error("%s:\nFunction is not implemented in %s",
                  "void egp_SpatialMap::map( const egp_SpatialGraph& inGraphA, "
                  "egp_SpatialGraph& outGraphA ) const",
                  pid().name());
}

void egp_SpatialMap::map(const egp_Graph& inGraphA, egp_SpatialGraph& outGraphA) const {
  const egp_SpatialGraph* spatial =
      ebs_objectAs<egp_SpatialGraph>(inGraphA, egp_classIdArrG[0x0E]);
  if (spatial == nullptr) {
    throw ert_Error("%s:\nMapping %s -> %s not implemented in %s",
                    "void egp_SpatialMap::map( const egp_Graph& inGraphA, egp_SpatialGraph& "
                    "outGraphA ) const",
                    inGraphA.pid().name(), outGraphA.pid().name(), pid().name());
  }
  map(*spatial, outGraphA);
}

egp_SpatialGraph egp_SpatialMap::operator()(const egp_SpatialGraph& inGraphA) const {
  egp_SpatialGraph out;
  map(inGraphA, out);
  return out;
}
