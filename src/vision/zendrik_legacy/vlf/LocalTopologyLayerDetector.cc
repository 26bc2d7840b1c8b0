/*
 * Refines a face graph by running a chain of topology layers over one 3D face topology. process
 * copies the input graph, and each layer in turn adds its evidence to one shared detection, refits
 * that work graph and leaves it for the next. After the last layer, the principal matrix is
 * rescaled before the graph is returned. read and each assignment rebuild the layers' working
 * features through initFeatures, so the id assoc must be set before any layers are used.
 * checkLayers guards every path that builds those features.
 */
#include "vision/zendrik_legacy/vlf/LocalTopologyLayerDetector.h"

#include <cmath>

#include "vision/zendrik_legacy/ebs/BlockRecord.h"
#include "vision/zendrik_legacy/ebs/ClassRegistry.h"
#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/IntAssoc.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/vde/ClassRows.h"
#include "vision/zendrik_legacy/vlf/ClassRegistry.h"
#include "vision/zendrik_legacy/vlf/LocalTopologyLayer.h"
#include "vision/zendrik_legacy/vtp/ClassRows.h"
#include "vision/zendrik_legacy/vtp/Detection.h"
#include "vision/zendrik_legacy/vtp/Topology.h"

namespace {

const ebs_ClassId& layerDetectorRow() { return vlf_classIdArrG[0x01D]; }
const ebs_ClassId& layerRow() { return vlf_classIdArrG[0x01C]; }

constexpr int32 kLayerDetectorVersion = 100;

// Raises ert_Error naming functionA unless every element is a layer.
void checkLayers(const ebs_ObjectArr& layersA, const char* functionA) {
  for (int32 i = 0; i < layersA.size(); ++i) {
    // An empty reference is refused like a wrong class and is reported as 'NULL'; pid().is lets
    // classes derived from the layer pass.
    if (layersA[i].empty() || !layersA[i].ptr()->pid().is(layerRow())) {
      throw ert_Error("%s:\nlayer %i is a '%s', not a vlf_LocalTopologyLayer", functionA, i,
                      layersA[i].empty() ? "NULL" : layersA[i].ptr()->pid().name());
    }
  }
}

}  // namespace

vlf_LocalTopologyLayerDetector::vlf_LocalTopologyLayerDetector(
    const vlf_LocalTopologyLayerDetector& detectorA)
    : vlf_LocalTopologyLayerDetector() {
  *this = detectorA;
}

vlf_LocalTopologyLayerDetector::vlf_LocalTopologyLayerDetector(const ebs_Object& objectA)
    : vlf_LocalTopologyLayerDetector() {
  *this = objectA;
}

ebs_Object& vlf_LocalTopologyLayerDetector::operator=(const ebs_Object& objectA) {
  // ebs_assignAs refuses objects whose class is not this class row or derived from it; the
  // function name goes into its error message.
  return ebs_assignAs<vlf_LocalTopologyLayerDetector>(
      *this, objectA, layerDetectorRow(),
      "ebs_Object& vlf_LocalTopologyLayerDetector::operator=( const ebs_Object& objectA ) ");
}

vde_LocalDetector& vlf_LocalTopologyLayerDetector::operator=(const vde_LocalDetector& detectorA) {
  // Goes through the ebs_Object overload so that a vde_LocalDetector of another class meets the
  // same class check.
  operator=(static_cast<const ebs_Object&>(detectorA));
  return *this;
}

vlf_LocalTopologyLayerDetector& vlf_LocalTopologyLayerDetector::operator=(
    const vlf_LocalTopologyLayerDetector& detectorA) {
  // Without this guard, self-assignment would rebuild every layer's working features for nothing.
  if (this == &detectorA) return *this;
  topologyE = detectorA.topologyE;
  idAssocE = detectorA.idAssocE;
  mirrorPanE = detectorA.mirrorPanE;
  layerArrE = detectorA.layerArrE;
  // The layer array is copied, so the working features are rebuilt from this detector's own id
  // assoc and mirror pan.
  initFeatures();
  return *this;
}

bool vlf_LocalTopologyLayerDetector::operator==(const ebs_Object& objectA) const {
  return objectA.pid().is(vde_localDetectorRow());
}

const ebs_ClassId& vlf_LocalTopologyLayerDetector::pid() const { return layerDetectorRow(); }

esm_OutStream& vlf_LocalTopologyLayerDetector::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  ebs_version(outA, pid(), kLayerDetectorVersion, true);
  ebs_beginBlock(outA);
  ebs_writeField(outA, "topology =         ", topologyE);
  ebs_writeField(outA, "id assoc =         ", idAssocE);
  ebs_writeField(outA, "mirror pan =       ", mirrorPanE);
  ebs_writeField(outA, "layer arr =        ", layerArrE);
  ebs_endBlock(outA);
  return outA;
}

