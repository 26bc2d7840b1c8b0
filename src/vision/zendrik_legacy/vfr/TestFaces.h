// Faces for the creator tests: a patterned byte image and a reference graph
// whose eyes (ids 0 and 1) lie 100 apart around the centre (64, 64) of a
// 128 x 128 work image, so that a face drawn with that graph is its own
// normalisation.
#ifndef VISION_ZENDRIK_LEGACY_VFR_TEST_FACES_H_
#define VISION_ZENDRIK_LEGACY_VFR_TEST_FACES_H_

#include "vision/zendrik_legacy/egp/TestGraphs.h"
#include "vision/zendrik_legacy/eim/ByteImage.h"

// Pixel (x, y) = valueA(x, y).
template <class Value>
eim_ByteImage vfr_testImage(int32 widthA, int32 heightA, Value valueA) {
  eim_ByteImage image;
  image.size(widthA, heightA);
  for (int32 y = 0; y < heightA; ++y) {
    for (int32 x = 0; x < widthA; ++x) image.pixels()[x + y * widthA] = valueA(x, y);
  }
  return image;
}

// A smooth pattern with every row and column different.
inline eim_ByteImage vfr_testFace(int32 sizeA) {
  return vfr_testImage(sizeA, sizeA, [](int32 x, int32 y) {
    return static_cast<uint8>((x * 3 + y * y / 16 + (x * y) / 64) & 0xFF);
  });
}

// Eyes (14, 54) and (114, 54), mouth (64, 84): centre (64, 64).
inline egp_SpatialGraph vfr_testRefGraph() {
  return egp_testGraph({{0, 14, 54, 0}, {1, 114, 54, 0}, {2, 64, 84, 0}});
}

// nA nodes (ids 0 .. nA - 1): the eyes of vfr_testRefGraph, then nodes on
// a grid of step 9 from (28, 30); the whole graph moved so that the centre
// of its nodes is (64, 64). The eyes stay 100 apart.
inline egp_SpatialGraph vfr_testGridGraph(int32 nA) {
  egp_SpatialGraph graph = vfr_testRefGraph();
  graph.numberOfNodes(0);
  for (int32 i = 0; i < nA; ++i) {
    egp_SpatialNode& node = graph.addNode();
    node.id(i);
    if (i < 2) {
      node.position(ets_Float3DVec(i == 0 ? 14.0f : 114.0f, 54.0f, 0.0f));
    } else {
      node.position(ets_Float3DVec(28.0f + 9.0f * ((i - 2) % 8), 30.0f + 9.0f * ((i - 2) / 8), 0.0f));
    }
  }
  const ets_Float3DVec c = graph.center(ebs_BitField(0xFFFFFFFFu));
  graph.move(ets_Float3DVec(64.0f - c.xE, 64.0f - c.yE, 0.0f), ebs_BitField(0xFFFFFFFFu));
  return graph;
}

#endif  // VISION_ZENDRIK_LEGACY_VFR_TEST_FACES_H_
