// vlf_LocalTopologyLayerDetector (class id 0x42501D): a landmark refiner
// that runs its topology layers (LocalTopologyLayer.h) in turn over one 3D
// face topology. The layers share one detection and one work graph: each
// adds detections and refits the topology, the next starts from the graph
// and pose the previous one left. process returns the sum of the layers'
// results; the output's principal matrix is divided by the length of its
// first row.
//
// Reading and assignment end by building the layers' working features, so
// "id assoc" must hold a node registry (ebs_IntAssoc); every element of
// "layer arr" must be a vlf_LocalTopologyLayer (refused when read).
//
// Record version 1.00 (number only): text "{", "topology =", "id assoc =",
// "mirror pan =", "layer arr =" (keys padded to 19 characters, read in any
// order, each optional), "}"; binary the four values.
#ifndef VISION_ZENDRIK_LEGACY_VLF_LOCAL_TOPOLOGY_LAYER_DETECTOR_H_
#define VISION_ZENDRIK_LEGACY_VLF_LOCAL_TOPOLOGY_LAYER_DETECTOR_H_

#include "vision/zendrik_legacy/ebs/ObjectArr.h"
#include "vision/zendrik_legacy/ebs/ObjectRef.h"
#include "vision/zendrik_legacy/vde/Interfaces.h"

class vlf_LocalTopologyLayerDetector : public vde_LocalDetector {
 public:
  vlf_LocalTopologyLayerDetector() : mirrorPanE(true) {}
  vlf_LocalTopologyLayerDetector(const vlf_LocalTopologyLayerDetector& detectorA);
  explicit vlf_LocalTopologyLayerDetector(const ebs_Object& objectA);
  ~vlf_LocalTopologyLayerDetector() override {}

  // Accepts vlf_LocalTopologyLayerDetector and its derived classes.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  vde_LocalDetector& operator=(const vde_LocalDetector& detectorA) override;
  // The four fields, then initFeatures().
  virtual vlf_LocalTopologyLayerDetector& operator=(
      const vlf_LocalTopologyLayerDetector& detectorA);
  // True for any vde_LocalDetector.
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  // The layers' working features from "mirror pan" and "id assoc" (which
  // must hold an ebs_IntAssoc; an empty layer array needs none).
  void initFeatures();
  using vde_LocalDetector::process;
  // Refines inGraphA into outGraphA (may be one graph); a colour or float
  // image is converted to gray for every layer.
  float process(const eim_Image& imageA, const egp_SpatialGraph& inGraphA,
                egp_SpatialGraph& outGraphA) const override;

  ebs_ObjectRef topologyE;
  ebs_ObjectRef idAssocE;
  bool mirrorPanE;
  ebs_ObjectArr layerArrE;
};

#endif  // VISION_ZENDRIK_LEGACY_VLF_LOCAL_TOPOLOGY_LAYER_DETECTOR_H_
