// epi_AltCnv (class 0xB01D): the converter that aligns carrier objects to a
// reference, for example the face graph to a normalised graph with the face
// image warped along (converter conventions: CopyCnv.h).
//
// It fits a transform of the alt type that maps the object in the source
// slot (an acquisition record's box, an image's frame, a point cluster or a
// spatial graph) onto the reference (a rectangle, a spatial graph or a point
// cluster, held here or named by a file): boxes are fitted to boxes, point
// sets to point sets, graphs to graphs over the node ids they share; graph
// nodes take part as the group bits select them. Without the source slot or
// a reference the transform is the identity. The pre-transform runs before
// it and the post-transform after it; the result is stored in the
// effective-transform slot (epi_UNUSED: not stored) and applied to each
// listed (source, target) pair whose source slot exists: images are warped
// to width x height, graphs mapped in 3D, clusters and records (box corners
// and polygon) in 2D, each into a target object of the source's class. When
// the list maps a record and a graph, the last record takes the box and
// polygon of the last graph.
//
// Record after the module base block: version 1.00; "src ref obj id =",
// "dst ref obj ref =" (object or file reference), "group bf =", "alt type
// =", "pre alt ref =", "post alt ref =", "eff alt id =", then "transform
// following objects:" with one "<source> to <target>" line per pair and
// "end_of_list", "width =", "height =". Reading appends the pairs to the
// list. Binary: the same fields, the pairs as two integer arrays.
#ifndef VISION_ZENDRIK_LEGACY_EPI_ALT_CNV_H_
#define VISION_ZENDRIK_LEGACY_EPI_ALT_CNV_H_

#include "vision/zendrik_legacy/ebs/BitField.h"
#include "vision/zendrik_legacy/ebs/IntArr.h"
#include "vision/zendrik_legacy/ebs/ObjectRef.h"
#include "vision/zendrik_legacy/epi/DCRID.h"
#include "vision/zendrik_legacy/epi/Module.h"
#include "vision/zendrik_legacy/epi/ModulePtr.h"
#include "vision/zendrik_legacy/ets/VectorMap.h"

class epi_AltCnv : public epi_Module {
 public:
  epi_AltCnv();
  epi_AltCnv(const epi_AltCnv& cnvA);
  explicit epi_AltCnv(const ebs_Object& objectA);
  ~epi_AltCnv() override {}

  // Accepts epi_AltCnv (or derived).
  ebs_Object& operator=(const ebs_Object& objectA) override;
  epi_Module& operator=(const epi_Module& moduleA) override;
  // The base fields and every field (the reference, pre and post cloned).
  epi_AltCnv& operator=(const epi_AltCnv& cnvA);
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  // Appends the pairs read to the list; binary arrays of different length
  // are refused.
  esm_InStream& read(esm_InStream& inA) override;
  // Loads a reference that is only named and makes it, pre and post part of
  // the module.
  void collectivate() override;
  // Releases the reference, pre, post and the pairs.
  void free() override;

  // The alignment described above. Pairs before a failing one stay applied.
  void inProcess() const override;

  // Appends a pair to the transform list.
  void add(uint32 sourceA, uint32 targetA);

  epi_DCRID srcRefObjIdE;
  ebs_ObjectFRef dstRefObjRefE;
  ebs_BitField groupBfE;
  ets_AltType altTypeE;
  ebs_ObjectRef preAltRefE;
  ebs_ObjectRef postAltRefE;
  epi_DCRID effAltIdE;
  ebs_IntArr srcIdArrE;
  ebs_IntArr dstIdArrE;
  int32 widthE;
  int32 heightE;
};

class epi_AltCnvPtr : public epi_TypedModulePtr<epi_AltCnv> {
 public:
  using epi_TypedModulePtr<epi_AltCnv>::operator=;
  // A null pointer empties this one; an epi_AltCnv (or derived) is shared;
  // any other class raises ert_Error.
  epi_AltCnvPtr& operator=(const ebs_ObjectPtr& objectPtrA);
};

// The values of aA that bA contains, in the order of aA (repeats kept).
ebs_IntArr epi_intersection(const ebs_IntArr& aA, const ebs_IntArr& bA);

#endif  // VISION_ZENDRIK_LEGACY_EPI_ALT_CNV_H_
