// The compressed pre-image of the vpi module.
//
// - vpi_JpvPreImage (0x42D005): the grey plane of a picture in the Jpv grey
//   form and, optionally, its chroma plane in the Jpv chroma form, stored at
//   uvScale (at most 1) of the grey plane's size, with the settings they were
//   coded with. getUVByteImage gives the chroma plane back at full size.
// - vpi_JpvPreImageCreator (0x42D006): makes one from a grey, colour or
//   segmented image. The grey settings are scaled by the contrast of the
//   image (the standard deviation inside the inner ellipse over yRefContrast,
//   off when yRefContrast is at most 0), so that images of higher contrast
//   get coarser steps. Colour images go through their segmented form.
//
// Records after the class header, version 1.01 as a number only. Pre-image,
// text: "width =       ", "height =      ", "binary size = ", "y data =      ",
// "uv data =     ", "uv scale =    ", "y param =     ", "uv param =    ",
// "filter warp coord adjust = " lines; binary: the same values as a checked
// payload (vpi/PreImageParts.h). Version 1.00 lacks the flag. Creator: "allow
// color =  ", "uv scale = ", "y param =  ", "uv param = ", "y ref contrast =
// ", "filter warp coord adjust = " lines (the flag read only when present in
// text, only from version 1.01 on in binary); binary the values alone.
//
// Both classes check everything they read, and a failed read changes
// nothing; the creator checks its input before it changes the target.
#ifndef VISION_ZENDRIK_LEGACY_VPI_PRE_IMAGE_H_
#define VISION_ZENDRIK_LEGACY_VPI_PRE_IMAGE_H_

#include "vision/zendrik_legacy/eim/PreImage.h"
#include "vision/zendrik_legacy/vpi/Jpv.h"

class vpi_JpvPreImage : public eim_PreImage {
 public:
  vpi_JpvPreImage() {}
  vpi_JpvPreImage(const vpi_JpvPreImage& preImageA);
  explicit vpi_JpvPreImage(const ebs_Object& objectA);
  ~vpi_JpvPreImage() override {}

  // Accepts vpi_JpvPreImage (or a class derived from it).
  ebs_Object& operator=(const ebs_Object& objectA) override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  eim_PreImage& operator=(const eim_PreImage& preImageA) override;
  int32 width() const override { return widthE; }
  int32 height() const override { return heightE; }
  bool hasByteImage() const override { return true; }
  void getByteImage(eim_ByteImage& imageA) const override;
  bool hasUVByteImage() const override { return uvDataE.size() > 0; }
  void getUVByteImage(eim_UVByteImage& imageA) const override;
  virtual vpi_JpvPreImage& operator=(const vpi_JpvPreImage& preImageA);
  virtual bool hasGraph() const { return true; }
  virtual int32 binarySize() const { return binarySizeE; }

  // Sets binary size to the size of the binary record.
  void update();

  int32 widthE = 0;
  int32 heightE = 0;
  int32 binarySizeE = 0;
  ebs_ByteArr yDataE;
  ebs_ByteArr uvDataE;
  float uvScaleE = 1.0f;
  vpi_JpvParam yParamE;
  vpi_JpvParam uvParamE;
  bool filterWarpCoordAdjustE = false;

 private:
  void writeFields(esm_OutStream& outA) const;
  void readFields(esm_InStream& inA, int32 versionA);
};

class vpi_JpvPreImageCreator : public eim_PreImageCreator {
 public:
  vpi_JpvPreImageCreator() {}
  vpi_JpvPreImageCreator(const vpi_JpvPreImageCreator& creatorA);
  explicit vpi_JpvPreImageCreator(const ebs_Object& objectA);
  ~vpi_JpvPreImageCreator() override {}

  // Accepts vpi_JpvPreImageCreator (or a class derived from it).
  ebs_Object& operator=(const ebs_Object& objectA) override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  eim_PreImageCreator& operator=(const eim_PreImageCreator& creatorA) override;
  const ebs_ClassId& preImageId() const override;
  // Fills a vpi_JpvPreImage from a grey, colour or segmented image; other
  // targets and images, and segmented images whose planes differ in size or
  // are offset, raise ert_Error and leave the target unchanged.
  void createPreImage(const eim_Image& imageA, eim_PreImage& preImageA) const override;
  // The same from a segmented image read from the file.
  void createPreImage(const char* fileA, eim_PreImage& preImageA) const override;
  using eim_PreImageCreator::preImage;
  virtual vpi_JpvPreImageCreator& operator=(const vpi_JpvPreImageCreator& creatorA);

  bool allowColorE = true;
  float uvScaleE = 1.0f;
  vpi_JpvParam yParamE;
  vpi_JpvParam uvParamE;
  float yRefContrastE = -1.0f;
  bool filterWarpCoordAdjustE = false;
};

#endif  // VISION_ZENDRIK_LEGACY_VPI_PRE_IMAGE_H_
