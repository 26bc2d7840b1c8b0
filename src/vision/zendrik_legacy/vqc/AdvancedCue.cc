/*
 * Keeps a cue as one array of 32-bit words: an 11-word header followed by the cue's packed 4-bit
 * data. Fixed header slots hold the total byte size, class id, format id, checksum word, two
 * parity words, a fixed-point score, the cue size and the inverse norm. Converting a plain vqc_Cue
 * runs alloc() to lay out the header, copies the data, then runs finalize() to set the checksum
 * and parity words and verify the array. firstFault() runs the checks in a fixed order, and
 * checkConsistency() turns its code into an error after importArr and finalize().
 */
#include "vision/zendrik_legacy/vqc/AdvancedCue.h"

#include <cmath>
#include <cstring>

#include "vision/zendrik_legacy/ebs/BlockRecord.h"
#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/vqc/Checksum.h"
#include "vision/zendrik_legacy/vqc/ClassRegistry.h"
#include "vision/zendrik_legacy/vqc/Cue.h"

namespace {

constexpr int32 kAdvancedCueVersion = 100;
// A cue of size s has s / 8 data words after these, so there are n = s / 8 + 11 words in all; e.g.
// s = 64 gives 19.
constexpr int32 kHeaderWords = 11;
constexpr int32 kChecksumWord = 2;
constexpr int32 kParityWord = 4;
constexpr int32 kNegatedParityWord = 5;
constexpr int32 kScoreWord = 6;

const char* const kAssignFunction =
    "ebs_Object& vqc_AdvancedCue::operator=( const ebs_Object& objectA )";
const char* const kConsistencyFunction = "void vqc_AdvancedCue::checkConsistency() const";

const ebs_ClassId& plainCueRow() { return vqc_classIdArrG[2]; }
const ebs_ClassId& advancedCueRow() { return vqc_classIdArrG[16]; }

}  // namespace

vqc_AdvancedCue::vqc_AdvancedCue(const vqc_AdvancedCue& cueA) : ert_RefCounter(), evc_Cue(cueA) {
  *this = cueA;
}

vqc_AdvancedCue::vqc_AdvancedCue(const ebs_Object& objectA) { *this = objectA; }

ebs_Object& vqc_AdvancedCue::operator=(const ebs_Object& objectA) {
  // Another advanced cue is copied word for word; otherwise the source must be a plain vqc_Cue.
  if (const vqc_AdvancedCue* other = ebs_objectAs<vqc_AdvancedCue>(objectA, advancedCueRow())) {
    return *this = *other;
  }
  const vqc_Cue* cue = ebs_objectAs<vqc_Cue>(objectA, plainCueRow());
  if (cue == nullptr) {
    ebs_refuseConversion("ebs_Object& vqc_AdvancedCue::operator=( const ebs_Object& objectA ) ",
                         objectA.pid(), pid());
  }
  // 4 bits per value means 8 values per data word, the packing the word copy below assumes.
  if (cue->bits() != 4) {
    throw ert_Error("%s:\ncueL.bits() == %i, 4 expected", kAssignFunction, cue->bits());
  }
  // A cue read from a record may hold fewer data words than its size needs
  // (sizes alloc refuses are left to it).
  if (cue->size() > 0 && (cue->size() & 7) == 0 && cue->data().size() < cue->size() / 8) {
    throw ert_Error("%s:\ncueL holds %i data words, %i values need %i", kAssignFunction,
                    cue->data().size(), cue->size(), cue->size() / 8);
  }
  // alloc zeroes the words and fills the size, class and default score slots; the format id and
  // inverse norm are added after it.
  alloc(cue->size());
  uint32* target = words();
  target[3] = cue->formatId();
  float invNorm = cue->invNorm();
  // The float's bit pattern is stored unchanged in word 8.
  memcpy(&target[8], &invNorm, sizeof(uint32));
  if (cue->size() >= 8) {
    // Data words follow the header; the only size below 8 that alloc accepts is 0, which has no
    // data.
    memcpy(target + kHeaderWords, cue->data().arrPtr(), sizeof(uint32) * (cue->size() / 8));
  }
  // Runs last so the checksum and parity cover every word written above.
  finalize();
  return *this;
}

