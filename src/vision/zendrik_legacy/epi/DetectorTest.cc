/*
 * Implements the detector self-test: copying, assigning, writing and reading its eight settings,
 * and run(), which scores a module on a list of annotated images. run() first checks that both
 * references hold objects of the expected classes. It then sends range and roll to the module and
 * pushes each image through it. The private collect() helper matches each image's reported graphs
 * against that image's annotations. The counts are summed over all images and turned into rates,
 * six lines are logged, and the run throws when a rate exceeds its limit. Errors before the log
 * lines, such as bad set-ups, missing file names or unreadable paths, throw with nothing logged.
 */
#include "vision/zendrik_legacy/epi/DetectorTest.h"

#include <vector>

#include "vision/zendrik_legacy/ebs/ClassRegistry.h"
#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/ObjectList.h"
#include "vision/zendrik_legacy/ebs/ObjectSet.h"
#include "vision/zendrik_legacy/ebs/SearchPath.h"
#include "vision/zendrik_legacy/ebs/StringArr.h"
#include "vision/zendrik_legacy/ebs/Version.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/eim/RGBByteImage.h"
#include "vision/zendrik_legacy/epi/ClassRegistry.h"
#include "vision/zendrik_legacy/epi/ClassRows.h"
#include "vision/zendrik_legacy/epi/InfoMatching.h"
#include "vision/zendrik_legacy/epi/Module.h"

namespace {

constexpr int32 kDetectorTestVersion = 100;
// Access mode of the image files: readable.
constexpr int32 kImageFileAccess = 4;
// Key of the image file name in each ground-truth entry set; run() throws when an entry lacks it.
constexpr int32 kFileKey = 0;
// Key of the annotation list in an entry set; when it is absent or empty, the image has no
// annotations.
constexpr int32 kAnnotationsKey = 9;

// Prefix of every error run() throws; the tests compare the full messages, so its text is part of
// the behaviour.
const char kRun[] = "void epi_DetectorTest::run() const";

// Class row shared by pid() and the typed assignment; the tests expect epi_create(0xB025) to build
// this class.
const ebs_ClassId& detectorTestRow() { return epi_classIdArrG[0x025]; }

// What one image adds to the counts.
struct ImageScore {
  // Reports whose graph matched no annotation.
  int32 falsePositives = 0;
  // Annotations of the image.
  int32 objects = 0;
  // Annotations that no report matched.
  int32 misses = 0;
};

// Matches every graph the module reports for the image with the
// annotations.
ImageScore collect(const epi_Module& moduleA, epi_CommonDCR& carrierA,
                   const ebs_ObjectList& annotationsA, float thresholdA) {
  ImageScore score;
  // One flag per annotation, so several reports matching the same annotation count it once. In the
  // tests, two reports near annotation 0 give no false positive and leave annotation 100 as the
  // only miss.
  std::vector<bool> found(static_cast<size_t>(annotationsA.size()), false);
  // out() is called until the carrier is no longer ready, so the caller's carrier holds the
  // module's last output afterwards.
  for (carrierA = moduleA.out(); carrierA.ready(); carrierA = moduleA.out()) {
    const int32 k =
        epi_bestInfoIndex(carrierA.spatialGraph(epi_MAIN_SPATIAL_GRAPH), annotationsA, thresholdA);
    // A negative index means no annotation matched under the similarity threshold.
    if (k < 0) {
      ++score.falsePositives;
    } else {
      found[static_cast<size_t>(k)] = true;
    }
  }
  score.objects = annotationsA.size();
  // Misses are the flags still false, so they never exceed objects and the FNR stays within 0 to
  // 1.
  for (bool f : found) score.misses += f ? 0 : 1;
  return score;
}

}  // namespace

epi_DetectorTest::epi_DetectorTest()
    : minDistanceE(0),
      maxDistanceE(0),
      maxRollE(0),
      graphSimThresholdE(0),
      maxFprE(0),
      maxFnrE(0) {}

// Delegates to the default constructor so that every number is set before the assignment copies
// over it.
epi_DetectorTest::epi_DetectorTest(const epi_DetectorTest& testA) : epi_DetectorTest() {
  *this = testA;
}

epi_DetectorTest::epi_DetectorTest(const ebs_Object& objectA) : epi_DetectorTest() {
  *this = objectA;
}

