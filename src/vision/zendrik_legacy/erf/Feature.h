// The interfaces of the rectangle-feature module.
//
// erf_Feature (class id 0x1F001, not creatable): an object that looks at a
// window of an inclusive integral image of a grey image (Functions.h) and
// returns one float, its activity; a positive value means that the object
// is present. A window is given by its upper-left corner (x, y) and the
// scale of the window relative to the feature's patch. The orientation
// code of the oriented activity turns the feature's geometry inside its
// patch: bit 0 mirrors x (x -> patch width - 1 - x), bit 1 mirrors y, bit 2
// then swaps x and y; other bits are ignored.
//
// erf_ScanFeature (0x1F002, not creatable): a feature that a multi-scale
// scan can run (Scan.h): a reference cluster of two or more points in patch
// coordinates (the distance of the first two is the feature's reference
// distance), the graph node id of each point, the patch size and its
// preferred scan parameters.
//
// Operations a class does not provide raise ert_Error naming the operation
// and the object's class.
#ifndef VISION_ZENDRIK_LEGACY_ERF_FEATURE_H_
#define VISION_ZENDRIK_LEGACY_ERF_FEATURE_H_

#include "vision/zendrik_legacy/ebs/IntArr.h"
#include "vision/zendrik_legacy/ebs/Object.h"
#include "vision/zendrik_legacy/ebs/ObjectArr.h"
#include "vision/zendrik_legacy/ebs/ObjectRef.h"
#include "vision/zendrik_legacy/ege/Cluster2D.h"
#include "vision/zendrik_legacy/eim/FloatImage.h"
#include "vision/zendrik_legacy/eim/IntegerImage.h"
#include "vision/zendrik_legacy/erf/ScanParam.h"

class erf_Feature : public virtual ebs_Object {
 public:
  erf_Feature() {}
  erf_Feature(const erf_Feature& featureA) : ert_RefCounter(), ebs_Object(featureA) {}
  ~erf_Feature() override {}

  // Accepts erf_Feature and its derived classes and runs the typed
  // assignment.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  const ebs_ClassId& pid() const override;

  // Copies nothing in the interface.
  virtual erf_Feature& operator=(const erf_Feature& featureA);
  virtual const ege_Cluster2D& refCluster() const;
  virtual const ebs_IntArr& refIdArr() const;
  virtual int32 patchWidth() const;
  virtual int32 patchHeight() const;
  // Draws the feature into a float image.
  virtual void paint(eim_FloatImage& imageA) const;
  // The activity of the window with the feature turned to orientation
  // mirrorA.
  virtual float activity(const eim_IntImage& imageA, int32 xA, int32 yA, float scaleA,
                         uint32 mirrorA) const;
  virtual float activity(const eim_IntImage& imageA, int32 xA, int32 yA, float scaleA) const = 0;
  // The activity of a patch-sized integral image.
  virtual float activity(const eim_IntImage& patchA, float scaleA) const;
};

class erf_ScanFeature : public erf_Feature {
 public:
  erf_ScanFeature() {}
  erf_ScanFeature(const erf_ScanFeature& featureA)
      : ert_RefCounter(), ebs_Object(featureA), erf_Feature(featureA) {}
  ~erf_ScanFeature() override {}

  const ebs_ClassId& pid() const override;
  using erf_Feature::operator=;
  // Copies nothing in the interface.
  virtual erf_ScanFeature& operator=(const erf_ScanFeature& featureA);
  virtual const erf_ScanParam& preferredScanParam() const;
  void paint(eim_FloatImage& imageA) const override;
};

// The reference cluster and ids, patch size and preferred scan parameters
// that the concrete scan features hold; the class table knows only those
// classes.
class erf_ScanFeatureData : public erf_ScanFeature {
 public:
  const ege_Cluster2D& refCluster() const override { return refClusterE; }
  const ebs_IntArr& refIdArr() const override { return refIdArrE; }
  int32 patchWidth() const override { return widthE; }
  int32 patchHeight() const override { return heightE; }
  const erf_ScanParam& preferredScanParam() const override { return scanParamE; }

  void refCluster(const ege_Cluster2D& clusterA) { refClusterE = clusterA; }
  void refIdArr(const ebs_IntArr& idArrA) { refIdArrE = idArrA; }
  void patchSize(int32 widthA, int32 heightA);
  void preferredScanParam(const erf_ScanParam& paramA) { scanParamE = paramA; }

  void rawInit() { patchSize(0, 0); }

 protected:
  erf_ScanFeatureData() : widthE(0), heightE(0) {}
  erf_ScanFeatureData(const erf_ScanFeatureData& featureA)
      : ert_RefCounter(), ebs_Object(featureA), erf_ScanFeature(featureA), widthE(0), heightE(0) {}

  // Takes the cluster, ids, patch size and scan parameters of a feature.
  void scanData(const erf_ScanFeature& featureA);
  // Empties the cluster and the ids.
  void freeReference();

  ege_Cluster2D refClusterE;
  ebs_IntArr refIdArrE;
  int32 widthE;
  int32 heightE;
  erf_ScanParam scanParamE;
};

// The feature a reference holds; null when it is empty or holds no
// erf_Feature.
const erf_Feature* erf_featureOf(const ebs_ObjectRef& refA);

// Raises ert_Error naming functionA unless every element of the array holds
// an erf_Feature.
void erf_checkFeatures(const ebs_ObjectArr& arrA, const char* functionA);

#endif  // VISION_ZENDRIK_LEGACY_ERF_FEATURE_H_
