/*
 * Streams and checks the fields that all bit-pattern features share. write and read walk the
 * layout a subclass returns and map each field kind to one member of vbf_PatternData. The 16-bit
 * kinds are narrowed on write and sign-extended on read. read fills a scratch copy of the current
 * fields and hands it to take, which runs the non-negative size checks and then the subclass's
 * check before it assigns. A refused record therefore leaves dataE as it was, and data(dataA) goes
 * through the same take. The byte population-count table and two error-raising helpers for the
 * subclasses' checks are defined here as well.
 */
#include "vision/zendrik_legacy/vbf/PatternFeature.h"

#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"

namespace {

// The key as the reader checks it: without the aligning blanks.
std::string readKey(const char* keyA) {
  // find_last_not_of returns npos for an empty or all-blank key, and npos + 1 wraps to 0, so
  // erase(0) gives an empty key rather than throwing; a key "x off   " becomes "x off".
  std::string key(keyA);
  key.erase(key.find_last_not_of(' ') + 1);
  return key;
}

// Writes the value as an int16 field, so a binary record spends two bytes on it; the int32 member
// is narrowed by the cast.
void writeInt16(esm_OutStream& outA, const char* keyA, int32 valueA) {
  ebs_writeField(outA, keyA, static_cast<int16>(valueA));
}

// Reads through an int16 local and widens it, so a stored -1 arrives as -1 in the int32 member.
void readInt16(esm_InStream& inA, const char* keyA, int32& valueA) {
  int16 value = 0;
  ebs_readField(inA, keyA, value);
  valueA = value;
}

}  // namespace

// Three macro levels each quadruple the entries and add the count of the next two high bits.
// VBF_B2(n) gives the counts of the 2-bit values 0..3 offset by n, so entry 5 (binary 101) sits at
// offset 1 of VBF_B2(1) and holds 2.
const uint8 vbf_bit8TblG[256] = {
#define VBF_B2(n) n, n + 1, n + 1, n + 2
#define VBF_B4(n) VBF_B2(n), VBF_B2(n + 1), VBF_B2(n + 1), VBF_B2(n + 2)
#define VBF_B6(n) VBF_B4(n), VBF_B4(n + 1), VBF_B4(n + 1), VBF_B4(n + 2)
    VBF_B6(0), VBF_B6(1), VBF_B6(1), VBF_B6(2)
#undef VBF_B6
#undef VBF_B4
#undef VBF_B2
};

// Zero passes; the message reads "functionA:\nnameA value is negative".
void vbf_checkNotNegative(int32 valueA, const char* nameA, const char* functionA) {
  if (valueA < 0) throw ert_Error("%s:\n%s %i is negative", functionA, nameA, valueA);
}

// neededA is int64 so callers can pass size products that overflow int32, such as 16 x 2^28 table
// entries, and the comparison is made in 64 bits.
void vbf_checkArray(int32 sizeA, int64 neededA, const char* nameA, const char* functionA) {
  if (sizeA < neededA) {
    throw ert_Error("%s:\n%s holds %i entries, the feature needs %lli", functionA, nameA, sizeA,
                    static_cast<long long>(neededA));
  }
}

// Takes the values from a default-constructed record, so they follow the member initialisers of
// vbf_PatternData rather than literals here.
void vbf_PatternFeature::rawInit() {
  vbf_PatternData defaults;
  dataE.widthE = defaults.widthE;
  dataE.heightE = defaults.heightE;
  dataE.xOffE = defaults.xOffE;
  dataE.yOffE = defaults.yOffE;
  dataE.layersE = defaults.layersE;
  dataE.factorE = defaults.factorE;
  dataE.shiftE = defaults.shiftE;
  dataE.sumOffsE = defaults.sumOffsE;
}

// Built from the class name of pid(), so the assignment errors of each class name that class.
std::string vbf_PatternFeature::assignFunction() const {
  return std::string("ebs_Object& ") + pid().name() + "::operator=( const ebs_Object& objectA ) ";
}

