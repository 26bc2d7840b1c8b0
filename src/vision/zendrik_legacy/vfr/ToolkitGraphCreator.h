// vfr_ToolkitGraphCreator (class id 0x40100B): the face-engine module that
// turns the carrier's main landmark graph into what the toolkit reads back:
// its x-y bounding box in epi_TOOLKIT_BOUNDING_BOX and an output graph in
// epi_TOOLKIT_GRAPH. With "out graph ref" the output is that reference graph
// warped onto the detected one (vfr_placeSdkGraph); otherwise it holds the
// detected nodes of "id arr" in that order (a node is selected by its id and
// when its group bits hold every bit of "group bf mask"), then the other
// nodes in their order, "max nodes" at most. A requested id without a
// selectable node raises "id '%i' not found in graph"; fewer nodes than
// requested ids raise "extracted %i of %i requested nodes" after the output
// is written. The carrier's ready bit is not changed.
//
// Record after the module base: "vfr_ToolkitGraphCreator version = 1.02",
// then "id arr = ", "group bf mask = " (hexadecimal), "max nodes = ", "out
// graph ref = "; binary the array, uint32, int32 and the reference. Version
// 1.00 ends after the mask, 1.01 after "max nodes".
#ifndef VISION_ZENDRIK_LEGACY_VFR_TOOLKIT_GRAPH_CREATOR_H_
#define VISION_ZENDRIK_LEGACY_VFR_TOOLKIT_GRAPH_CREATOR_H_

#include "vision/zendrik_legacy/ebs/BitField.h"
#include "vision/zendrik_legacy/ebs/IntArr.h"
#include "vision/zendrik_legacy/ebs/ObjectRef.h"
#include "vision/zendrik_legacy/epi/Module.h"

class vfr_ToolkitGraphCreator : public epi_Module {
 public:
  vfr_ToolkitGraphCreator() : maxNodesE(3) {}
  vfr_ToolkitGraphCreator(const vfr_ToolkitGraphCreator& moduleA);
  explicit vfr_ToolkitGraphCreator(const ebs_Object& objectA);
  ~vfr_ToolkitGraphCreator() override {}

  ebs_Object& operator=(const ebs_Object& objectA) override;
  epi_Module& operator=(const epi_Module& moduleA) override;
  virtual vfr_ToolkitGraphCreator& operator=(const vfr_ToolkitGraphCreator& moduleA);
  // The same class.
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void collectivate() override {}
  void free() override { epi_Module::free(); }

  void inProcess() const override;

  ebs_IntArr idArrE;
  ebs_BitField groupBfMaskE;
  int32 maxNodesE;
  ebs_ObjectRef outGraphRefE;
};

#endif  // VISION_ZENDRIK_LEGACY_VFR_TOOLKIT_GRAPH_CREATOR_H_