ebs_Object& epi_DetectorTest::operator=(const ebs_Object& objectA) {
  // Refuses objects of any other class. The error names the signature passed here, which the tests
  // match word for word.
  return ebs_assignAs<epi_DetectorTest>(
      *this, objectA, detectorTestRow(),
      "ebs_Object& epi_DetectorTest::operator=( const ebs_Object& objectA ) ");
}

ebs_Test& epi_DetectorTest::operator=(const ebs_Test& testA) {
  // Goes through the ebs_Object assignment so that a test of another class throws instead of being
  // sliced.
  operator=(static_cast<const ebs_Object&>(testA));
  return *this;
}

epi_DetectorTest& epi_DetectorTest::operator=(const epi_DetectorTest& testA) {
  if (this == &testA) return *this;
  // The tests expect the copy to hold its own module object, whose pointer differs from the
  // source's.
  moduleE = testA.moduleE;
  minDistanceE = testA.minDistanceE;
  maxDistanceE = testA.maxDistanceE;
  maxRollE = testA.maxRollE;
  groundTruthE = testA.groundTruthE;
  graphSimThresholdE = testA.graphSimThresholdE;
  maxFprE = testA.maxFprE;
  maxFnrE = testA.maxFnrE;
  return *this;
}

const ebs_ClassId& epi_DetectorTest::pid() const { return detectorTestRow(); }

esm_OutStream& epi_DetectorTest::write(esm_OutStream& outA) const {
  // The base part comes first, then the version, then the eight fields. read() must take them in
  // the same order with the same labels; the padding only aligns the ASCII values.
  ebs_Test::write(outA);
  ebs_version(outA, pid(), kDetectorTestVersion, true);
  ebs_writeField(outA, "module =              ", moduleE);
  ebs_writeField(outA, "min distance =        ", minDistanceE);
  ebs_writeField(outA, "max distance =        ", maxDistanceE);
  ebs_writeField(outA, "max roll =            ", maxRollE);
  ebs_writeField(outA, "ground truth =        ", groundTruthE);
  ebs_writeField(outA, "graph sim threshold = ", graphSimThresholdE);
  ebs_writeField(outA, "max fpr =             ", maxFprE);
  ebs_writeField(outA, "max fnr =             ", maxFnrE);
  return outA;
}

// The fields are read into a temporary, so a failing field throws before this object's own
// settings change; only then are they swapped and copied in.
esm_InStream& epi_DetectorTest::read(esm_InStream& inA) {
  ebs_Test::read(inA);
  ebs_version(inA, pid(), kDetectorTestVersion, true);
  epi_DetectorTest read;
  ebs_readField(inA, "module =", read.moduleE);
  ebs_readField(inA, "min distance =", read.minDistanceE);
  ebs_readField(inA, "max distance =", read.maxDistanceE);
  ebs_readField(inA, "max roll =", read.maxRollE);
  ebs_readField(inA, "ground truth =", read.groundTruthE);
  ebs_readField(inA, "graph sim threshold =", read.graphSimThresholdE);
  ebs_readField(inA, "max fpr =", read.maxFprE);
  ebs_readField(inA, "max fnr =", read.maxFnrE);
  moduleE.swap(read.moduleE);
  groundTruthE.swap(read.groundTruthE);
  minDistanceE = read.minDistanceE;
  maxDistanceE = read.maxDistanceE;
  maxRollE = read.maxRollE;
  graphSimThresholdE = read.graphSimThresholdE;
  maxFprE = read.maxFprE;
  maxFnrE = read.maxFnrE;
  return inA;
}

