/*
 * Holds a plain vqc template: sizeE quantised values of bitsE bits each, packed packSizeE to a
 * word in dataE, along with a format id, an inv norm and an image stamp. The fields travel two
 * ways. One is a text record through write and read, which must list them in the same order. The
 * other is a flat word array through exportArr and importArr. In that array word 0 is the byte
 * count, word 1 the class id, word 2 the export format number, words 3 to 9 the fields and the
 * data word count, and word 10 the checksum complement, with the data words after the header.
 */
#include "vision/zendrik_legacy/vqc/Cue.h"

#include <cstring>

#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/vqc/Checksum.h"
#include "vision/zendrik_legacy/vqc/ClassRegistry.h"

namespace {

// kCueVersion is the text record's version. kCueClassId is written to word 1 of every export, and
// import refuses any other id there.
constexpr int32 kCueVersion = 100;
constexpr uint32 kCueClassId = 0x00423002;

const char* const kExportFunction =
    "int32 vqc_Cue::exportArr( uint32* arrA, int32 arrSizeA ) const";
const char* const kImportFunction =
    "int32 vqc_Cue::importArr( const uint32* arrA, int32 arrSizeA )";

// Row 2 of the class table is this class's id; pid() and the generic assignment both use it.
const ebs_ClassId& cueRow() { return vqc_classIdArrG[2]; }

// The byte count of a word count, in 32 bits as the template stores it.
int32 byteCount(int32 wordsA) { return static_cast<int32>(4u * static_cast<uint32>(wordsA)); }

// memcpy moves the float's bits into a word without breaking aliasing rules; bitsFloat does the
// reverse on import.
uint32 floatBits(float valueA) {
  uint32 bits;
  memcpy(&bits, &valueA, sizeof(bits));
  return bits;
}

float bitsFloat(uint32 bitsA) {
  float value;
  memcpy(&value, &bitsA, sizeof(value));
  return value;
}

}  // namespace

// Word 0 holds the template's length in bytes, and shifting it right by two gives the word count,
// which must fit in the given array. A 13-word template stores 52 and yields 13; the low two bits
// are dropped, so 53 also yields 13. A null array or a size below 1 is refused before word 0 is
// read.
int32 vqc_templateWords(const uint32* arrA, int32 arrSizeA, const char* functionA) {
  if (arrA == nullptr || arrSizeA < 1 || (arrA[0] >> 2) > static_cast<uint32>(arrSizeA)) {
    throw ert_Error("%s:\nCorrupt data", functionA);
  }
  return static_cast<int32>(arrA[0] >> 2);
}

// The message reports sizes in bytes, and 0 bytes allocated for a null array.
void vqc_checkExportSpace(const uint32* arrA, int32 arrSizeA, int32 wordsA, const char* functionA) {
  if (arrA == nullptr || arrSizeA < wordsA) {
    throw ert_Error(
        "%s:\ninsufficient external cue-memory allocated\n%i bytes required\n%i bytes allocated\n",
        functionA, byteCount(wordsA), arrA == nullptr ? 0 : byteCount(arrSizeA));
  }
}

vqc_Cue::vqc_Cue()
    : sizeE(0), bitsE(0), packSizeE(0), formatIdE(0), invNormE(1.0f), imageStampE(0) {}

// The ref-counter base is default-constructed, not copied from cueA; the fields then come over
// through the vqc_Cue assignment.
vqc_Cue::vqc_Cue(const vqc_Cue& cueA) : ert_RefCounter(), evc_Cue(cueA) { *this = cueA; }

// Delegating to the default constructor gives every field its default before the generic
// assignment runs.
vqc_Cue::vqc_Cue(const ebs_Object& objectA) : vqc_Cue() { *this = objectA; }

ebs_Object& vqc_Cue::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, cueRow(),
                      "ebs_Object& vqc_Cue::operator=( const ebs_Object& objectA ) ");
}

// Goes through the ebs_Object overload, so any evc_Cue takes the ebs_assignAs path against this
// class's id.
evc_Cue& vqc_Cue::operator=(const evc_Cue& cueA) {
  operator=(static_cast<const ebs_Object&>(cueA));
  return *this;
}

vqc_Cue& vqc_Cue::operator=(const vqc_Cue& cueA) {
  sizeE = cueA.sizeE;
  bitsE = cueA.bitsE;
  packSizeE = cueA.packSizeE;
  dataE = cueA.dataE;
  formatIdE = cueA.formatIdE;
  invNormE = cueA.invNormE;
  imageStampE = cueA.imageStampE;
  return *this;
}

const ebs_ClassId& vqc_Cue::pid() const { return cueRow(); }

esm_OutStream& vqc_Cue::write(esm_OutStream& outA) const {
  ebs_writeShortHeader(outA, *this, kCueVersion);
  ebs_writeField(outA, "size =      ", sizeE);
  ebs_writeField(outA, "bits =      ", bitsE);
  ebs_writeField(outA, "pack size = ", packSizeE);
  ebs_writeField(outA, "data =      ", dataE);
  ebs_writeField(outA, "format id = ", formatIdE);
  ebs_writeField(outA, "inv norm =  ", invNormE);
  ebs_writeField(outA, "image stamp = ", imageStampE);
  return outA;
}