esm_InStream& vlf_LocalTopologyLayerDetector::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  ebs_version(inA, pid(), kLayerDetectorVersion, true);
  // The locals start from the current values, so a key missing from a text record keeps its
  // present value; the binary form reads all four in the fixed order written above.
  ebs_ObjectRef topology = topologyE;
  ebs_ObjectRef idAssoc = idAssocE;
  bool mirrorPan = mirrorPanE;
  ebs_ObjectArr layers = layerArrE;
  if (inA.ascii()) {
    ebs_readBlock(inA, [&] {
      ebs_readBlockField(inA, "topology", topology);
      ebs_readBlockField(inA, "id assoc", idAssoc);
      ebs_readBlockField(inA, "mirror pan", mirrorPan);
      ebs_readBlockField(inA, "layer arr", layers);
    });
  } else {
    topology.read(inA);
    idAssoc.read(inA);
    inA.read(mirrorPan);
    layers.read(inA);
  }
  // The layers are checked before anything is built, so a record with a non-layer element throws
  // and leaves this detector unchanged.
  checkLayers(layers, "esm_InStream& vlf_LocalTopologyLayerDetector::read( esm_InStream& inA )");
  // Building into a temporary first means a failure in initFeatures, such as a missing id assoc,
  // also leaves this detector as it was; the final assignment then builds the features again.
  vlf_LocalTopologyLayerDetector in;
  in.topologyE = topology;
  in.idAssocE = idAssoc;
  in.mirrorPanE = mirrorPan;
  in.layerArrE = layers;
  in.initFeatures();
  *this = in;
  return inA;
}

void vlf_LocalTopologyLayerDetector::initFeatures() {
  checkLayers(layerArrE, "void vlf_LocalTopologyLayerDetector::initFeatures()");
  // With no layers there is nothing to build, so a detector with no id assoc can still run;
  // process then only normalises the pose.
  if (layerArrE.size() == 0) return;
  const ebs_IntAssoc* assoc =
      idAssocE.empty() ? nullptr : ebs_objectAs<ebs_IntAssoc>(*idAssocE.ptr(), ebs_IntAssoc().pid());
  if (assoc == nullptr) {
    throw ert_Error("%s:\nthe id assoc is missing or not an ebs_IntAssoc",
                    "void vlf_LocalTopologyLayerDetector::initFeatures()");
  }
  for (int32 i = 0; i < layerArrE.size(); ++i) {
    // The reference cast relies on checkLayers above, which has just confirmed the class row of
    // every element.
    dynamic_cast<vlf_LocalTopologyLayer&>(*layerArrE[i].ptr()).initFeatures(mirrorPanE, *assoc);
  }
}

float vlf_LocalTopologyLayerDetector::process(const eim_Image& imageA,
                                              const egp_SpatialGraph& inGraphA,
                                              egp_SpatialGraph& outGraphA) const {
  const vtp_Topology* topology =
      topologyE.empty() ? nullptr : ebs_objectAs<vtp_Topology>(*topologyE.ptr(), vtp_topologyRow());
  if (topology == nullptr) {
    throw ert_Error("%s:\nmissing or incorrect topologyE",
                    "float vlf_LocalTopologyLayerDetector::process( const eim_ByteImage& imageA, "
                    "const egp_SpatialGraph& inGraphA, egp_SpatialGraph& outGraphA ) const");
  }
  // One detection over all node ids of the topology is shared by every layer, so later layers add
  // to what earlier ones found unless their reset or replace settings drop it.
  vtp_Detection detection(topology->idArr());
  // process works on a copy, so outGraphA may be the same object as inGraphA.
  egp_SpatialGraph graph(inGraphA);
  float total = 0.0f;
  const eim_ByteImage* gray = dynamic_cast<const eim_ByteImage*>(&imageA);
  for (int32 i = 0; i < layerArrE.size(); ++i) {
    const vlf_LocalTopologyLayer& layer =
        dynamic_cast<const vlf_LocalTopologyLayer&>(*layerArrE[i].ptr());
    if (gray != nullptr && imageA.pid().is(gray->pid())) {
      total += layer.process(*gray, *topology, graph, detection);
    } else {
      // A non-gray image is converted again for each layer.
      total += layer.process(eim_ByteImage(imageA), *topology, graph, detection);
    }
  }
  ets_Float3DMat pose = graph.principalMat();
  const float length =
      std::sqrt(pose.a11E * pose.a11E + pose.a12E * pose.a12E + pose.a13E * pose.a13E);
  outGraphA = graph;
  // A zero first row would divide by zero, so the matrix is then left as the last layer set it.
  if (length > 0.0f) {
    pose *= 1.0f / length;
    outGraphA.principalMat(pose);
  }
  return total;
}