evc_Cue& vqc_AdvancedCue::operator=(const evc_Cue& cueA) {
  operator=(static_cast<const ebs_Object&>(cueA));
  return *this;
}

vqc_AdvancedCue& vqc_AdvancedCue::operator=(const vqc_AdvancedCue& cueA) {
  // Copies the word array only; its header already holds the checksum and parity.
  arrE = cueA.arrE;
  return *this;
}

const ebs_ClassId& vqc_AdvancedCue::pid() const { return advancedCueRow(); }

esm_OutStream& vqc_AdvancedCue::write(esm_OutStream& outA) const {
  ebs_writeShortHeader(outA, *this, kAdvancedCueVersion);
  ebs_beginBlock(outA);
  ebs_writeField(outA, "data = ", arrE);
  ebs_endBlock(outA);
  return outA;
}

esm_InStream& vqc_AdvancedCue::read(esm_InStream& inA) {
  ebs_readShortHeader(inA, *this, kAdvancedCueVersion);
  // Binary records hold the raw array; text records wrap it in a block with a data field.
  if (!inA.ascii()) {
    arrE.read(inA);
    return inA;
  }
  ebs_readBlock(inA, [&] { ebs_readBlockField(inA, "data", arrE); });
  return inA;
}

void vqc_AdvancedCue::free() { arrE.free(); }

// Fewer than 11 words means no header, so the accessors fall back to evc_Cue.
bool vqc_AdvancedCue::hasHeader() const { return arrE.size() >= kHeaderWords; }

uint32 vqc_AdvancedCue::formatId() const { return hasHeader() ? words()[3] : evc_Cue::formatId(); }

float vqc_AdvancedCue::score() const {
  if (!hasHeader()) return evc_Cue::score();
  // Word 6 is read as signed fixed point; 3.7252903e-9 is close to 1 / 268435456, so this undoes
  // fixedScore and -1 reads back as about -1.
  float fixed = static_cast<float>(static_cast<int32>(words()[kScoreWord]));
  return static_cast<float>(static_cast<double>(fixed) * 3.7252903e-9);
}

int32 vqc_AdvancedCue::fixedScore(float scoreA) {
  // E.g. 0.5 gives 134217728; a magnitude of about 8 or more would not round into int32 and is
  // refused, as is NaN.
  double scaled = static_cast<double>(scoreA * 268435456.0f);
  if (!(scaled > -2147483648.5 && scaled < 2147483647.5)) {
    throw ert_Error("%s:\nscore %g is outside the fixed-point range",
                    "void vqc_AdvancedCue::score( float scoreA )", static_cast<double>(scoreA));
  }
  return static_cast<int32>(lrint(scaled));
}

void vqc_AdvancedCue::score(float scoreA) {
  if (!hasHeader()) {
    throw ert_Error("%s:\ncue is empty", "void vqc_AdvancedCue::score( float scoreA )");
  }
  int32 fixed = fixedScore(scoreA);
  int32 hamming = 0;
  // Soundness is checked before the score word changes: a sound array is re-finalized with the new
  // score, while a faulty one only gets the new word.
  bool sound = firstFault(hamming) == 0;
  words()[kScoreWord] = static_cast<uint32>(fixed);
  if (sound) finalize();
}

int32 vqc_AdvancedCue::exportArr(uint32* arrA, int32 arrSizeA) const {
  const int32 n = arrE.size();
  vqc_checkExportSpace(arrA, arrSizeA, n,
                       "int32 vqc_AdvancedCue::exportArr( uint32* arrA, int32 arrSizeA ) const");
  if (n > 0) memcpy(arrA, words(), sizeof(uint32) * n);
  return n;
}

