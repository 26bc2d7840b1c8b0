// egp_SpatialMap (class id 0x7012, not creatable): the interface of maps
// that compute a spatial graph from a graph, such as the shape constraints
// that module files hold. It has no data; its record is the class header.
// Every spatial map equals any other.
//
// egp_VectorMap2DCreator (class id 0x7013, not creatable): the interface of
// objects that create a 2D point map (an ets_VectorMap2D) from a source
// graph's frame to a destination graph's, and keep the map created last.
// Its record is the class header; copies copy nothing.
#ifndef VISION_ZENDRIK_LEGACY_EGP_SPATIAL_MAP_H_
#define VISION_ZENDRIK_LEGACY_EGP_SPATIAL_MAP_H_

#include "vision/zendrik_legacy/ebs/Object.h"
#include "vision/zendrik_legacy/egp/SpatialGraph.h"

class egp_SpatialMap : public ebs_Object {
 public:
  egp_SpatialMap() {}
  egp_SpatialMap(const egp_SpatialMap& mapA) : ert_RefCounter(), ebs_Object(mapA) {}
  ~egp_SpatialMap() override {}

  // Accepts egp_SpatialMap and its derived classes and runs the typed
  // assignment of the target's class.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  // True for any egp_SpatialMap.
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;

  // Copies nothing.
  virtual egp_SpatialMap& operator=(const egp_SpatialMap& mapA);
  // The output graph computed from the input graph; the interface raises
  // ert_Error.
  virtual void map(const egp_SpatialGraph& inGraphA, egp_SpatialGraph& outGraphA) const;
  // The previous form for a spatial graph; another graph class raises.
  virtual void map(const egp_Graph& inGraphA, egp_SpatialGraph& outGraphA) const;

  // A new graph filled by map().
  egp_SpatialGraph operator()(const egp_SpatialGraph& inGraphA) const;
};

class egp_VectorMap2DCreator : public ebs_Object {
 public:
  egp_VectorMap2DCreator() {}
  // The held map is not copied.
  egp_VectorMap2DCreator(const egp_VectorMap2DCreator& creatorA)
      : ert_RefCounter(), ebs_Object(creatorA) {}
  ~egp_VectorMap2DCreator() override {}

  // Accepts egp_VectorMap2DCreator and its derived classes and runs the
  // typed assignment of the target's class.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  const ebs_ClassId& pid() const override;

  // Copies nothing (the held map stays).
  virtual egp_VectorMap2DCreator& operator=(const egp_VectorMap2DCreator&) { return *this; }
  // A new map from srcA's frame to dstA's (invMapPtr: the inverse); the
  // interface raises ert_Error.
  virtual ebs_ObjectPtr mapPtr(const egp_SpatialGraph& srcA, const egp_SpatialGraph& dstA) const;
  virtual ebs_ObjectPtr invMapPtr(const egp_SpatialGraph& srcA,
                                  const egp_SpatialGraph& dstA) const;

  // The map mapPtr (invMapPtr) creates, held until the next call of either;
  // no map, or an object that is not an ets_VectorMap2D, raises ert_Error
  // (the object stays held).
  const ets_VectorMap2D& map(const egp_SpatialGraph& srcA, const egp_SpatialGraph& dstA) const;
  const ets_VectorMap2D& invMap(const egp_SpatialGraph& srcA, const egp_SpatialGraph& dstA) const;

 private:
  const ets_VectorMap2D& heldMap(const char* functionA) const;

  mutable ebs_ObjectPtr mapE;
};

#endif  // VISION_ZENDRIK_LEGACY_EGP_SPATIAL_MAP_H_
