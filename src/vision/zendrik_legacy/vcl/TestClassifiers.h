// Classes of a test library (library 8, "uc") for the classifier module's
// tests:
// - euc_FixedClassifier: a binary classifier with a fixed confidence under a
//   fixed tag, with a record of its own ("confidence =", "tag ="), and a
//   count of its runs with the class of the last image and the nodes of the
//   last graph it saw;
// - euc_FixedMultiClassifier: a multi-class classifier with fixed scores,
//   tags, best class and confidence that sets the best value only when it
//   has one; record: the version and "confidence = ";
// - euc_TestPreCue: a pre-template of a 3 x 2 picture (luminance 7, with a
//   chrominance plane when asked) and a graph of two nodes.
#ifndef VISION_ZENDRIK_LEGACY_VCL_TEST_CLASSIFIERS_H_
#define VISION_ZENDRIK_LEGACY_VCL_TEST_CLASSIFIERS_H_

#include <string>
#include <vector>

#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/egp/TestGraphs.h"
#include "vision/zendrik_legacy/eim/ByteImage.h"
#include "vision/zendrik_legacy/eim/UVByteImage.h"
#include "vision/zendrik_legacy/evc/PreCue.h"
#include "vision/zendrik_legacy/vcl/ClassRegistry.h"
#include "vision/zendrik_legacy/vcl/Classifier.h"

// Row 0 is the placeholder that euc_create refuses; rows 1 to 3 are what each class's pid returns,
// and euc_init registers the four rows.
inline ebs_ClassId euc_classIdArrG[] = {
    ebs_ClassId(0x8000, "euc_NoClass", "euc_NoClass"),
    ebs_ClassId(0x8001, "euc_FixedClassifier", "vcl_BinClassifier"),
    ebs_ClassId(0x8002, "euc_FixedMultiClassifier", "vcl_MultiClassifier"),
    ebs_ClassId(0x8003, "euc_TestPreCue", "evc_PreCue"),
};

// process returns the fixed confidence and records what it was given, so a test can check what the
// classifier module passed in.
class euc_FixedClassifier : public vcl_BinClassifier {
 public:
  euc_FixedClassifier() {}
  euc_FixedClassifier(float confidenceA, const char* tagA) : confidenceE(confidenceA), tagE(tagA) {}
  // ert_RefCounter can appear in this initializer list only as a virtual base, so the copy gets a
  // fresh counter instead of sharing the source's.
  euc_FixedClassifier(const euc_FixedClassifier& classifierA)
      : ert_RefCounter(), vcl_BinClassifier() {
    *this = classifierA;
  }

  ebs_Object& operator=(const ebs_Object& objectA) override {
    return ebs_assignAs<euc_FixedClassifier>(*this, objectA, euc_classIdArrG[1],
                                             "euc_FixedClassifier::operator=");
  }
  // Copies only the record fields, so the target keeps its own run count, image class and node
  // count.
  euc_FixedClassifier& operator=(const euc_FixedClassifier& classifierA) {
    confidenceE = classifierA.confidenceE;
    tagE = classifierA.tagE;
    return *this;
  }
  const ebs_ClassId& pid() const override { return euc_classIdArrG[1]; }
  using ebs_Object::read;
  using ebs_Object::write;
  // Base record, then version 100, then the confidence, then the tag as a string block; read takes
  // the same items in the same order.
  esm_OutStream& write(esm_OutStream& outA) const override {
    ebs_Object::write(outA);
    ebs_version(outA, pid(), 100, true);
    ebs_writeField(outA, "confidence = ", confidenceE);
    if (outA.ascii()) outA.write("tag = ");
    tagE.writeBlock(outA);
    if (outA.ascii()) outA.write('\n');
    return outA;
  }
  esm_InStream& read(esm_InStream& inA) override {
    ebs_Object::read(inA);
    ebs_version(inA, pid(), 100, true);
    ebs_readField(inA, "confidence =", confidenceE);
    // In text mode the "tag =" label is required; in binary mode only the string block is stored.
    if (inA.ascii()) inA.check("tag =");
    tagE.readBlock(inA);
    return inA;
  }

  // The pointer goes into tagE and stays valid only while tagE is unchanged.
  const char* classTag() const override { return tagE.cStr(); }
  // process is const but updates the mutable fields, so after two calls runsE is 2 and the other
  // fields describe the second call.
  float process(const eim_Image& imageA, const egp_SpatialGraph& graphA) const override {
    ++runsE;
    imageClassE = imageA.pid().name();
    graphNodesE = graphA.numberOfNodes();
    return confidenceE;
  }

  float confidenceE = 0;
  ebs_String tagE;
  mutable int32 runsE = 0;
  mutable std::string imageClassE;
  // -1 until the first call to process.
  mutable int32 graphNodesE = -1;
};

// Returns fixed scores and a fixed best class, so tests can set any outcome directly in code.
class euc_FixedMultiClassifier : public vcl_MultiClassifier {
 public:
  euc_FixedMultiClassifier() {}
  euc_FixedMultiClassifier(const euc_FixedMultiClassifier& classifierA)
      : ert_RefCounter(), vcl_MultiClassifier() {
    *this = classifierA;
  }

