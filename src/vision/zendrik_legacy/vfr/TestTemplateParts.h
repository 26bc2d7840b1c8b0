// Parts for the tests of the template converters, in a library of their own
// (0x414, code "fx"), so that the converters can create and clone them by
// class id:
//
// - vfx_PartCue: a cue whose template has wordsE words (size, class id,
//   valueE as float bits, then the word positions); its similarity with
//   any cue is valueE.
// - vfx_PartRelator: the similarity of two part cues (or templates) is the
//   product of their values; a template size other than its size word is
//   refused.
// - vfx_VecCreator: a feature-vector creator giving vecE and confidenceE.
// - vfx_CueModule: stores a clone of cueE (optionally in an evc_IdCue,
//   without a cue when cueE is empty) as the main visual cue, and sets the
//   carrier confidence to confidenceE when that is not negative.
// - vfx_CueCreator: a float cue (image width, 1 for a joined luma/chroma
//   image, number of graph nodes, score) of format formatIdE.
// - vfx_PreCue and vfx_PreCueCreator: a pre-cue that keeps the luma plane,
//   the chroma plane (when the image had one), the graph and the id as they
//   are.
// - vfx_SumMap: the sum of the vector.
// vfx_init() plants the library once per test program.
#ifndef VISION_ZENDRIK_LEGACY_VFR_TEST_TEMPLATE_PARTS_H_
#define VISION_ZENDRIK_LEGACY_VFR_TEST_TEMPLATE_PARTS_H_

#include <cstring>

#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/InitOnce.h"
#include "vision/zendrik_legacy/egp/SpatialGraph.h"
#include "vision/zendrik_legacy/eim/ByteImage.h"
#include "vision/zendrik_legacy/eim/ClassRegistry.h"
#include "vision/zendrik_legacy/eim/SegmLCByteImage.h"
#include "vision/zendrik_legacy/eim/UVByteImage.h"
#include "vision/zendrik_legacy/epi/Module.h"
#include "vision/zendrik_legacy/ets/VectorMap.h"
#include "vision/zendrik_legacy/evc/ClassRegistry.h"
#include "vision/zendrik_legacy/evc/Cue.h"
#include "vision/zendrik_legacy/evc/FloatCue.h"
#include "vision/zendrik_legacy/evc/IdCue.h"
#include "vision/zendrik_legacy/evc/PreCue.h"
#include "vision/zendrik_legacy/vbs/LibRegistry.h"
#include "vision/zendrik_legacy/vcv/Creators.h"
#include "vision/zendrik_legacy/vfr/ClassRegistry.h"
#include "vision/zendrik_legacy/vfr/FeatureVectorCreator.h"

// Nine rows, matching the count 9 given in vfx_init. Each class's pid() returns its own row, and
// vfx_create builds ids 0x414001 to 0x414008.
inline ebs_ClassId vfx_classIdArrG[] = {
    ebs_ClassId(0x414000, "vfx_NoClass", "vfx_NoClass"),
    ebs_ClassId(0x414001, "vfx_PartCue", "evc_Cue"),
    ebs_ClassId(0x414002, "vfx_PartRelator", "evc_Relator"),
    ebs_ClassId(0x414003, "vfx_VecCreator", "vfr_FeatureVectorCreator"),
    ebs_ClassId(0x414004, "vfx_CueModule", "epi_Module"),
    ebs_ClassId(0x414005, "vfx_CueCreator", "vcv_CueCreator"),
    ebs_ClassId(0x414006, "vfx_PreCue", "evc_PreCue"),
    ebs_ClassId(0x414007, "vfx_PreCueCreator", "evc_PreCueCreator"),
    ebs_ClassId(0x414008, "vfx_SumMap", "ets_ScalarMap"),
};

