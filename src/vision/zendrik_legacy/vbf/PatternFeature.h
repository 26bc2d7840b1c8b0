// The common frame of the bit-pattern features: the cell-pattern features,
// the voting features (cover, full, loose) and the block-reduced features.
//
// Each of them stores its patch size, a few packed arrays and scalars, and
// writes them as one record (version number only, then "key = value" lines
// whose keys and order each class gives in its layout; binary the values in
// the same order). vbf_PatternFeature holds the union of those fields and
// does the record work; a class names its fields in a layout, checks a record
// against its geometry before it takes it (reading never leaves a feature
// that would score outside its arrays) and scores patches.
//
// Population counts: vbf_bit8TblG[v] is the number of set bits of the byte v.
#ifndef VISION_ZENDRIK_LEGACY_VBF_PATTERN_FEATURE_H_
#define VISION_ZENDRIK_LEGACY_VBF_PATTERN_FEATURE_H_

#include <string>

#include "vision/zendrik_legacy/ebs/FloatArr.h"
#include "vision/zendrik_legacy/ebs/IntArr.h"
#include "vision/zendrik_legacy/ebs/ShortArr.h"
#include "vision/zendrik_legacy/vbf/ClassRegistry.h"
#include "vision/zendrik_legacy/vbf/Feature.h"

extern const uint8 vbf_bit8TblG[256];

// The number of set bits of a word, byte by byte through vbf_bit8TblG.
inline int32 vbf_bitCount(uint32 wordA) {
  return vbf_bit8TblG[wordA & 0xFF] + vbf_bit8TblG[(wordA >> 8) & 0xFF] +
         vbf_bit8TblG[(wordA >> 16) & 0xFF] + vbf_bit8TblG[wordA >> 24];
}

// The number of set bits of every nibble of a word, in that nibble.
inline uint32 vbf_nibbleCounts(uint32 wordA) {
  wordA -= (wordA >> 1) & 0x55555555u;
  return (wordA & 0x33333333u) + ((wordA >> 2) & 0x33333333u);
}

// The weight of the set bits of a word under planeCountA weight planes of
// values 2^(n-1) .. 1: the sum of the plane values over the planes in which
// each set bit is set.
inline int32 vbf_weightOf(uint32 bitsA, const int32* planesA, int32 planeCountA) {
  int32 total = 0;
  for (int32 b = 0; b < planeCountA; ++b) {
    total += vbf_bitCount(bitsA & static_cast<uint32>(planesA[b])) << (planeCountA - 1 - b);
  }
  return total;
}

// The fields a bit-pattern feature may stream. Which of them a class uses,
// under which keys and in which order, its layout says.
struct vbf_PatternData {
  int32 widthE = 0;
  int32 heightE = 0;
  int32 xOffE = 0;
  int32 yOffE = 0;
  int32 layersE = 0;
  ebs_IntArr wordsE;     // "data arr", "ptn arr" or "mp arr"
  ebs_IntArr words2E;    // a second word array ("thr arr" of the W16 classes)
  ebs_ShortArr shortsE;  // "table", "ffc arr", "tfc arr", "thr arr" or "data"
  ebs_FloatArr floatsE;  // "ffc arr" of the full feature
  float factorE = 0.0f;
  float shiftE = 0.0f;
  int32 sumOffsE = 0;
};

enum vbf_FieldKind {
  vbf_WIDTH,
  vbf_HEIGHT,
  vbf_WIDTH16,  // the patch width as int16
  vbf_HEIGHT16,
  vbf_XOFF16,
  vbf_YOFF16,
  vbf_LAYERS,
  vbf_WORDS,
  vbf_WORDS2,
  vbf_SHORTS,
  vbf_FLOATS,
  vbf_FACTOR,
  vbf_SHIFT,
  vbf_SUM_OFFS,
};

// One field of a record: what it holds and its text key with the blanks
// that align the value.
struct vbf_FieldSpec {
  vbf_FieldKind kindE;
  const char* keyE;
};

struct vbf_RecordLayout {
  const vbf_FieldSpec* fieldsE;
  int32 countE;
  int32 versionE;
};

class vbf_PatternFeature : public vbf_Feature {
 public:
  vbf_PatternFeature() {}
  vbf_PatternFeature(const vbf_PatternFeature& featureA)
      : ert_RefCounter(), vbf_Feature(featureA), dataE(featureA.dataE) {}
  ~vbf_PatternFeature() override {}
  vbf_PatternFeature& operator=(const vbf_PatternFeature& featureA) {
    if (this != &featureA) dataE = featureA.dataE;
    return *this;
  }

  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  // Reads into a scratch record, checks it and only then takes it: a
  // refused record leaves the feature as it was.
  esm_InStream& read(esm_InStream& inA) override;