  ebs_Object& operator=(const ebs_Object& objectA) override {
    return ebs_assignAs<euc_FixedMultiClassifier>(*this, objectA, euc_classIdArrG[2],
                                                  "euc_FixedMultiClassifier::operator=");
  }
  // Copies the six configured fields but not what the last call recorded.
  euc_FixedMultiClassifier& operator=(const euc_FixedMultiClassifier& classifierA) {
    scoresE = classifierA.scoresE;
    tagsE = classifierA.tagsE;
    bestE = classifierA.bestE;
    hasValueE = classifierA.hasValueE;
    valueE = classifierA.valueE;
    confidenceE = classifierA.confidenceE;
    return *this;
  }
  const ebs_ClassId& pid() const override { return euc_classIdArrG[2]; }
  using ebs_Object::read;
  using ebs_Object::write;
  // Only the confidence is stored; scores, tags, best index and best value do not survive a write
  // and read.
  esm_OutStream& write(esm_OutStream& outA) const override {
    ebs_Object::write(outA);
    ebs_version(outA, pid(), 100, true);
    ebs_writeField(outA, "confidence = ", confidenceE);
    return outA;
  }
  esm_InStream& read(esm_InStream& inA) override {
    ebs_Object::read(inA);
    ebs_version(inA, pid(), 100, true);
    ebs_readField(inA, "confidence =", confidenceE);
    return inA;
  }

  // The class count comes from tagsE, not from scoresE, and the two are sized separately.
  int classes() const override { return static_cast<int>(tagsE.size()); }
  const char* classTag(int indexA) const override {
    // at throws std::out_of_range for an index outside tagsE.
    return tagsE.at(static_cast<size_t>(indexA)).c_str();
  }
  float process(const eim_Image& imageA, const egp_SpatialGraph& graphA, ebs_FloatArr& scoresA,
                int* bestIndexA, float* bestValueA) const override {
    imageClassE = imageA.pid().name();
    graphNodesE = graphA.numberOfNodes();
    // The output array is resized to the length of scoresE and then filled element by element.
    scoresA.size(static_cast<int32>(scoresE.size()), false);
    for (size_t i = 0; i < scoresE.size(); ++i) scoresA[static_cast<int32>(i)] = scoresE[i];
    *bestIndexA = bestE;
    // Without a value, *bestValueA keeps whatever the caller put there, which lets tests cover
    // both cases.
    if (hasValueE) *bestValueA = valueE;
    return confidenceE;
  }

  std::vector<float> scoresE;
  std::vector<std::string> tagsE;
  // Written to *bestIndexA on every call, even when left at -1.
  int32 bestE = -1;
  bool hasValueE = false;
  float valueE = 0;
  float confidenceE = 0;
  mutable std::string imageClassE;
  mutable int32 graphNodesE = -1;
};

class euc_TestPreCue : public evc_PreCue {
 public:
  euc_TestPreCue() {}
  explicit euc_TestPreCue(bool chromaA) : chromaE(chromaA) {}
  // Copies only the chroma flag; the counter base is freshly constructed.
  euc_TestPreCue(const euc_TestPreCue& preCueA) : ert_RefCounter(), evc_PreCue() {
    chromaE = preCueA.chromaE;
  }

  const ebs_ClassId& pid() const override { return euc_classIdArrG[3]; }
  // The dynamic_cast on a reference throws std::bad_cast when preCueA is a different pre-cue
  // class.
  evc_PreCue& operator=(const evc_PreCue& preCueA) override {
    chromaE = dynamic_cast<const euc_TestPreCue&>(preCueA).chromaE;
    return *this;
  }
  using evc_PreCue::operator=;
  int32 width() const override { return 3; }
  int32 height() const override { return 2; }
  bool hasByteImage() const override { return true; }
  void getByteImage(eim_ByteImage& imageA) const override {
    // All six pixels of the 3 x 2 image are set to 7, matching width() and height().
    imageA.size(3, 2);
    imageA.init(7);
  }
  // Reports a chrominance plane only when the cue was constructed with true.
  bool hasUVByteImage() const override { return chromaE; }
  void getUVByteImage(eim_UVByteImage& imageA) const override {
    imageA = eim_UVByteImage(3, 2, false);
  }
  bool hasGraph() const override { return true; }
  void getGraph(egp_SpatialGraph& graphA) const override {
    // A graph of two nodes, which the fixed classifiers record through numberOfNodes.
    graphA = egp_testGraph({{0, 0, 0, 0}, {1, 2, 0, 0}});
  }
  int32 binarySize() const override { return 6; }
  int32 id() const override { return 1; }

  bool chromaE = false;
};

// The placeholder id 0x8000 and any other unknown id fall through to the error, which names the
// id.
inline ebs_Object* euc_create(uint32 classIdA) {
  if (classIdA == 0x8001) return new euc_FixedClassifier();
  if (classIdA == 0x8002) return new euc_FixedMultiClassifier();
  if (classIdA == 0x8003) return new euc_TestPreCue();
  throw ert_Error("ebs_Object* euc_create( uint32 classIdA ): no class %u", classIdA);
}

// The classifier module's classes and the test library, registered once.
inline void euc_init() {
  // A function-local static runs its initializer once, even with concurrent callers; vcl_init
  // comes first so that the classifier classes exist before library 8 is registered with its four
  // rows.
  static bool done = [] {
    vcl_init();
    ebs_registerLib(8, euc_classIdArrG, 4, &euc_create);
    return true;
  }();
  (void)done;
}

#endif  // VISION_ZENDRIK_LEGACY_VCL_TEST_CLASSIFIERS_H_
