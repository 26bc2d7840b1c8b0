// epi_DetectorTest (class 0xB025, base ebs_Test): the self-test that scores
// a face-finding module on annotated picture files. run() sends the module
// a copy of the test's range and roll ("set range" with the two distances,
// "set roll" with the roll), runs it over every image of the ground-truth
// list, matches each graph it reports with the image's annotations
// (epi_bestInfoIndex with the graph similarity threshold) and logs the
// images, pixels, annotated objects, false positives per megapixel, false
// negative rate and processing seconds per megapixel; it fails when the FPR
// exceeds maxFpr, else when the FNR exceeds maxFnr (equal values pass).
//
// Ground truth: an ebs_ObjectList with one ebs_ObjectSet per image: key 0
// the image file name (an ebs_StringObj, found along VORN_PATH the way names
// read from data are: absolute and climbing names are refused), key 9 (if
// present) the list of annotations, each a detection info as
// epi_bestInfoIndex reads it. Images are read as colour images.
//
// Record after the ebs_Test part: the version 1.00 (number only), then
// "module =", "min distance =", "max distance =", "max roll =",
// "ground truth =", "graph sim threshold =", "max fpr =" and "max fnr ="
// (binary: reference, three floats, reference, three floats).
#ifndef VISION_ZENDRIK_LEGACY_EPI_DETECTOR_TEST_H_
#define VISION_ZENDRIK_LEGACY_EPI_DETECTOR_TEST_H_

#include "vision/zendrik_legacy/ebs/ObjectRef.h"
#include "vision/zendrik_legacy/ebs/Test.h"

class epi_DetectorTest : public ebs_Test {
 public:
  // Empty references, all numbers 0.
  epi_DetectorTest();
  epi_DetectorTest(const epi_DetectorTest& testA);
  explicit epi_DetectorTest(const ebs_Object& objectA);
  ~epi_DetectorTest() override {}

  // Accepts epi_DetectorTest (or derived) through the typed assignment.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  ebs_Test& operator=(const ebs_Test& testA) override;
  // Copies of both referenced objects and the six numbers.
  virtual epi_DetectorTest& operator=(const epi_DetectorTest& testA);
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void run() const override;

  ebs_ObjectRef moduleE;
  float minDistanceE;
  float maxDistanceE;
  float maxRollE;
  ebs_ObjectRef groundTruthE;
  float graphSimThresholdE;
  float maxFprE;
  float maxFnrE;
};

#endif  // VISION_ZENDRIK_LEGACY_EPI_DETECTOR_TEST_H_
