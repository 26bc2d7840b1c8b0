// The graph correction converters: they correct the carrier's landmark
// graph and keep the acquisition record's region in step with it
// (converter conventions: CopyCnv.h).
//
// - epi_PosCorCnv (class 0xB013) removes the in-plane rotation (slant) of
//   the face: when the graph's slant is not zero and its centre, rounded to
//   whole pixels, lies inside the image, the image is rotated by the slant
//   about that centre and the graph turned back about it, so that the face
//   stands upright; otherwise image and graph are copied. The output record
//   gets the output graph's x-y box, polygon and principal matrix.
// - epi_SpcGrpCnv (class 0xB016) changes the graph's topology: the output
//   graph is the template (a spatial graph of the wanted topology) moved by
//   the x-y similarity that maps the reference graph (the input's topology,
//   in the template's coordinates) onto the input graph, with the input's
//   principal matrix. A record in the out image info slot, when the carrier
//   holds one, gets the output graph's box and polygon.
//
// Inputs are held for the whole run, so output slots may be the inputs'.
//
// Records after the module base block: slant correction version 2.00, the
// six slot ids ("in image id =", "in image info id =", "in spatial graph id
// =", "out image id =", "out image info id =", "out spatial graph id =");
// topology version 2.01, "in spatial graph id =", "out spatial graph id =",
// "out image info id =", "input reference graph =" and "output graph ="
// (object or file references; records of 2.00 name them without "=" in the
// older file-reference form).
#ifndef VISION_ZENDRIK_LEGACY_EPI_GRAPH_CNV_H_
#define VISION_ZENDRIK_LEGACY_EPI_GRAPH_CNV_H_

#include "vision/zendrik_legacy/ebs/ObjectRef.h"
#include "vision/zendrik_legacy/epi/DCRID.h"
#include "vision/zendrik_legacy/epi/Module.h"
#include "vision/zendrik_legacy/epi/ModulePtr.h"
#include "vision/zendrik_legacy/ets/Float3DMat.h"
#include "vision/zendrik_legacy/ets/Float3DVec.h"

class epi_PosCorCnv : public epi_Module {
 public:
  epi_PosCorCnv();
  epi_PosCorCnv(const epi_PosCorCnv& cnvA);
  explicit epi_PosCorCnv(const ebs_Object& objectA);
  ~epi_PosCorCnv() override {}

  // Accepts epi_PosCorCnv (or derived).
  ebs_Object& operator=(const ebs_Object& objectA) override;
  epi_Module& operator=(const epi_Module& moduleA) override;
  // The base fields and the six slot ids.
  epi_PosCorCnv& operator=(const epi_PosCorCnv& cnvA);
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override { epi_Module::free(); }
  epi_DataFlowType dataFlowType() const override { return epi_DATA_PROCESS; }

  // The slant correction described above; the three input slots must
  // exist. The output slots are filled before the image is rotated.
  void inProcess() const override;

  // The centre and the rotation of the last carrier.
  const ets_Float3DVec& lastCenter() const { return lastCenterE; }
  const ets_Float3DMat& lastRotation() const { return lastRotationE; }

  epi_DCRID inImageIdE;
  epi_DCRID inImageInfoIdE;
  epi_DCRID inSpatialGraphIdE;
  epi_DCRID outImageIdE;
  epi_DCRID outImageInfoIdE;
  epi_DCRID outSpatialGraphIdE;

 private:
  mutable ets_Float3DVec lastCenterE;
  mutable ets_Float3DMat lastRotationE;
};

class epi_SpcGrpCnv : public epi_Module {
 public:
  epi_SpcGrpCnv();
  epi_SpcGrpCnv(const epi_SpcGrpCnv& cnvA);
  explicit epi_SpcGrpCnv(const ebs_Object& objectA);
  ~epi_SpcGrpCnv() override {}

  // Accepts epi_SpcGrpCnv (or derived).
  ebs_Object& operator=(const ebs_Object& objectA) override;
  epi_Module& operator=(const epi_Module& moduleA) override;
  // The base fields and all five fields.
  epi_SpcGrpCnv& operator=(const epi_SpcGrpCnv& cnvA);
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  // Loads both graphs that are only named and makes them part of the module.
  void collectivate() override;
  void free() override { epi_Module::free(); }
  epi_DataFlowType dataFlowType() const override { return epi_DATA_PROCESS; }

  // The topology change described above. Template and reference must be
  // accessible and exactly spatial graphs; the reference and the input
  // graph must share their topology (warpSimilarXY's error otherwise).
  void inProcess() const override;

  epi_DCRID inSpatialGraphIdE;
  epi_DCRID outSpatialGraphIdE;
  epi_DCRID outImageInfoIdE;
  ebs_ObjectFRef inputReferenceGraphE;
  ebs_ObjectFRef outputGraphE;
};

class epi_PosCorCnvPtr : public epi_TypedModulePtr<epi_PosCorCnv> {};
class epi_SpcGrpCnvPtr : public epi_TypedModulePtr<epi_SpcGrpCnv> {};

#endif  // VISION_ZENDRIK_LEGACY_EPI_GRAPH_CNV_H_
