// The scaled pre-cue: an uncompressed face crop to rebuild a recognition
// template from.
//
// - vpt_SclPreCue (0x42B001): a grey face crop at a reference scale, the
//   face graph in crop coordinates, an id (the template format id), and the
//   size and a hash of its own binary record (set by update()).
// - vpt_SclPreCueCreator (0x42B002): fits the reference graph to the face
//   graph; the scale of the fit times the reference graph's distance
//   between nodes 0 and 1 over ref distance gives the image pixels per
//   crop pixel. Below scl thr the face is cut out at image resolution; from
//   scl thr on it is warped to a ref width x ref height crop (turned with
//   the face's roll: a roll of 90 degrees exchanges width and height), or,
//   when scl thr is 2 or more, reduced by an integer box mean of
//   floor(scale) pixels.
//
// Records after the class header, number-only versions. Pre-cue 1.01: text
// "id =    ", "image = ", "graph = ", "binary size = ", "hash =        "
// lines; binary the same values as a payload of N bytes (N as int32, the
// bytes, their 32-bit sum), which is checked before it is parsed ("checksum
// test failed"); 1.00 binary records hold the values without length and
// sum. Creator 1.00: "ref graph =    ", "ref distance = ", "ref center =   ",
// "ref width =    ", "ref height =   ", "scl thr =      " lines, binary the
// values alone.
#ifndef VISION_ZENDRIK_LEGACY_VPT_SCL_PRE_CUE_H_
#define VISION_ZENDRIK_LEGACY_VPT_SCL_PRE_CUE_H_

#include "vision/zendrik_legacy/ebs/ObjectRef.h"
#include "vision/zendrik_legacy/egp/SpatialGraph.h"
#include "vision/zendrik_legacy/eim/ByteImage.h"
#include "vision/zendrik_legacy/ets/Float3DVec.h"
#include "vision/zendrik_legacy/evc/PreCue.h"

class vpt_SclPreCue : public evc_PreCue {
 public:
  vpt_SclPreCue() {}
  vpt_SclPreCue(const vpt_SclPreCue& preCueA);
  explicit vpt_SclPreCue(const ebs_Object& objectA);
  ~vpt_SclPreCue() override {}

  // Accepts vpt_SclPreCue (or a class derived from it).
  ebs_Object& operator=(const ebs_Object& objectA) override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  // A refused record (bad payload length or sum, a newer version) raises
  // ert_Error and leaves the pre-cue unchanged.
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  int32 width() const override { return imageE.width(); }
  int32 height() const override { return imageE.height(); }
  bool hasByteImage() const override { return true; }
  void getByteImage(eim_ByteImage& imageA) const override;
  bool hasUVByteImage() const override { return false; }
  evc_PreCue& operator=(const evc_PreCue& preCueA) override;
  int32 binarySize() const override { return binarySizeE; }
  int32 id() const override { return idE; }
  bool hasGraph() const override { return true; }
  void getGraph(egp_SpatialGraph& graphA) const override;
  virtual vpt_SclPreCue& operator=(const vpt_SclPreCue& preCueA);

  // Sets binary size and hash from the binary record (written with both
  // 0): the hash is the sum of byte i shifted left by i mod 4.
  void update();

  int32 idE = 0;
  eim_ByteImage imageE;
  egp_SpatialGraph graphE;
  int32 binarySizeE = 0;
  uint32 hashE = 0;

 private:
  void writeFields(esm_OutStream& outA) const;
  void readFields(esm_InStream& inA);
};

class vpt_SclPreCueCreator : public evc_PreCueCreator {
 public:
  vpt_SclPreCueCreator() {}
  vpt_SclPreCueCreator(const vpt_SclPreCueCreator& creatorA);
  explicit vpt_SclPreCueCreator(const ebs_Object& objectA);
  ~vpt_SclPreCueCreator() override {}

  // Accepts vpt_SclPreCueCreator (or a class derived from it).
  ebs_Object& operator=(const ebs_Object& objectA) override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  evc_PreCueCreator& operator=(const evc_PreCueCreator& creatorA) override;
  const ebs_ClassId& preCueId() const override;
  // Fills a vpt_SclPreCue from a grey or segmented image (its luminance)
  // and the face graph. Other targets and images, a reference graph without
  // distinct nodes of ids 0 and 1, a ref distance not above 0, a face graph
  // the reference cannot be fitted to and a face outside the image raise
  // ert_Error and leave the target unchanged.
  void createPreCue(const eim_Image& imageA, const egp_SpatialGraph& graphA, int32 idA,
                    evc_PreCue& preCueA) const override;
  virtual vpt_SclPreCueCreator& operator=(const vpt_SclPreCueCreator& creatorA);

  ebs_ObjectRef refGraphE;
  float refDistanceE = 0;
  ets_Float3DVec refCenterE;
  float refWidthE = 0;
  float refHeightE = 0;
  float sclThrE = 0;
};

#endif  // VISION_ZENDRIK_LEGACY_VPT_SCL_PRE_CUE_H_