// Labels are matched without the padding write puts after them, and the fields must come in
// write's order.
esm_InStream& vqc_Cue::read(esm_InStream& inA) {
  ebs_readShortHeader(inA, *this, kCueVersion);
  ebs_readField(inA, "size =", sizeE);
  ebs_readField(inA, "bits =", bitsE);
  ebs_readField(inA, "pack size =", packSizeE);
  ebs_readField(inA, "data =", dataE);
  ebs_readField(inA, "format id =", formatIdE);
  ebs_readField(inA, "inv norm =", invNormE);
  ebs_readField(inA, "image stamp =", imageStampE);
  return inA;
}

// packSizeE must be set before this call. The word count rounds up and is computed in 64 bits, so
// sizeA + packSizeE - 1 cannot overflow: 16 values at 8 per word give 2 words, 17 give 3. The data
// is zeroed, and sizeA 0 gives no words.
void vqc_Cue::size(int32 sizeA) {
  if (packSizeE < 1 || sizeA < 0) {
    throw ert_Error("%s:\n%i values cannot be packed %i to a word",
                    "void vqc_Cue::size( int32 sizeA )", sizeA, packSizeE);
  }
  dataE.size(static_cast<int32>((static_cast<int64>(sizeA) + packSizeE - 1) / packSizeE), false);
  dataE.init(0);
  sizeE = sizeA;
}

int32 vqc_Cue::exportArrSize() const { return vqc_CUE_HEADER_WORDS + dataE.size(); }

int32 vqc_Cue::exportArr(uint32* arrA, int32 arrSizeA) const {
  const int32 words = exportArrSize();
  vqc_checkExportSpace(arrA, arrSizeA, words, kExportFunction);
  // Zeroing also clears word 10, so the checksum is taken with that word at 0 before its
  // complement is stored there; import accepts only arrays whose checksum is 0xFFFFFFFF.
  memset(arrA, 0, sizeof(uint32) * words);
  arrA[0] = static_cast<uint32>(byteCount(words));
  arrA[1] = kCueClassId;
  arrA[2] = 0;
  arrA[3] = static_cast<uint32>(formatIdE);
  arrA[4] = static_cast<uint32>(sizeE);
  arrA[5] = static_cast<uint32>(bitsE);
  arrA[6] = static_cast<uint32>(packSizeE);
  arrA[7] = floatBits(invNormE);
  arrA[8] = imageStampE;
  // Word 9 repeats the data word count; import checks it against the length in word 0.
  arrA[9] = static_cast<uint32>(dataE.size());
  int32 copied =
      words - vqc_CUE_HEADER_WORDS < dataE.size() ? words - vqc_CUE_HEADER_WORDS : dataE.size();
  if (copied > 0) memcpy(arrA + vqc_CUE_HEADER_WORDS, dataE.arrPtr(), sizeof(uint32) * copied);
  arrA[10] = ~vqc_checksum(arrA, words);
  return words;
}

int32 vqc_Cue::importArr(const uint32* arrA, int32 arrSizeA) {
  const int32 words = vqc_templateWords(arrA, arrSizeA, kImportFunction);
  // words is 0 when the byte count is below 4, and such arrays are refused here.
  if (words == 0 || vqc_checksum(arrA, words) != 0xFFFFFFFFu) {
    throw ert_Error("%s:\nChecksum error", kImportFunction);
  }
  // No template of one or two words sums to 0xFFFFFFFF with this class id:
  // words 1 and 2 lie inside the template when they are read.
  if (arrA[1] != kCueClassId) {
    throw ert_Error("%s:\nFormat Error (Different object associated)", kImportFunction);
  }
  if (arrA[2] != 0) {
    throw ert_Error("%s:\nFormat Error (Unsupported export format number)", kImportFunction);
  }
  // The || stops before word 9 is read when the template is shorter than the header, and words 3
  // to 8 are read only once this check passes.
  if (words < vqc_CUE_HEADER_WORDS ||
      arrA[9] != static_cast<uint32>(words - vqc_CUE_HEADER_WORDS)) {
    throw ert_Error("%s:\nCorrupt data", kImportFunction);
  }
  formatIdE = static_cast<int32>(arrA[3]);
  sizeE = static_cast<int32>(arrA[4]);
  bitsE = static_cast<int32>(arrA[5]);
  packSizeE = static_cast<int32>(arrA[6]);
  invNormE = bitsFloat(arrA[7]);
  imageStampE = arrA[8];
  const int32 dataWords = words - vqc_CUE_HEADER_WORDS;
  dataE.size(dataWords, false);
  if (dataWords > 0) {
    memcpy(dataE.arrPtr(), arrA + vqc_CUE_HEADER_WORDS, sizeof(uint32) * dataWords);
  }
  return words;
}
