// The Jpv pre-cue: what a recognition template is later rebuilt from.
//
// - vpt_JpvPreCue (0x42B005): a face crop normalised in position and scale
//   (and, on request, in in-plane rotation) in the Jpv grey form, its chroma
//   crop in the Jpv chroma form (stored at uvScale of the grey crop's size)
//   or none, the face graph in crop coordinates in the graph byte form
//   (vpt/GraphCodec.h), the settings they were coded with and an id.
// - vpt_JpvPreCueCreator (0x42B006): fits the reference graph, scaled so
//   that the nodes of refDistance lie its value apart and centred at
//   -refCenter, to the face graph; warps the grey plane (and the chroma plane
//   of segmented input) into a refWidth x refHeight crop, keeping the face's
//   roll unless upright (then the crop turns with the roll: a face rolled by
//   90 degrees gives a refHeight x refWidth crop); and scales the grey
//   settings by the crop's contrast as the pre-image creator does.
//
// Records after the class header, number-only versions. Pre-cue, 1.00, text:
// "id =          ", "width =       ", "height =      ", "binary size = ",
// "y data =      ", "uv data =     ", "graph data =  ", "uv scale =    ",
// "y param =     ", "uv param =    " lines; binary: the same values as a
// checked payload (vpi/PreImageParts.h). Creator, 1.01: "ref graph =    ",
// "upright =      ", "allow color =  ", "ref distance = ", "ref center =   ",
// "ref width =    ", "ref height =   ", "uv scale = ", "y param =  ",
// "uv param = ", "y ref contrast = " lines, binary the values alone; version
// 1.00 holds the reference distance as a bare value between nodes 0 and 1.
#ifndef VISION_ZENDRIK_LEGACY_VPT_JPV_PRE_CUE_H_
#define VISION_ZENDRIK_LEGACY_VPT_JPV_PRE_CUE_H_

#include "vision/zendrik_legacy/ebs/ObjectRef.h"
#include "vision/zendrik_legacy/ets/Float3DVec.h"
#include "vision/zendrik_legacy/evc/PreCue.h"
#include "vision/zendrik_legacy/vde/FaceBox.h"
#include "vision/zendrik_legacy/vpt/Jpv.h"

class vpt_JpvPreCue : public evc_PreCue {
 public:
  vpt_JpvPreCue() {}
  vpt_JpvPreCue(const vpt_JpvPreCue& preCueA);
  explicit vpt_JpvPreCue(const ebs_Object& objectA);
  ~vpt_JpvPreCue() override {}

  // Accepts vpt_JpvPreCue (or a class derived from it).
  ebs_Object& operator=(const ebs_Object& objectA) override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  int32 width() const override { return widthE; }
  int32 height() const override { return heightE; }
  bool hasByteImage() const override { return true; }
  void getByteImage(eim_ByteImage& imageA) const override;
  bool hasUVByteImage() const override { return uvDataE.size() > 0; }
  void getUVByteImage(eim_UVByteImage& imageA) const override;
  evc_PreCue& operator=(const evc_PreCue& preCueA) override;
  int32 binarySize() const override { return binarySizeE; }
  int32 id() const override { return idE; }
  bool hasGraph() const override { return true; }
  void getGraph(egp_SpatialGraph& graphA) const override;
  virtual vpt_JpvPreCue& operator=(const vpt_JpvPreCue& preCueA);

  // Sets binary size to the size of the binary record.
  void update();

  int32 idE = 0;
  int32 widthE = 0;
  int32 heightE = 0;
  int32 binarySizeE = 0;
  ebs_ByteArr yDataE;
  ebs_ByteArr uvDataE;
  ebs_ByteArr graphDataE;
  float uvScaleE = 1.0f;
  vpt_JpvParam yParamE;
  vpt_JpvParam uvParamE;

 private:
  void writeFields(esm_OutStream& outA) const;
  void readFields(esm_InStream& inA);
};

class vpt_JpvPreCueCreator : public evc_PreCueCreator {
 public:
  vpt_JpvPreCueCreator();
  vpt_JpvPreCueCreator(const vpt_JpvPreCueCreator& creatorA);
  explicit vpt_JpvPreCueCreator(const ebs_Object& objectA);
  ~vpt_JpvPreCueCreator() override {}

  // Accepts vpt_JpvPreCueCreator (or a class derived from it).
  ebs_Object& operator=(const ebs_Object& objectA) override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  evc_PreCueCreator& operator=(const evc_PreCueCreator& creatorA) override;
  const ebs_ClassId& preCueId() const override;
  // Fills a vpt_JpvPreCue from a grey or segmented image and its face graph.
  // Other targets and images, segmented images whose planes differ in size
  // or are offset, a reference graph without two distinct nodes of the
  // reference distance, a face graph the reference cannot be fitted to and
  // a crop graph with edges raise ert_Error and leave the target unchanged.
  void createPreCue(const eim_Image& imageA, const egp_SpatialGraph& graphA, int32 idA,
                    evc_PreCue& preCueA) const override;
  virtual vpt_JpvPreCueCreator& operator=(const vpt_JpvPreCueCreator& creatorA);

  ebs_ObjectRef refGraphE;
  bool uprightE = false;
  bool allowColorE = true;
  vde_RefDistance refDistanceE;
  ets_Float3DVec refCenterE;
  float refWidthE = 200;
  float refHeightE = 240;
  float uvScaleE = 1.0f;
  vpt_JpvParam yParamE;
  vpt_JpvParam uvParamE;
  float yRefContrastE = -1.0f;
};

#endif  // VISION_ZENDRIK_LEGACY_VPT_JPV_PRE_CUE_H_