class vfx_PartCue : public evc_Cue {
 public:
  // The defaults, value 0 and 2 words, give a template of just the size word and the class id
  // word.
  explicit vfx_PartCue(float valueA = 0, int32 wordsA = 2) : valueE(valueA), wordsE(wordsA) {}
  const ebs_ClassId& pid() const override { return vfx_classIdArrG[1]; }
  // The dynamic_cast on a reference throws std::bad_cast when the source is not a vfx_PartCue.
  ebs_Object& operator=(const ebs_Object& objectA) override {
    const auto& other = dynamic_cast<const vfx_PartCue&>(objectA);
    valueE = other.valueE;
    wordsE = other.wordsE;
    return *this;
  }
  using evc_Cue::operator=;
  using ebs_Object::read;
  using ebs_Object::write;
  // No version header is written. The fields follow the base record directly, and read takes them
  // in the same order.
  esm_OutStream& write(esm_OutStream& outA) const override {
    ebs_Object::write(outA);
    ebs_writeField(outA, "value = ", valueE);
    ebs_writeField(outA, "words = ", wordsE);
    return outA;
  }
  esm_InStream& read(esm_InStream& inA) override {
    ebs_Object::read(inA);
    ebs_readField(inA, "value =", valueE);
    ebs_readField(inA, "words =", wordsE);
    return inA;
  }
  int32 exportArrSize() const override { return wordsE; }
  // Word 0 is the byte size and word 1 the class id. Words 2 and up first get their own index,
  // then word 2 is overwritten with the bits of valueE. With wordsE 4 and valueE 0.5, the result
  // is {16, 0x414001, bits of 0.5, 3}. If fewer words are offered than wordsE, it throws before
  // writing.
  int32 exportArr(uint32* arrA, int32 arrSizeA) const override {
    if (arrSizeA < wordsE) throw ert_Error("vfx_PartCue::exportArr: %i words given", arrSizeA);
    arrA[0] = 4u * static_cast<uint32>(wordsE);
    arrA[1] = pid().id();
    for (int32 i = 2; i < wordsE; ++i) arrA[i] = static_cast<uint32>(i);
    if (wordsE > 2) memcpy(&arrA[2], &valueE, 4);
    return wordsE;
  }
  // The other cue is ignored, so a part cue's similarity depends only on its own value.
  float sim(const evc_Cue&) const override { return valueE; }
  using evc_Cue::sim;

  float valueE;
  int32 wordsE;
};

class vfx_PartRelator : public evc_Relator {
 public:
  const ebs_ClassId& pid() const override { return vfx_classIdArrG[2]; }
  // The relator has no state, so assignment leaves it unchanged.
  ebs_Object& operator=(const ebs_Object&) override { return *this; }
  using evc_Relator::operator=;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override { return ebs_Object::write(outA); }
  esm_InStream& read(esm_InStream& inA) override { return ebs_Object::read(inA); }
  // Product of the two values: 0.5 and 0.4 give 0.2. Both cues must be vfx_PartCue or the cast
  // throws.
  float sim(const evc_Cue& cue1A, const evc_Cue& cue2A) const override {
    return dynamic_cast<const vfx_PartCue&>(cue1A).valueE *
           dynamic_cast<const vfx_PartCue&>(cue2A).valueE;
  }
  // Each size must equal its first word divided by 4; for example, a first word of 16 requires 4
  // words. Word 2 of each array is then read back as float bits and the two values are multiplied,
  // as in the cue form above.
  float sim(const uint32* arr1A, int32 arr1SizeA, const uint32* arr2A,
            int32 arr2SizeA) const override {
    if (arr1SizeA != static_cast<int32>(arr1A[0] / 4) ||
        arr2SizeA != static_cast<int32>(arr2A[0] / 4)) {
      throw ert_Error("vfx_PartRelator::sim: sizes %i and %i", arr1SizeA, arr2SizeA);
    }
    float value1;
    float value2;
    memcpy(&value1, &arr1A[2], 4);
    memcpy(&value2, &arr2A[2], 4);
    return value1 * value2;
  }
};

class vfx_VecCreator : public vfr_FeatureVectorCreator {
 public:
  const ebs_ClassId& pid() const override { return vfx_classIdArrG[3]; }
  ebs_Object& operator=(const ebs_Object& objectA) override {
    const auto& other = dynamic_cast<const vfx_VecCreator&>(objectA);
    vecE = other.vecE;
    confidenceE = other.confidenceE;
    return *this;
  }
  using vfr_FeatureVectorCreator::process;
  // Image and graph are ignored. The vector becomes a copy of vecE, and the return value is
  // confidenceE.
  float process(const eim_Image&, const egp_SpatialGraph&, ets_FloatVec& vecA) const override {
    vecA = vecE;
    return confidenceE;
  }

