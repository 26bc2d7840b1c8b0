// eim_ImageInfo (class id 0x400D): the acquisition record that travels with
// an image through the processing pipeline: time and tag, identifiers in a
// sequence, the region of interest's box and polygon, the camera, the
// principal matrix of the face, a confidence and whether background
// suppression and histogram equalisation were applied.
//
// Defaults: sequence number -1, the identity principal matrix, the current
// time. Record after the class header: version 2.00, then in text one
// "key = value" line per field (the time before the tag), in binary the tag
// as a block before the time and the fields in order. Versions up to 2.00
// read with the same layout.
#ifndef VISION_ZENDRIK_LEGACY_EIM_IMAGE_INFO_H_
#define VISION_ZENDRIK_LEGACY_EIM_IMAGE_INFO_H_

#include "vision/zendrik_legacy/ebs/String.h"
#include "vision/zendrik_legacy/ebs/Version.h"
#include "vision/zendrik_legacy/eim/Camera.h"
#include "vision/zendrik_legacy/eim/ImagePtr.h"
#include "vision/zendrik_legacy/ets/Float3DMat.h"
#include "vision/zendrik_legacy/ets/Polygon.h"

class eim_ImageInfo : public ebs_Object {
 public:
  eim_ImageInfo() { rawInit(); }
  eim_ImageInfo(const eim_ImageInfo& infoA);
  explicit eim_ImageInfo(const ebs_Object& objectA);
  ~eim_ImageInfo() override {}
  // The defaults of the fields.
  void rawInit();

  eim_ImageInfo& operator=(const eim_ImageInfo& infoA);
  // Accepts eim_ImageInfo.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  // Another eim_ImageInfo with equal fields (the matrix and the confidence
  // within 1e-4 relative, the time exactly).
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void collectivate() override {}
  // Empties the tag and the polygon; the other fields stay.
  void free() override;
  virtual int32 versionNr() const { return 106; }

  int32 idE;
  int32 sequenceNumberE;
  int32 sequenceCounterE;
  int32 imageNumberE;
  ets_FloatRect boundingBoxE;
  ets_FloatPolygon boundingPolygonE;
  eim_Camera cameraParamE;
  ebs_String imageTagE;
  ets_Float3DMat principalMatE;
  ebs_Time acquisitionTimeE;
  double confidenceE;
  bool backgroundSuppressionE;
  bool histogramEqualizationE;
};

// A counted pointer that always starts with a new default record.
class eim_ImageInfoPtr : public ert_TmplPtr<eim_ImageInfo> {
 public:
  eim_ImageInfoPtr() { adopt(new eim_ImageInfo()); }
  ~eim_ImageInfoPtr() override {}
  using ert_TmplPtr<eim_ImageInfo>::operator=;
  eim_ImageInfoPtr& operator=(const ebs_ObjectPtr& ptrA);
  eim_ImageInfoPtr& operator=(const ebs_ObjectFRPtr& ptrA);
};

#endif  // VISION_ZENDRIK_LEGACY_EIM_IMAGE_INFO_H_
