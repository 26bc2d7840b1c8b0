// epi_MotionCor (class 0xB011): the module that gives the nodes of the
// carrier's landmark graph momentum from frame to frame around another
// module, its process module, which refines the graph.
//
// Per frame (inProcess): the carrier must hold the image record and a
// spatial graph (out graph id must be the in graph id); from the third frame
// on every node the select group mask picks moves by its stored momentum
// (scaled by the ratio of the last two frame intervals when time stamps are
// used and strictly increase); the process module runs on the carrier; each
// node's momentum becomes factor x its displacement from its position before
// the prediction. With estimate collective motion the momenta are replaced
// by one fitted motion, a translation plus a linear field in x and y (kept
// per node when the nodes do not span a plane: fewer than three, or all on
// one line). A momentum that is not finite counts as none. The out image
// info record then gets the graph's box and polygon (epi_UNUSED: none).
//
// Record after the module base block: version 2.03; "in image info id =",
// "out image info id =", "in graph id =", "out graph id =", "select group
// mask =", "factor =", "use time stamps =", "estimate collective motion =",
// "process module =" (object or file reference); then the closing comment.
// Records of 2.02 and older carry a motion correction mode after the mask,
// which is read and dropped; those before 2.01 lack the collective flag and
// name the process module in the older file-reference form.
//
// epi_MotionCorState (class 0xB021) is the state between frames: the frame
// count (up to 3), the times of the last three frames, the graph as it came
// in and the momentum per node. Record: version header 1.00, "seq count =",
// "time =", "time Q =", "time R =", "in spatial graph =", "momentum arr =".
#ifndef VISION_ZENDRIK_LEGACY_EPI_MOTION_COR_H_
#define VISION_ZENDRIK_LEGACY_EPI_MOTION_COR_H_

#include "vision/zendrik_legacy/ebs/BitField.h"
#include "vision/zendrik_legacy/ebs/ObjectRef.h"
#include "vision/zendrik_legacy/egp/SpatialGraph.h"
#include "vision/zendrik_legacy/epi/DCRID.h"
#include "vision/zendrik_legacy/epi/Module.h"
#include "vision/zendrik_legacy/epi/ModulePtr.h"
#include "vision/zendrik_legacy/ets/Float3DArr.h"

class epi_MotionCorState : public ebs_Object {
 public:
  epi_MotionCorState();
  epi_MotionCorState(const epi_MotionCorState& stateA);
  ~epi_MotionCorState() override {}

  // Accepts epi_MotionCorState (or derived).
  ebs_Object& operator=(const ebs_Object& objectA) override;
  // True for any epi_MotionCorState.
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  // The previous positions are rebuilt from the graph read.
  esm_InStream& read(esm_InStream& inA) override;
  void collectivate() override {}
  // Releases the graph and the arrays.
  void free() override;
  // Every field, both arrays included.
  virtual epi_MotionCorState& operator=(const epi_MotionCorState& stateA);

  // Counters and times back to 0: the next frame is the first.
  void reset();

  int32 seqCountE;
  double timeE;
  double timeQE;
  double timeRE;
  egp_SpatialGraph inSpatialGraphE;
  ets_Float3DVecArr momentumArrE;
  ets_Float3DVecArr previousPositionsE;
};

class epi_MotionCor : public epi_Module {
 public:
  epi_MotionCor();
  // The settings (not the state).
  epi_MotionCor(const epi_MotionCor& corA);
  ~epi_MotionCor() override {}

  // Accepts epi_MotionCor (or derived).
  ebs_Object& operator=(const ebs_Object& objectA) override;
  epi_Module& operator=(const epi_Module& moduleA) override;
  // The base fields and the settings, the process module shared; not the
  // state.
  epi_MotionCor& operator=(const epi_MotionCor& corA);
  // The settings equal (factor within 1e-4 relative); base fields and state
  // are not compared.
  bool operator==(const epi_MotionCor& corA) const;
  using ebs_Object::operator==;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void collectivate() override;
  // Releases the process module and the state's data, then resets.
  void free() override;
  epi_DataFlowType dataFlowType() const override { return epi_DATA_PROCESS; }
  // The frame step described above. The process module must be held or its
  // file readable, must hold an object, and that object must be a module.
  void inProcess() const override;
  // The next frame is the first.
  void reset() const override { stateE.reset(); }

  const epi_MotionCorState& state() const { return stateE; }

  epi_DCRID inImageInfoIdE;
  epi_DCRID outImageInfoIdE;
  epi_DCRID inGraphIdE;
  epi_DCRID outGraphIdE;
  ebs_BitField selectGroupMaskE;
  float factorE;
  bool useTimeStampsE;
  bool estimateCollectiveMotionE;
  ebs_ObjectFRef processModuleE;

 private:
  void checkDCR() const;
  void applyMomenta() const;
  void updateMomenta() const;
  void estCollectiveMomentum() const;
  void finishDCR() const;

  mutable epi_MotionCorState stateE;
};

class epi_MotionCorPtr : public epi_TypedModulePtr<epi_MotionCor> {};

#endif  // VISION_ZENDRIK_LEGACY_EPI_MOTION_COR_H_
