// Spatial graphs for tests, written node by node.
#ifndef VISION_ZENDRIK_LEGACY_EGP_TEST_GRAPHS_H_
#define VISION_ZENDRIK_LEGACY_EGP_TEST_GRAPHS_H_

#include <array>
#include <cstddef>
#include <initializer_list>

#include "vision/zendrik_legacy/ebs/ObjectRef.h"
#include "vision/zendrik_legacy/egp/SpatialGraph.h"

// A graph of the nodes (id, x, y, z), in this order.
inline egp_SpatialGraph egp_testGraph(std::initializer_list<std::array<float, 4>> nodesA) {
  egp_SpatialGraph graph;
  for (const auto& values : nodesA) {
    egp_SpatialNode& node = graph.addNode();
    node.id(static_cast<int32>(values[0]));
    node.position(ets_Float3DVec(values[1], values[2], values[3]));
  }
  return graph;
}

// The spatial graph a reference holds, to change it in place.
inline egp_SpatialGraph& egp_testGraphIn(const ebs_ObjectRef& refA) {
  return dynamic_cast<egp_SpatialGraph&>(*refA.ptr());
}

// FNV-1a over the bytes of the floats: a fingerprint of results that must
// stay the same to the bit.
inline uint64 egp_testHash(std::initializer_list<float> valuesA,
                           uint64 hashA = 14695981039346656037ull) {
  for (float value : valuesA) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(&value);
    for (size_t i = 0; i < sizeof(value); ++i) hashA = (hashA ^ bytes[i]) * 1099511628211ull;
  }
  return hashA;
}

#endif  // VISION_ZENDRIK_LEGACY_EGP_TEST_GRAPHS_H_