esm_OutStream& vbf_PatternFeature::write(esm_OutStream& outA) const {
  // Fields absent from the layout are not written; keys go out with their aligning blanks and in
  // layout order, the same order read walks.
  const vbf_RecordLayout& record = layout();
  ebs_Object::write(outA);
  ebs_version(outA, pid(), record.versionE, true);
  for (int32 i = 0; i < record.countE; ++i) {
    const char* key = record.fieldsE[i].keyE;
    switch (record.fieldsE[i].kindE) {
      case vbf_WIDTH:
        ebs_writeField(outA, key, dataE.widthE);
        break;
      case vbf_HEIGHT:
        ebs_writeField(outA, key, dataE.heightE);
        break;
      case vbf_WIDTH16:
        writeInt16(outA, key, dataE.widthE);
        break;
      case vbf_HEIGHT16:
        writeInt16(outA, key, dataE.heightE);
        break;
      case vbf_XOFF16:
        writeInt16(outA, key, dataE.xOffE);
        break;
      case vbf_YOFF16:
        writeInt16(outA, key, dataE.yOffE);
        break;
      case vbf_LAYERS:
        ebs_writeField(outA, key, dataE.layersE);
        break;
      case vbf_WORDS:
        ebs_writeField(outA, key, dataE.wordsE);
        break;
      case vbf_WORDS2:
        ebs_writeField(outA, key, dataE.words2E);
        break;
      case vbf_SHORTS:
        ebs_writeField(outA, key, dataE.shortsE);
        break;
      case vbf_FLOATS:
        ebs_writeField(outA, key, dataE.floatsE);
        break;
      case vbf_FACTOR:
        ebs_writeField(outA, key, dataE.factorE);
        break;
      case vbf_SHIFT:
        ebs_writeField(outA, key, dataE.shiftE);
        break;
      case vbf_SUM_OFFS:
        ebs_writeField(outA, key, dataE.sumOffsE);
        break;
    }
  }
  return outA;
}

// Ignores the version; because it is virtual, a class can read its word array differently for
// older record versions.
void vbf_PatternFeature::readWords(esm_InStream& inA, const char* keyA, int32,
                                   vbf_PatternData& dataA) {
  ebs_readField(inA, keyA, dataA.wordsE);
}

esm_InStream& vbf_PatternFeature::read(esm_InStream& inA) {
  const vbf_RecordLayout& record = layout();
  ebs_Object::read(inA);
  // This version is the one passed to readWords.
  int32 version = ebs_version(inA, pid(), record.versionE, true);
  // Starts from the current fields, so a member the layout does not name keeps its present value
  // instead of a default.
  vbf_PatternData in = dataE;
  for (int32 i = 0; i < record.countE; ++i) {
    // key owns the stripped text that k points into, so it must live until the field is read.
    std::string key = readKey(record.fieldsE[i].keyE);
    const char* k = key.c_str();
    switch (record.fieldsE[i].kindE) {
      case vbf_WIDTH:
        ebs_readField(inA, k, in.widthE);
        break;
      case vbf_HEIGHT:
        ebs_readField(inA, k, in.heightE);
        break;
      case vbf_WIDTH16:
        readInt16(inA, k, in.widthE);
        break;
      case vbf_HEIGHT16:
        readInt16(inA, k, in.heightE);
        break;
      case vbf_XOFF16:
        readInt16(inA, k, in.xOffE);
        break;
      case vbf_YOFF16:
        readInt16(inA, k, in.yOffE);
        break;
      case vbf_LAYERS:
        ebs_readField(inA, k, in.layersE);
        break;
      case vbf_WORDS:
        readWords(inA, k, version, in);
        break;
      case vbf_WORDS2:
        ebs_readField(inA, k, in.words2E);
        break;
      case vbf_SHORTS:
        ebs_readField(inA, k, in.shortsE);
        break;
      case vbf_FLOATS:
        ebs_readField(inA, k, in.floatsE);
        break;
      case vbf_FACTOR:
        ebs_readField(inA, k, in.factorE);
        break;
      case vbf_SHIFT:
        ebs_readField(inA, k, in.shiftE);
        break;
      case vbf_SUM_OFFS:
        ebs_readField(inA, k, in.sumOffsE);
        break;
    }
  }
  // On refusal the stream has already been consumed, but dataE is untouched.
  take(in, (std::string("esm_InStream& ") + pid().name() + "::read( esm_InStream& inA )").c_str());
  return inA;
}

void vbf_PatternFeature::data(const vbf_PatternData& dataA) {
  take(dataA,
       (std::string("void ") + pid().name() + "::data( const vbf_PatternData& dataA )").c_str());
}

// Assignment comes last, so an ert_Error from either size check or from the class's check leaves
// dataE unchanged.
void vbf_PatternFeature::take(const vbf_PatternData& dataA, const char* functionA) {
  vbf_checkNotNegative(dataA.widthE, "patch width", functionA);
  vbf_checkNotNegative(dataA.heightE, "patch height", functionA);
  check(dataA, functionA);
  dataE = dataA;
}