int32 vqc_AdvancedCue::importArr(const uint32* arrA, int32 arrSizeA) {
  // The copy replaces arrE before it is checked, so a damaged template throws with the new words
  // already in place.
  const int32 n = vqc_templateWords(
      arrA, arrSizeA, "int32 vqc_AdvancedCue::importArr( const uint32* arrA, int32 arrSizeA )");
  arrE.size(n, false);
  if (n > 0) memcpy(words(), arrA, sizeof(uint32) * n);
  checkConsistency();
  return n;
}

void vqc_AdvancedCue::alloc(int32 cueSizeA) {
  const char* function = "void vqc_AdvancedCue::alloc( int32 cueSizeA )";
  // With this order, a negative size that is not a multiple of 8 reports the multiple error; -8
  // passes this test and fails the next one.
  if ((cueSizeA & 7) != 0) {
    throw ert_Error("%s:\ncueSizeA (%i) must be mutiple of 8", function, cueSizeA);
  }
  if (cueSizeA < 0) throw ert_Error("%s:\ncueSizeA (%i) is negative", function, cueSizeA);
  // E.g. cueSizeA 16 gives 2 data words and n = 13, so word 0 holds 52 bytes.
  const int32 n = (cueSizeA >> 3) + kHeaderWords;
  arrE.size(n, false);
  arrE.init(0);
  uint32* target = words();
  target[0] = static_cast<uint32>(4 * n);
  target[1] = pid().id();
  target[7] = static_cast<uint32>(cueSizeA);
  // Default score of -1 in fixed point, -268435456.
  target[kScoreWord] = static_cast<uint32>(fixedScore(-1.0f));
}

void vqc_AdvancedCue::finalize() {
  vqc_checksumSetup(words(), arrE.size(), kChecksumWord);
  vqc_hammingSetup(words(), arrE.size(), kParityWord, kNegatedParityWord);
  checkConsistency();
}

int32 vqc_AdvancedCue::firstFault(int32& hammingA) const {
  const int32 n = arrE.size();
  // Ten words or fewer cannot hold the 11-word header.
  if (n <= 10) return 1;
  hammingA = vqc_hammingTest(words(), n, kParityWord, kNegatedParityWord);
  if (hammingA != vqc_HAMMING_OK) return 2;
  // With the checksum word set by finalize, the checksum over the whole array comes to all ones.
  if (vqc_checksum(words(), n) != 0xFFFFFFFFu) return 3;
  // Word 0 must hold the byte size, e.g. 52 for 13 words.
  if (4 * static_cast<int64>(n) != words()[0]) return 4;
  // Word 7, the cue size, must equal 8 * (n - 11); e.g. 16 for 13 words.
  if (8 * static_cast<int64>(n) != static_cast<int64>(static_cast<int32>(words()[7])) + 88) {
    return 5;
  }
  return 0;
}

void vqc_AdvancedCue::checkConsistency() const {
  int32 hamming = 0;
  // Only the first fault found is reported, in the order the checks run in firstFault.
  switch (firstFault(hamming)) {
    case 0:
      return;
    case 1:
      throw ert_Error("%s:\ncue is empty", kConsistencyFunction);
    case 2:
      if (hamming == vqc_HAMMING_DOUBLE) {
        throw ert_Error("%s:\nDouble parity error.", kConsistencyFunction);
      }
      if (hamming == vqc_HAMMING_CORRECTABLE) {
        throw ert_Error("%s:\nCorrectable parity error.", kConsistencyFunction);
      }
      throw ert_Error("%s:\nHamming test error code '%i'", kConsistencyFunction, hamming);
    case 3:
      throw ert_Error("%s:\nChecksum error.", kConsistencyFunction);
    case 4:
      throw ert_Error("%s:\nIncorrect total size. (%i vs. %i)", kConsistencyFunction,
                      static_cast<int32>(4u * static_cast<uint32>(arrE.size())),
                      static_cast<int32>(words()[0]));
    default:
      throw ert_Error("%s:\nInconsistent size values.", kConsistencyFunction);
  }
}
