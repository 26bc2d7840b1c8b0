// Pre-cues: pre-processed face pictures that can carry the face graph they
// were made with.
//
// - evc_PreCue (0x15019): a pre-image (luminance and optional chrominance
//   planes) that also knows the size of its stored data, the identifier it
//   was created with and, when it has one, its face graph. Abstract; the
//   template codec implements it, and the pipeline's data carrier turns a
//   pre-cue back into an image and a graph.
// - evc_PreCueCreator (0x1501A): the interface of factories that make
//   pre-cues from an image, a graph and an identifier.
//
// Neither has fields or a record of its own, and evc_create builds neither.
#ifndef VISION_ZENDRIK_LEGACY_EVC_PRE_CUE_H_
#define VISION_ZENDRIK_LEGACY_EVC_PRE_CUE_H_

#include "vision/zendrik_legacy/ebs/ObjectRef.h"
#include "vision/zendrik_legacy/eim/PreImage.h"

class egp_SpatialGraph;

class evc_PreCue : public eim_PreImage {
 public:
  evc_PreCue() {}
  evc_PreCue(const evc_PreCue& preCueA) : ert_RefCounter(), eim_PreImage(preCueA) {}
  ~evc_PreCue() override {}

  // Accepts a pre-cue of any class; copies nothing.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  // True for every pre-cue.
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;
  // Accepts a pre-cue of any class, refuses other pre-images.
  eim_PreImage& operator=(const eim_PreImage& preImageA) override;

  virtual evc_PreCue& operator=(const evc_PreCue& preCueA);
  // The size of the pre-cue's data as the implementing class stores it.
  virtual int32 binarySize() const = 0;
  // The identifier given at creation.
  virtual int32 id() const = 0;
  // Whether getGraph can deliver (base: no).
  virtual bool hasGraph() const;
  // The base raises "Function is not available".
  virtual void getGraph(egp_SpatialGraph& graphA) const;
};

class evc_PreCueCreator : public ebs_Object {
 public:
  evc_PreCueCreator() {}
  evc_PreCueCreator(const evc_PreCueCreator& creatorA) : ert_RefCounter(), ebs_Object(creatorA) {}
  ~evc_PreCueCreator() override {}

  ebs_Object& operator=(const ebs_Object& objectA) override;
  // True for every pre-cue creator.
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;

  virtual evc_PreCueCreator& operator=(const evc_PreCueCreator& creatorA);
  // The same as preCue.
  virtual ebs_ObjectRef operator()(const eim_Image& imageA, const egp_SpatialGraph& graphA,
                                   int32 idA) const;
  // The class of the pre-cues this creator makes.
  virtual const ebs_ClassId& preCueId() const = 0;
  virtual void createPreCue(const eim_Image& imageA, const egp_SpatialGraph& graphA, int32 idA,
                            evc_PreCue& preCueA) const = 0;
  // A new pre-cue of class preCueId(), filled by createPreCue.
  virtual ebs_ObjectRef preCue(const eim_Image& imageA, const egp_SpatialGraph& graphA,
                               int32 idA) const;
};

#endif  // VISION_ZENDRIK_LEGACY_EVC_PRE_CUE_H_
