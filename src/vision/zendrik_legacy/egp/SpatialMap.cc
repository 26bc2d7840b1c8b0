/*
 * Implements the ebs_Object plumbing and default behaviour of two interfaces, egp_SpatialMap and
 * egp_VectorMap2DCreator. Generic assignment checks the source against the class registry row with
 * ebs_objectAs, then dispatches to the virtual typed assignment. The interface's map throws until
 * a derived class overrides it, and operator() routes a new graph through that virtual map. For
 * the creator, map and invMap store what the virtual mapPtr or invMapPtr returns in the mutable
 * mapE. heldMap then checks that object and hands back a reference into it, which stays valid
 * until the next map or invMap call replaces mapE.
 */
#include "vision/zendrik_legacy/egp/SpatialMap.h"

#include "vision/zendrik_legacy/egp/ClassRegistry.h"
#include "vision/zendrik_legacy/ets/ClassRegistry.h"

namespace {

// Registry rows that pid(), the conversion checks and heldMap compare against.
const ebs_ClassId& mapRow() { return egp_classIdArrG[0x12]; }
const ebs_ClassId& creatorRow() { return egp_classIdArrG[0x13]; }
const ebs_ClassId& vectorMap2DRow() { return ets_classIdArrG[0x21]; }

}  // namespace

ebs_Object& egp_SpatialMap::operator=(const ebs_Object& objectA) {
  // A null result means objectA is not a spatial map, and that case goes to ebs_refuseConversion
  // instead of the typed assignment.
  const egp_SpatialMap* source = ebs_objectAs<egp_SpatialMap>(objectA, mapRow());
  if (source == nullptr) {
    ebs_refuseConversion("ebs_Object& egp_SpatialMap::operator=( const ebs_Object& objectA ) ",
                         objectA.pid(), pid());
  }
  // Calls the virtual typed operator=, so a derived class that overrides it copies its own data.
  return operator=(*source);
}

bool egp_SpatialMap::operator==(const ebs_Object& objectA) const {
  // Only the class of objectA is tested, because the interface holds no data; any two spatial maps
  // compare equal.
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
  // Only a spatial graph can be mapped here; any other egp_Graph class ends in the error below,
  // which names both graph classes.
  const egp_SpatialGraph* spatial =
      ebs_objectAs<egp_SpatialGraph>(inGraphA, egp_classIdArrG[0x0E]);
  if (spatial == nullptr) {
    throw ert_Error("%s:\nMapping %s -> %s not implemented in %s",
                    "void egp_SpatialMap::map( const egp_Graph& inGraphA, egp_SpatialGraph& "
                    "outGraphA ) const",
                    inGraphA.pid().name(), outGraphA.pid().name(), pid().name());
  }
  // Forwards to the virtual spatial-graph overload, so a derived class that overrides only that
  // overload also serves this one.
  map(*spatial, outGraphA);
}

egp_SpatialGraph egp_SpatialMap::operator()(const egp_SpatialGraph& inGraphA) const {
  // Starts from a default graph, so the result holds only what the map writes into it.
  egp_SpatialGraph out;
  map(inGraphA, out);
  return out;
}

// ---------------------------------------------------------------------------
// egp_VectorMap2DCreator

ebs_Object& egp_VectorMap2DCreator::operator=(const ebs_Object& objectA) {
  const egp_VectorMap2DCreator* source =
      ebs_objectAs<egp_VectorMap2DCreator>(objectA, creatorRow());
  if (source == nullptr) {
    ebs_refuseConversion(
        "ebs_Object& egp_VectorMap2DCreator::operator=( const ebs_Object& objectA ) ",
        objectA.pid(), pid());
  }
  return operator=(*source);
}

const ebs_ClassId& egp_VectorMap2DCreator::pid() const { return creatorRow(); }

ebs_ObjectPtr egp_VectorMap2DCreator::mapPtr(const egp_SpatialGraph&,
                                             const egp_SpatialGraph&) const {
  throw ert_Error("%s:\nfunction is not implemented in %s\n",
                  "ebs_ObjectPtr egp_VectorMap2DCreator::mapPtr( const egp_SpatialGraph& srcA, "
                  "const egp_SpatialGraph& dstA ) const",
                  pid().name());
}

ebs_ObjectPtr egp_VectorMap2DCreator::invMapPtr(const egp_SpatialGraph&,
                                                const egp_SpatialGraph&) const {
  throw ert_Error("%s:\nfunction is not implemented in %s\n",
                  "ebs_ObjectPtr egp_VectorMap2DCreator::invMapPtr( const egp_SpatialGraph& "
                  "srcA, const egp_SpatialGraph& dstA ) const",
                  pid().name());
}

const ets_VectorMap2D& egp_VectorMap2DCreator::map(const egp_SpatialGraph& srcA,
                                                   const egp_SpatialGraph& dstA) const {
  // Storing the result in mapE keeps the created object alive after this const call returns, and
  // the previously held map is replaced.
  mapE = mapPtr(srcA, dstA);
  return heldMap(
      "const ets_VectorMap2D& egp_VectorMap2DCreator::map( const egp_SpatialGraph& srcA, const "
      "egp_SpatialGraph& dstA ) const");
}

const ets_VectorMap2D& egp_VectorMap2DCreator::invMap(const egp_SpatialGraph& srcA,
                                                      const egp_SpatialGraph& dstA) const {
  mapE = invMapPtr(srcA, dstA);
  return heldMap(
      "const ets_VectorMap2D& egp_VectorMap2DCreator::invMap( const egp_SpatialGraph& srcA, "
      "const egp_SpatialGraph& dstA ) const");
}

// Shared check for map and invMap; functionA names the caller in the error text.
const ets_VectorMap2D& egp_VectorMap2DCreator::heldMap(const char* functionA) const {
  // A creator whose mapPtr returns a null pointer is reported here, and mapE stays null.
  if (mapE.null()) throw ert_Error("%s:\n%s created no map\n", functionA, pid().name());
  // The held object must be an ets_VectorMap2D; otherwise the error names the class that was
  // actually created.
  const ets_VectorMap2D* map = ebs_objectAs<ets_VectorMap2D>(*mapE, vectorMap2DRow());
  if (map == nullptr) {
    throw ert_Error("%s:\n%s created invalid map (%s)\n", functionA, pid().name(),
                    mapE->pid().name());
  }
  // The reference points into the object mapE holds, so it must not be kept past the next map or
  // invMap call.
  return *map;
}
