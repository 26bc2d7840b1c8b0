// The status and visual-cue converters (converter conventions: CopyCnv.h).
//
// - epi_StatusCnv (class 0xB017) rewrites the carrier's status word as
//   (status & status AND) ^ status XOR, so that a module list can approve,
//   reject or mark carriers between stages (AND 0x7FFFFFFF clears the ready
//   bit, XOR 0x80000000 toggles it). It runs on every carrier. Record after
//   the module base block: version 2.00, the comment line "#new status = (
//   (old status) & (status and) ) ^ (status xor)", "status AND =", "status
//   XOR =" (bit fields).
// - epi_VisualCueCnv (class 0xB00A) computes the face's visual cue: its
//   transform turns epi_MAIN_BYTE_IMAGE into a cue image, the cues at the
//   nodes of epi_MAIN_SPATIAL_GRAPH are extracted into a collection, and an
//   evc_IdCue holding that collection, with the carrier's image id, goes to
//   epi_MAIN_VISUAL_CUE. The collection is a copy of the out cue object when
//   one is set, else of the cue image's collection class. The cue image and
//   the cues are kept from carrier to carrier while the transform's cue
//   image class stays. Record after the module base block: the version
//   header "epi_VisualCueCnv version = 1.02", "trafo ref =" and "out cue ref
//   =" (object references); 1.01 records name a class by "out cue name ="
//   instead (a new object of it becomes the out cue), 1.00 records have the
//   transform only.
#ifndef VISION_ZENDRIK_LEGACY_EPI_CUE_CNV_H_
#define VISION_ZENDRIK_LEGACY_EPI_CUE_CNV_H_

#include "vision/zendrik_legacy/ebs/BitField.h"
#include "vision/zendrik_legacy/ebs/ObjectRef.h"
#include "vision/zendrik_legacy/ege/Cluster2D.h"
#include "vision/zendrik_legacy/epi/Module.h"
#include "vision/zendrik_legacy/epi/ModulePtr.h"
#include "vision/zendrik_legacy/evc/CueImage.h"
#include "vision/zendrik_legacy/evc/IdCue.h"

class epi_StatusCnv : public epi_Module {
 public:
  // AND 0xFFFFFFFF, XOR 0: every carrier passes unchanged.
  epi_StatusCnv();
  // The two masks only (the base fields start at their defaults).
  epi_StatusCnv(const epi_StatusCnv& cnvA);
  explicit epi_StatusCnv(const ebs_Object& objectA);
  ~epi_StatusCnv() override {}

  // Accepts epi_StatusCnv (or derived): the two masks only.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  epi_Module& operator=(const epi_Module& moduleA) override;
  epi_StatusCnv& operator=(const epi_StatusCnv& cnvA);
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override { epi_Module::free(); }
  epi_DataFlowType dataFlowType() const override { return epi_DATA_PROCESS; }

  // The status word of the own carrier through the masks; no slot changes.
  void inProcess() const override;

  ebs_BitField statusAndE;
  ebs_BitField statusXorE;
};

class epi_VisualCueCnv : public epi_Module {
 public:
  // Both references empty; processApprovedOnly true.
  epi_VisualCueCnv();
  epi_VisualCueCnv(const epi_VisualCueCnv& cnvA);
  explicit epi_VisualCueCnv(const ebs_Object& objectA);
  ~epi_VisualCueCnv() override {}

  // Accepts epi_VisualCueCnv (or derived).
  ebs_Object& operator=(const ebs_Object& objectA) override;
  epi_Module& operator=(const epi_Module& moduleA) override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;

  // The cue described above.
  void inProcess() const override;
  // Takes the transform (the trafo reference must hold an evc_Trafo; an
  // empty one is refused as "'trafo ref' is empty"), holds
  // the main image and the node positions of the main graph (both slots must
  // exist), and makes the cue image and the cues when the transform's cue
  // image class changed.
  void init() const;

  // The base fields and clones of both references' objects.
  virtual epi_VisualCueCnv& operator=(const epi_VisualCueCnv& cnvA);

  ebs_ObjectRef trafoRefE;
  ebs_ObjectRef outCueRefE;

 private:
  // init(); true when the cue image was made, and so already transformed
  // from the held image.
  bool prepare() const;

  mutable ebs_ObjectPtr imageE;
  mutable ege_Cluster2D clusterE;
  mutable ebs_ObjectPtr trafoE;
  mutable evc_CueImagePtr cueImageE;
  mutable ert_TmplPtr<evc_IdCue> idCueE;
  mutable evc_CueCollectionPtr collectionE;
};

class epi_StatusCnvPtr : public epi_TypedModulePtr<epi_StatusCnv> {};

#endif  // VISION_ZENDRIK_LEGACY_EPI_CUE_CNV_H_