  int32 patchWidth() const override { return dataE.widthE; }
  int32 patchHeight() const override { return dataE.heightE; }
  // Sets the scalar fields to 0 (the arrays stay).
  void rawInit();

  const vbf_PatternData& data() const { return dataE; }
  // Takes the fields after checking them as read does (ert_Error, and the
  // feature unchanged, when they do not fit the geometry).
  void data(const vbf_PatternData& dataA);
  float activityFactor() const { return dataE.factorE; }

 protected:
  virtual const vbf_RecordLayout& layout() const = 0;
  // Raises ert_Error naming functionA when the record does not fit the
  // class's geometry.
  virtual void check(const vbf_PatternData& dataA, const char* functionA) const = 0;
  // Reads the field of kind vbf_WORDS of a record of the given version.
  virtual void readWords(esm_InStream& inA, const char* keyA, int32 versionA,
                         vbf_PatternData& dataA);
  void take(const vbf_PatternData& dataA, const char* functionA);
  // The function text of this class's operator=(const ebs_Object&).
  std::string assignFunction() const;

  vbf_PatternData dataE;
};

// The typed frame of one class: its row of the class table, its assignment
// from any object (its own class and derived classes only) and its copies.
template <class Derived, int Row>
class vbf_PatternFeatureOf : public vbf_PatternFeature {
 public:
  vbf_PatternFeatureOf() {}
  vbf_PatternFeatureOf(const vbf_PatternFeatureOf& featureA)
      : ert_RefCounter(), vbf_PatternFeature(featureA) {}
  vbf_PatternFeatureOf& operator=(const vbf_PatternFeatureOf& featureA) {
    vbf_PatternFeature::operator=(featureA);
    return *this;
  }

  ebs_Object& operator=(const ebs_Object& objectA) override {
    return ebs_assignAs(static_cast<Derived&>(*this), objectA, classRow(),
                        assignFunction().c_str());
  }
  const ebs_ClassId& pid() const override { return classRow(); }
  static const ebs_ClassId& classRow() { return vbf_classIdArrG[Row]; }
};

// Declares the constructors of a bit-pattern feature class: default, copy
// and from any object (through the assignment above).
#define VBF_PATTERN_FEATURE_CONSTRUCTORS(ClassA)                                       \
  ClassA() {}                                                                          \
  ClassA(const ClassA& featureA) : ert_RefCounter(), vbf_PatternFeatureOf(featureA) {} \
  explicit ClassA(const ebs_Object& objectA) : ClassA() { *this = objectA; }           \
  ClassA& operator=(const ClassA& featureA) {                                          \
    vbf_PatternFeatureOf::operator=(featureA);                                         \
    return *this;                                                                      \
  }                                                                                    \
  using vbf_PatternFeatureOf::operator=;                                               \
  ~ClassA() override {}

// Declares a bit-pattern feature class with its own activity, layout and
// record check, and further public members (a builder, say).
#define VBF_DECLARE_PATTERN_FEATURE_WITH(ClassA, RowA, MembersA)                    \
  class ClassA : public vbf_PatternFeatureOf<ClassA, RowA> {                        \
   public:                                                                          \
    VBF_PATTERN_FEATURE_CONSTRUCTORS(ClassA)                                        \
    float activity(const uint32* patchA) const override;                            \
    MembersA                                                                        \
                                                                                    \
   protected:                                                                       \
    const vbf_RecordLayout& layout() const override;                                \
    void check(const vbf_PatternData& dataA, const char* functionA) const override; \
  }
#define VBF_DECLARE_PATTERN_FEATURE(ClassA, RowA) VBF_DECLARE_PATTERN_FEATURE_WITH(ClassA, RowA, )

// Checks shared by the record checks, each raising ert_Error naming functionA.
// The size is not negative (nameA the field's name).
void vbf_checkNotNegative(int32 valueA, const char* nameA, const char* functionA);
// The array of nameA holds at least neededA entries.
void vbf_checkArray(int32 sizeA, int64 neededA, const char* nameA, const char* functionA);

#endif  // VISION_ZENDRIK_LEGACY_VBF_PATTERN_FEATURE_H_
