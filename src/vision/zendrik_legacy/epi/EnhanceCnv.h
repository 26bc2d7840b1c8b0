// The image enhancement converters: they improve the carrier's gray image
// before features are taken from it and mark the acquisition record, so
// that the step is not repeated (converter conventions: CopyCnv.h).
//
// - epi_BckSupCnv (class 0xB001) tones the background down outside the face
//   polygon (eim_ToneDownBckSpp) and sets the record's background
//   suppression flag.
// - epi_HstEquCnv (class 0xB00B) equalises the gray values by the histogram
//   measured inside the face region and sets the record's histogram
//   equalization flag.
//
// The face region by image section type: epi_BOUNDING_BOX the record's box
// (background suppression: cut by the sub bounding box; equalisation: the
// corners truncated toward zero), epi_WHOLE_IMAGE the image's frame,
// epi_BOUNDING_POLYGON the record's polygon (it must have a vertex); other
// types are refused. epi_ENFORCE processes every image; the other action
// types skip an image whose input record already carries the flag. The
// input image and record are held for the whole run, so output slots may be
// the input's, whatever the input's class.
//
// Records after the module base block, version 2.00: background suppression
// "action type =", "image section type =", "background suppression:" and
// the suppressor's record, the four slot ids (in image, in image info, out
// image, out image info), "sub bounding box:" and the rectangle;
// equalisation "action type =", "image section type =", the four slot ids,
// "histogram equalization:" and the transform's record.
#ifndef VISION_ZENDRIK_LEGACY_EPI_ENHANCE_CNV_H_
#define VISION_ZENDRIK_LEGACY_EPI_ENHANCE_CNV_H_

#include "vision/zendrik_legacy/eim/ImageTrafo.h"
#include "vision/zendrik_legacy/eim/ToneDownBckSpp.h"
#include "vision/zendrik_legacy/epi/DCRID.h"
#include "vision/zendrik_legacy/epi/Module.h"
#include "vision/zendrik_legacy/epi/ModulePtr.h"
#include "vision/zendrik_legacy/ets/Rect.h"

class epi_BckSupCnv : public epi_Module {
 public:
  epi_BckSupCnv();
  epi_BckSupCnv(const epi_BckSupCnv& cnvA);
  explicit epi_BckSupCnv(const ebs_Object& objectA);
  ~epi_BckSupCnv() override {}

  // Accepts epi_BckSupCnv (or derived).
  ebs_Object& operator=(const ebs_Object& objectA) override;
  epi_Module& operator=(const epi_Module& moduleA) override;
  // The base fields and every field.
  epi_BckSupCnv& operator=(const epi_BckSupCnv& cnvA);
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override { epi_Module::free(); }
  epi_DataFlowType dataFlowType() const override { return epi_DATA_PROCESS; }

  // The suppression described above. The out image slot holds a gray image
  // and the out record the input record before the region is checked. With
  // in image info id epi_UNUSED the input record is a default one; with out
  // image info id epi_UNUSED the output record is stored nowhere.
  void inProcess() const override;

  epi_ActionType actionTypeE;
  epi_ImageSectionType imageSectionTypeE;
  eim_ToneDownBckSpp bckSuppE;
  epi_DCRID inImageIdE;
  epi_DCRID inImageInfoIdE;
  epi_DCRID outImageIdE;
  epi_DCRID outImageInfoIdE;
  ets_FloatRect subBoundingBoxE;
};

class epi_HstEquCnv : public epi_Module {
 public:
  epi_HstEquCnv();
  epi_HstEquCnv(const epi_HstEquCnv& cnvA);
  explicit epi_HstEquCnv(const ebs_Object& objectA);
  ~epi_HstEquCnv() override {}

  // Accepts epi_HstEquCnv (or derived).
  ebs_Object& operator=(const ebs_Object& objectA) override;
  epi_Module& operator=(const epi_Module& moduleA) override;
  // The base fields and every field.
  epi_HstEquCnv& operator=(const epi_HstEquCnv& cnvA);
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override { epi_Module::free(); }
  epi_DataFlowType dataFlowType() const override { return epi_DATA_PROCESS; }

  // The equalisation described above. The input image and record slots must
  // exist; the output slots (out image info id must name a slot) are filled
  // before the region is checked.
  void inProcess() const override;

  epi_ActionType actionTypeE;
  epi_ImageSectionType imageSectionTypeE;
  epi_DCRID inImageIdE;
  epi_DCRID inImageInfoIdE;
  epi_DCRID outImageIdE;
  epi_DCRID outImageInfoIdE;
  eim_HistEqualization histEquE;
};

class epi_BckSupCnvPtr : public epi_TypedModulePtr<epi_BckSupCnv> {};
class epi_HstEquCnvPtr : public epi_TypedModulePtr<epi_HstEquCnv> {};

#endif  // VISION_ZENDRIK_LEGACY_EPI_ENHANCE_CNV_H_
