// evc_CueImage (class id 0x15002): an image turned into cues. A cue image
// produces a cue (of one cue class) at any position (x, y) of the image it
// was made from, and compares given cues with its own at positions: one at
// a time or one per point of a cluster. The Gabor cue module derives its cue
// images from it; evc_Trafo makes them from images.
//
// In every array operation the collection must hold at least as many cues
// as the cluster has points (else ert_RangeError).
#ifndef VISION_ZENDRIK_LEGACY_EVC_CUE_IMAGE_H_
#define VISION_ZENDRIK_LEGACY_EVC_CUE_IMAGE_H_

#include "vision/zendrik_legacy/ege/Cluster2D.h"
#include "vision/zendrik_legacy/evc/Cue.h"

class evc_CueImage : public evc_Cue {
 public:
  evc_CueImage() {}
  evc_CueImage(const evc_CueImage& imageA) : ert_RefCounter(), evc_Cue(imageA) {}
  ~evc_CueImage() override {}

  // Accepts evc_CueImage and its derived classes (copies nothing here).
  ebs_Object& operator=(const ebs_Object& objectA) override;
  const ebs_ClassId& pid() const override;
  using evc_Cue::disp;
  using evc_Cue::operator=;
  using evc_Cue::sim;

  // Copies nothing.
  virtual evc_CueImage& operator=(const evc_CueImage& imageA);
  virtual int32 width() const = 0;
  virtual int32 height() const = 0;
  // The cue at (xA, yA); it belongs to the image and may change at the next
  // call.
  virtual const evc_Cue& cue(float xA, float yA) const = 0;
  // Whether the image delivers cues comparable with the class: any cue
  // class here.
  virtual bool cue(const ebs_ClassId& classIdA) const;
  // The collection class extractCues fills: evc_CueArr here.
  virtual const ebs_ClassId& cueCollectionPid() const;
  // Whether positions between pixels give different cues: no here.
  virtual bool subPixelPrecision() const;
  // The cues at the cluster's points, as copies, into the collection, which
  // must be an evc_CueArr here (else ert_Error); returns the collection.
  virtual evc_CueCollection& extractCues(const ege_Cluster2D& clusterA,
                                         evc_CueCollection& collectionA) const;
  // The image's cue at (x, y) by its sim (disp) with cueA, and the other
  // way round.
  virtual float sim(float xA, float yA, const evc_Cue& cueA) const;
  virtual float sim(const evc_Cue& cueA, float xA, float yA) const;
  virtual float disp(float xA, float yA, const evc_Cue& cueA, ets_Float2DVec& vecA) const;
  virtual float disp(const evc_Cue& cueA, float xA, float yA, ets_Float2DVec& vecA) const;
  // Element i: the comparison at point i with collection cue i (the image's
  // cue first, or the collection's cue first); returns simArrA.
  virtual ebs_FloatArr& simArr(const ege_Cluster2D& clusterA, const evc_CueCollection& collectionA,
                               ebs_FloatArr& simArrA) const;
  virtual ebs_FloatArr& simArr(const evc_CueCollection& collectionA, const ege_Cluster2D& clusterA,
                               ebs_FloatArr& simArrA) const;
  // The same with disp: similarities into simArrA, displacements into
  // vecArrA; returns vecArrA.
  virtual ets_Float2DVecArr& dispArr(const ege_Cluster2D& clusterA,
                                     const evc_CueCollection& collectionA, ebs_FloatArr& simArrA,
                                     ets_Float2DVecArr& vecArrA) const;
  virtual ets_Float2DVecArr& dispArr(const evc_CueCollection& collectionA,
                                     const ege_Cluster2D& clusterA, ebs_FloatArr& simArrA,
                                     ets_Float2DVecArr& vecArrA) const;

  // A new collection of class cueCollectionPid() filled by extractCues.
  evc_CueCollectionPtr extractCues(const ege_Cluster2D& clusterA) const;
};

// A counted pointer to a cue image.
class evc_CueImagePtr : public ert_TmplPtr<evc_CueImage> {
 public:
  evc_CueImagePtr() {}
  // Holds a new cue image of the class.
  explicit evc_CueImagePtr(const ebs_ClassId& classIdA) { create(classIdA); }
  ~evc_CueImagePtr() override {}
  using ert_TmplPtr<evc_CueImage>::operator=;
  // A new object of the class, which must derive from evc_CueImage.
  evc_CueImagePtr& create(const ebs_ClassId& classIdA);
  // Shares the pointer's object, which must be a cue image (a null pointer
  // empties this one).
  evc_CueImagePtr& operator=(const ebs_ObjectPtr& ptrA);
};

#endif  // VISION_ZENDRIK_LEGACY_EVC_CUE_IMAGE_H_
