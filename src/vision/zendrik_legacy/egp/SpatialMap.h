// egp_SpatialMap (class id 0x7012, not creatable): the interface of maps
// that compute a spatial graph from a graph, such as the shape constraints
// that module files hold. It has no data; its record is the class header.
// Every spatial map equals any other.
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

#endif  // VISION_ZENDRIK_LEGACY_EGP_SPATIAL_MAP_H_
