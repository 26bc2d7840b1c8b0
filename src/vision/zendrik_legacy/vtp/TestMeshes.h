// Meshes and images typed by hand for the module's tests.
#ifndef VISION_ZENDRIK_LEGACY_VTP_TEST_MESHES_H_
#define VISION_ZENDRIK_LEGACY_VTP_TEST_MESHES_H_

#include <vector>

#include "vision/zendrik_legacy/eim/ByteImage.h"
#include "vision/zendrik_legacy/vtp/Mesh.h"

struct vtp_TestNode {
  float x, y, z;
  int32 id;
};

// A mesh of the nodes (partners -1) and triangles.
inline vtp_Mesh vtp_testMesh(const std::vector<vtp_TestNode>& nodesA,
                             const std::vector<ets_Int3DVec>& trianglesA) {
  ets_Float3DVecArr positions;
  ebs_IntArr ids, partners;
  positions.size(static_cast<int32>(nodesA.size()), false);
  for (size_t i = 0; i < nodesA.size(); ++i) {
    positions[static_cast<int32>(i)] = ets_Float3DVec(nodesA[i].x, nodesA[i].y, nodesA[i].z);
    ids.add(nodesA[i].id);
    partners.add(-1);
  }
  ets_Int3DVecArr triangles;
  triangles.size(static_cast<int32>(trianglesA.size()), false);
  for (size_t t = 0; t < trianglesA.size(); ++t) triangles[static_cast<int32>(t)] = trianglesA[t];
  vtp_Mesh mesh;
  mesh.init(positions, ids, partners, triangles);
  return mesh;
}

// A grey image whose pixel (x, y) is valueA(x, y).
template <class Value>
eim_ByteImage vtp_testImage(int32 widthA, int32 heightA, Value valueA) {
  eim_ByteImage image(widthA, heightA, false);
  for (int32 y = 0; y < heightA; ++y) {
    for (int32 x = 0; x < widthA; ++x) {
      image.arrPtr()[y * widthA + x] = static_cast<uint8>(valueA(x, y));
    }
  }
  return image;
}

#endif  // VISION_ZENDRIK_LEGACY_VTP_TEST_MESHES_H_