void epi_DetectorTest::run() const {
  if (moduleE.empty()) throw ert_Error("%s:\nno module defined", kRun);
  // The module must pass pid().is() for the module class; the tests expect a number object to fail
  // here.
  if (!moduleE.ptr()->pid().is(moduleRow())) throw ert_Error("%s:\nunknown module defined", kRun);
  if (groundTruthE.empty()) throw ert_Error("%s:\nno ground truth defined", kRun);
  // Yields null unless the ground truth is an object list, which gives the format error below.
  const ebs_ObjectList* groundTruth =
      ebs_objectAs<ebs_ObjectList>(*groundTruthE.ptr(), objectListRow());
  if (groundTruth == nullptr) throw ert_Error("%s:\nunknown ground truth format", kRun);

  // The commands and all processing go through `configured`, built from moduleE. The tests expect
  // moduleE's own object to be unchanged by a run.
  ebs_ObjectRef configured(moduleE);
  epi_Module& setUp = static_cast<epi_Module&>(configured.object(moduleRow()));
  // Two floats, minimum then maximum, which the receiving module reads as values[0] and values[1].
  const float range[2] = {minDistanceE, maxDistanceE};
  // A module that does not take these commands makes the run throw before any image is read.
  setUp.execute(ebs_String("set range"), static_cast<const void*>(range));
  setUp.execute(ebs_String("set roll"), static_cast<const void*>(&maxRollE));
  const ebs_ObjectRef working(configured);
  const epi_Module& module = static_cast<const epi_Module&>(working.object(moduleRow()));

  int32 falsePositives = 0;
  int32 misses = 0;
  int32 objects = 0;
  int64 pixels = 0;
  double seconds = 0;
  epi_CommonDCR carrier;
  for (int32 i = 0; i < groundTruth->size(); ++i) {
    const ebs_ObjectRef& entryRef = groundTruth->objectRef(i);
    ebs_ObjectSet entry;
    // An empty entry reference leaves an empty set, which fails the file-name check below.
    if (!entryRef.empty()) entry = *entryRef.ptr();
    // This can throw after earlier images were processed; nothing is logged then.
    if (!entry.contains(kFileKey)) throw ert_Error("%s:\nimage file missing", kRun);
    ebs_ObjectList annotations;
    if (entry.contains(kAnnotationsKey) && !entry.objectRef(kAnnotationsKey).empty()) {
      annotations = entry.object(kAnnotationsKey);
    }
    const ebs_StringObj& name =
        static_cast<const ebs_StringObj&>(entry.objectRef(kFileKey).object(stringObjRow()));
    // Resolved along VORN_PATH; the tests expect absolute and "../" names to throw from
    // ebs_composeDataPath.
    const ebs_String path =
        ebs_composeDataPath(name.value().cStr(), "", "VORN_PATH", kImageFileAccess, nullptr);
    eim_RGBByteImage image;
    image.ebs_Object::read(path.cStr());

    // The timing covers the conversion into the carrier and in() only; file reading and the out()
    // calls in collect() are excluded.
    const ebs_Time start;
    image >> carrier;
    module.in(carrier);
    seconds += ebs_Time() - start;

    const ImageScore score = collect(module, carrier, annotations, graphSimThresholdE);
    falsePositives += score.falsePositives;
    objects += score.objects;
    misses += score.misses;
    // The 64-bit product keeps large image sets from overflowing. The test images, 8, 10 and 12
    // wide by 5 rows, give 40+50+60 = 150.
    pixels += static_cast<int64>(image.width()) * image.height();
  }

  float fpr = 0;
  float timePerMegapixel = 0;
  // With no pixels, as with an empty list, both rates stay 0 instead of dividing by zero.
  if (pixels != 0) {
    // Example: 1 false positive over 150 pixels gives 1000000/150 = 6666.67 FP per megapixel.
    fpr = static_cast<float>(falsePositives * 1000000.0 / static_cast<double>(pixels));
    timePerMegapixel = static_cast<float>(seconds * 1000000.0 / static_cast<double>(pixels));
  }
  // Example: 1 miss of 3 objects gives 0.333333; with no annotations the FNR is 0.
  const float fnr = objects > 0 ? static_cast<float>(misses) / static_cast<float>(objects) : 0.0f;

  // All six lines are logged before the limits are checked, so a failing run still reports its
  // numbers.
  log("images  = %i\n", groundTruth->size());
  log("pixels  = %g\n", static_cast<double>(pixels));
  log("objects = %i\n", objects);
  log("FPR     = %g (FP/MPixel)\n", static_cast<double>(fpr));
  log("FNR     = %g\n", static_cast<double>(fnr));
  log("Time    = %g (Seconds/MPixel)\n", static_cast<double>(timePerMegapixel));

  // Strict comparisons, so equal rates pass. The FPR is checked first, so when both are exceeded
  // only the FPR is reported.
  if (fpr > maxFprE) {
    throw ert_Error("%s:\nFPR (%g) exceeds expected maximum (%g)", kRun, static_cast<double>(fpr),
                    static_cast<double>(maxFprE));
  }
  if (fnr > maxFnrE) {
    throw ert_Error("%s:\nFNR (%g) exceeds expected maximum (%g)", kRun, static_cast<double>(fnr),
                    static_cast<double>(maxFnrE));
  }
}