  ets_FloatVec vecE;
  float confidenceE = 0;
};

class vfx_CueModule : public epi_Module {
 public:
  const ebs_ClassId& pid() const override { return vfx_classIdArrG[4]; }
  // The base module state is copied before the three own fields, so a clone carries both.
  ebs_Object& operator=(const ebs_Object& objectA) override {
    const auto& other = dynamic_cast<const vfx_CueModule&>(objectA);
    epi_Module::operator=(static_cast<const epi_Module&>(other));
    cueE = other.cueE;
    wrapE = other.wrapE;
    confidenceE = other.confidenceE;
    return *this;
  }
  // Module-typed assignment is routed through the generic one, so both paths copy the same fields.
  epi_Module& operator=(const epi_Module& moduleA) override {
    operator=(static_cast<const ebs_Object&>(moduleA));
    return *this;
  }
  // With wrapE, the main visual cue slot is set to a new object of class evc_classIdArrG[0x09] and
  // used as an evc_IdCue. cueE is copied into it only when not empty, so an empty cueE still
  // leaves a holder in the slot. Without wrapE, an empty cueE leaves the slot untouched.
  void inProcess() const override {
    if (wrapE) {
      evc_IdCue& holder =
          dynamic_cast<evc_IdCue&>(outDcrE.set(epi_MAIN_VISUAL_CUE, evc_classIdArrG[0x09]));
      if (!cueE.empty()) holder = *cueE.ptr();
    } else if (!cueE.empty()) {
      outDcrE.set(epi_MAIN_VISUAL_CUE, *cueE.ptr());
    }
    // The default of -1 leaves the carrier confidence as it was, while 0 or more overwrites it.
    if (confidenceE >= 0) outDcrE.confidence(confidenceE);
  }

  ebs_ObjectRef cueE;
  bool wrapE = false;
  float confidenceE = -1;
};

class vfx_CueCreator : public vcv_CueCreator {
 public:
  const ebs_ClassId& pid() const override { return vfx_classIdArrG[5]; }
  ebs_Object& operator=(const ebs_Object& objectA) override {
    const auto& other = dynamic_cast<const vfx_CueCreator&>(objectA);
    formatIdE = other.formatIdE;
    joinE = other.joinE;
    return *this;
  }
  // process casts its cue to evc_FloatCue, so the cue built for this class id must be one.
  const ebs_ClassId& cuePid() const override { return evc_classIdArrG[0x0F]; }
  // joinE switches the preferred image class between the two entries. process marks the 0x15 one
  // with a 1 in the vector.
  const ebs_ClassId& preferredImagePid() const override {
    return eim_classIdArrG[joinE ? 0x15 : 0x05];
  }
  int32 cueFormatId() const override { return formatIdE; }
  // Writes four values and returns the score. A plain 64-pixel-wide image, a 3-node graph and
  // score 0.7 give (64, 0, 3, 0.7), and the call returns 0.7.
  float process(const eim_Image& imageA, const egp_SpatialGraph& graphA, float scoreA,
                evc_Cue& cueA) const override {
    ets_FloatVec& vec = dynamic_cast<evc_FloatCue&>(cueA).vector();
    vec.size(4, false);
    vec[0] = static_cast<float>(imageA.width());
    vec[1] = imageA.pid().id() == eim_classIdArrG[0x15].id() ? 1.0f : 0.0f;
    vec[2] = static_cast<float>(graphA.numberOfNodes());
    vec[3] = scoreA;
    return scoreA;
  }

  int32 formatIdE = 0;
  bool joinE = false;
};

class vfx_PreCue : public evc_PreCue {
 public:
  const ebs_ClassId& pid() const override { return vfx_classIdArrG[6]; }
  // All five fields are copied. The cast throws unless the source is a vfx_PreCue.
  evc_PreCue& operator=(const evc_PreCue& preCueA) override {
    const auto& other = dynamic_cast<const vfx_PreCue&>(preCueA);
    lumaE = other.lumaE;
    chromaE = other.chromaE;
    hasChromaE = other.hasChromaE;
    graphE = other.graphE;
    idE = other.idE;
    return *this;
  }
  using evc_PreCue::operator=;
  int32 width() const override { return lumaE.width(); }
  int32 height() const override { return lumaE.height(); }
  bool hasByteImage() const override { return true; }
  void getByteImage(eim_ByteImage& imageA) const override { imageA = lumaE; }
  bool hasUVByteImage() const override { return hasChromaE; }
  void getUVByteImage(eim_UVByteImage& imageA) const override { imageA = chromaE; }
  bool hasGraph() const override { return true; }
  void getGraph(egp_SpatialGraph& graphA) const override { graphA = graphE; }
  // Counts only luma pixels: a 32 x 32 plane gives 1024, whether or not chroma is present.
  int32 binarySize() const override { return lumaE.width() * lumaE.height(); }
  int32 id() const override { return idE; }

  eim_ByteImage lumaE;
  eim_UVByteImage chromaE;
  bool hasChromaE = false;
  egp_SpatialGraph graphE;
  int32 idE = 0;
};

class vfx_PreCueCreator : public evc_PreCueCreator {
 public:
  const ebs_ClassId& pid() const override { return vfx_classIdArrG[7]; }
  evc_PreCueCreator& operator=(const evc_PreCueCreator&) override { return *this; }
  using evc_PreCueCreator::operator=;
  const ebs_ClassId& preCueId() const override { return vfx_classIdArrG[6]; }
  // A joined image is split into its luma and chroma planes with hasChromaE set. Any other image
  // must be an eim_ByteImage or the cast throws; in that case chromaE keeps its earlier contents,
  // but hasChromaE is cleared.
  void createPreCue(const eim_Image& imageA, const egp_SpatialGraph& graphA, int32 idA,
                    evc_PreCue& preCueA) const override {
    auto& preCue = dynamic_cast<vfx_PreCue&>(preCueA);
    if (const auto* joined = dynamic_cast<const eim_SegmLCByteImage*>(&imageA)) {
      preCue.lumaE = joined->yImage();
      preCue.chromaE = joined->uvImage();
      preCue.hasChromaE = true;
    } else {
      preCue.lumaE = dynamic_cast<const eim_ByteImage&>(imageA);
      preCue.hasChromaE = false;
    }
    preCue.graphE = graphA;
    preCue.idE = idA;
  }
};

class vfx_SumMap : public ets_ScalarMap {
 public:
  const ebs_ClassId& pid() const override { return vfx_classIdArrG[8]; }
  ebs_Object& operator=(const ebs_Object&) override { return *this; }
  using ets_ScalarMap::operator=;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override { return ebs_Object::write(outA); }
  esm_InStream& read(esm_InStream& inA) override { return ebs_Object::read(inA); }
  // An empty vector gives 0. For example, (1, 2, 3.5) gives 6.5.
  float map(const ets_FloatVec& vecA) const override {
    float sum = 0;
    for (int32 i = 0; i < vecA.size(); ++i) sum += vecA[i];
    return sum;
  }
};

// The eight ids of the table's non-placeholder rows are built with their default state. The
// placeholder 0x414000 and any unknown id fall through to the throw.
inline ebs_Object* vfx_create(uint32 classIdA) {
  switch (classIdA) {
    case 0x414001:
      return new vfx_PartCue();
    case 0x414002:
      return new vfx_PartRelator();
    case 0x414003:
      return new vfx_VecCreator();
    case 0x414004:
      return new vfx_CueModule();
    case 0x414005:
      return new vfx_CueCreator();
    case 0x414006:
      return new vfx_PreCue();
    case 0x414007:
      return new vfx_PreCueCreator();
    case 0x414008:
      return new vfx_SumMap();
  }
  throw ert_Error("ebs_Object* vfx_create( uint32 classIdA ): no class %u", classIdA);
}

// The recognition module and the test library, registered once.
inline void vfx_init() {
  // vfr_init runs on every call, while the library itself is registered only on the first run of
  // once.
  static ebs_InitOnce once;
  vfr_init();
  once.run([] { vbs_registerLib(0x414, vfx_classIdArrG, 9, &vfx_create); });
}

#endif  // VISION_ZENDRIK_LEGACY_VFR_TEST_TEMPLATE_PARTS_H_
