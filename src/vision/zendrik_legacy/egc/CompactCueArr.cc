/*
 * Holds arrays of magnitude-and-phase Gabor jets in two compressed forms and converts between them
 * and egc_APhHomCueArr. egc_APhCompactCueArr keeps each jet element as two int16 values: a
 * magnitude in units of 2^-14 and the raw 16-bit phase. egc_APhReducedCueArr packs each element
 * into absBits + phsBits bits inside 32-bit words. Both keep an egc_TemplateParam from which the
 * Gabor parameters are rebuilt, and both export and import flat uint32 blobs and write and read
 * field streams. Imports and reads gather the fields into locals and cross-check the sizes before
 * storing them. The compact import also accepts a reduced blob and decodes it.
 */
#include "vision/zendrik_legacy/egc/CompactCueArr.h"

#include <cmath>
#include <cstring>
#include <string>

#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/egc/ClassRows.h"

namespace {

// Written into every blob and stream. checkVersion refuses blobs that carry a higher number.
constexpr int32 kTemplateVersion = 100;
// The compact blob header fills words 0 to 11 and the reduced header fills words 0 to 10. The
// element data starts right after the header.
constexpr int32 kCompactHeaderWords = 12;
constexpr int32 kReducedHeaderWords = 11;
// Bounds 2 x elements, so the int16 value array of a compact array keeps an int32 size.
constexpr int64 kInt32Max = 2147483647LL;

// Function signatures used as error prefixes. The compact import also uses its own signature when
// it decodes a reduced blob.
const char* const kCompactImport =
    "int32 egc_APhCompactCueArr::importArr( const uint32* arrA, int32 arrSizeA )";
const char* const kReducedImport =
    "int32 egc_APhReducedCueArr::importArr( const uint32* arrA, int32 arrSizeA )";
const char* const kCompactStore =
    "void egc_APhCompactCueArr::cue( int32 indexA, const evc_Cue& cueA ) const";

// memcpy moves the exact bit pattern, so a float survives an export and import unchanged, NaN
// included.
uint32 floatBits(float valueA) {
  uint32 bits;
  std::memcpy(&bits, &valueA, sizeof(bits));
  return bits;
}

float bitsFloat(uint32 bitsA) {
  float value;
  std::memcpy(&value, &bitsA, sizeof(value));
  return value;
}

// Every blob check failure leaves through this throw, with the signature on the first line and the
// reason on the second.
[[noreturn]] void importError(const char* functionA, const char* textA) {
  throw ert_Error("%s:\n%s\n", functionA, textA);
}

// The int16 code of a magnitude: magnitude x 16384, ties to even, within
// the int16 range (a value that is not a number becomes 0).
int16 magnitudeCode(float magnitudeA) {
  // For example, 0.5 gives 8192, 1.0 gives 16384, and 2.5 gives 40960, which then saturates to
  // 32767.
  const float scaled = std::nearbyint(magnitudeA * 16384.0f);
  // NaN is the only value that compares unequal to itself.
  if (!(scaled == scaled)) return 0;
  if (scaled >= 32767.0f) return 32767;
  if (scaled <= -32768.0f) return -32768;
  return static_cast<int16>(scaled);
}

// Packed words for nA elements of absBitsA + phsBitsA bits, or -1 when the
// bit count leaves int32 words.
int64 packedWords(int64 nA, int32 absBitsA, int32 phsBitsA) {
  // Rounds up to whole words. For example, 80 elements at 8 + 8 bits are 1280 bits, or 40 words,
  // and 3 elements at 8 + 14 bits are 66 bits, or 3 words.
  const int64 bits = nA * (absBitsA + phsBitsA);
  return (bits + 31) / 32;
}

bool validBits(int32 absBitsA, int32 phsBitsA) {
  // The upper bounds keep the decoder shifts 14 - absBits and 16 - phsBits from going negative.
  // They also keep one code at no more than 30 bits.
  return absBitsA >= 1 && absBitsA <= 14 && phsBitsA >= 1 && phsBitsA <= 16;
}

// Levels and directions within the caps of a compact parameter set, and
// cues x block x 2 values within int32; returns the number of elements or -1.
int64 templateElements(const egc_TemplateParam& paramA, int64 cuesA) {
  // Negative counts and counts above the module caps are refused, so hostile blob or stream values
  // cannot produce a block size.
  if (paramA.levelsE < 0 || paramA.levelsE > egc_MAX_GABOR_LEVELS || paramA.directionsE < 0 ||
      paramA.directionsE > egc_MAX_GABOR_DIRECTIONS || cuesA < 0) {
    return -1;
  }
  const int64 elements = cuesA * paramA.blockSize();
  // The factor 2 is there because a compact array stores two int16 values per element.
  return 2 * elements > kInt32Max ? -1 : elements;
}

// Reads levels, directions and the four numbers from the blob words of the
// reduced layout (levels | directions << 16 at wordA, the floats after it).
void readReducedParam(const uint32* arrA, egc_TemplateParam& paramA) {
  // The caller must already have checked that the header words exist; checkReducedBlob does this
  // before calling.
  paramA.levelsE = arrA[4] & 0xFFFF;
  paramA.directionsE = arrA[4] >> 16;
  paramA.maximumE = bitsFloat(arrA[5]);
  paramA.factorE = bitsFloat(arrA[6]);
  paramA.sigmaE = bitsFloat(arrA[7]);
  paramA.precisionE = bitsFloat(arrA[8]);
}

// The header of a reduced blob checked against its size word; returns the
// number of elements.
int64 checkReducedBlob(const uint32* arrA, int32 arrSizeA, const char* functionA, int32& absBitsA,
                       int32& phsBitsA, egc_TemplateParam& paramA, int32& cuesA) {
  // Word 0 must cover the header before words 3 to 10 are read. checkBlobStart has already made
  // sure that word 0 does not exceed the buffer.
  if (arrA[0] < kReducedHeaderWords) importError(functionA, "Data corrupt");
  // Casting each half of word 3 to int16 turns halves above 0x7FFF into negative numbers, which
  // validBits then refuses.
  absBitsA = static_cast<int16>(arrA[3] & 0xFFFF);
  phsBitsA = static_cast<int16>(arrA[3] >> 16);
  readReducedParam(arrA, paramA);
  cuesA = static_cast<int32>(arrA[9]);
  const int64 words = arrA[10];
  const int64 elements = templateElements(paramA, cuesA);
  // For example, 2 cues with a block of 40 at 8 + 8 bits give 80 elements and 40 words. Word 10
  // must then be 40 and word 0 must be 51.
  if (!validBits(absBitsA, phsBitsA) || elements < 0 ||
      words != packedWords(elements, absBitsA, phsBitsA) || words + kReducedHeaderWords > arrSizeA ||
      words + kReducedHeaderWords != arrA[0]) {
    importError(functionA, "Data corrupt");
  }
  return elements;
}

// Checks the size and version words common to both blobs.
void checkBlobStart(const uint32* arrA, int32 arrSizeA, const char* functionA) {
  // Words 0 to 2 (size, class id, version) are read before anything else, so at least three words
  // are required. The declared size may not exceed the buffer.
  if (arrA == nullptr || arrSizeA < 3 || arrA[0] > static_cast<uint32>(arrSizeA)) {
    importError(functionA, "Buffer too small");
  }
}

void checkVersion(const uint32* arrA, const char* functionA) {
  // Blobs with an older or equal version pass; only newer ones are refused.
  if (arrA[2] > static_cast<uint32>(kTemplateVersion)) importError(functionA, "Version mismatch");
}

[[noreturn]] void idMismatch(const char* functionA, uint32 idA) {
  std::string name;
  // A registered id is reported by its class name through ebs_ClassId. Any other id is printed in
  // hex.
  if (ebs_validClassId(idA)) {
    ebs_ClassId cid;
    name = cid.create(idA).name();
  } else {
    char text[32];
    snprintf(text, sizeof(text), "0x%X", idA);
    name = text;
  }
  const std::string message = "Object id mismatch (detected id is of object " + name + ")";
  importError(functionA, message.c_str());
}

// Appends codes to a word array, least significant bit first.
class BitWriter {
 public:
  // The target array must already hold every word that will be flushed, because BitWriter never
  // resizes it; packValues sizes it first.
  explicit BitWriter(ebs_IntArr& wordsA) : wordsE(wordsA), wordE(0), bitsE(0), bitE(0) {}
  void add(uint32 codeA, int32 bitsA) {
    // codeA must have no bits above bitsA. bitE stays below 32 between calls and a code has at
    // most 30 bits, so the 64-bit accumulator never overflows.
    bitsE |= static_cast<uint64_t>(codeA) << bitE;
    bitE += bitsA;
    while (bitE >= 32) flushWord();
  }
  void finish() {
    // Writes the last partial word. Its unused high bits are zero.
    if (bitE > 0) flushWord();
  }

 private:
  void flushWord() {
    // Moves the low 32 accumulated bits into the next word and shifts the rest down.
    wordsE[wordE++] = static_cast<int32>(static_cast<uint32>(bitsE));
    bitsE >>= 32;
    bitE = bitE > 32 ? bitE - 32 : 0;
  }
  ebs_IntArr& wordsE;
  int32 wordE;
  uint64_t bitsE;
  int32 bitE;
};

// Packs nA elements (magnitude and phase values) into wordsA.
void packValues(const int16* valuesA, int64 nA, int32 absBitsA, int32 phsBitsA,
                ebs_IntArr& wordsA) {
  wordsA.size(static_cast<int32>(packedWords(nA, absBitsA, phsBitsA)), false);
  BitWriter writer(wordsA);
  // For example, 8 magnitude bits give a largest code of 255.
  const int32 absMax = (1 << absBitsA) - 1;
  for (int64 e = 0; e < nA; ++e) {
    const int32 m = valuesA[2 * e];
    const int32 p = valuesA[2 * e + 1];
    // Rounds m / 2^(14 - absBits). For example, with 8 bits, m = 8192 gives 8192 >> 5 = 256, then
    // (256 + 1) >> 1 = 128. At 14 bits the code is used unchanged.
    int32 magnitude = absBitsA < 14 ? ((m >> (13 - absBitsA)) + 1) >> 1 : m;
    // Magnitudes saturate instead of wrapping to small codes.
    if (magnitude > absMax) magnitude = absMax;
    if (magnitude < 0) magnitude = 0;
    // With 8 phase bits, p = -1 (0xFFFF) gives -1 >> 7 = -1, then (0) >> 1 = 0. The mask then
    // wraps the code into 8 bits, so rounding past the top wraps to 0.
    const int32 phase =
        (phsBitsA < 16 ? ((p >> (15 - phsBitsA)) + 1) >> 1 : p) & (0xFFFF >> (16 - phsBitsA));
    // Within each code, the phase sits above the magnitude, and codes follow one another without
    // gaps.
    writer.add(static_cast<uint32>(phase) << absBitsA | static_cast<uint32>(magnitude),
               absBitsA + phsBitsA);
  }
  writer.finish();
}

}  // namespace

// ---------------------------------------------------------------------------
// egc_TemplateParam

void egc_TemplateParam::set(const egc_GaborParam& paramA) {
  // A regular grid, with one kernel per level and direction, is described by its six creation
  // numbers.
  const int32 n = paramA.size();
  if (n == paramA.levels() * paramA.directions()) {
    levelsE = paramA.levels();
    directionsE = paramA.directions();
    maximumE = paramA.maximum();
    factorE = paramA.factor();
    sigmaE = paramA.sigma();
    precisionE = paramA.precision();
    return;
  }
  // An explicit kernel set: directions run until the first kernel after
  // kernel 0 whose wave vector lies on the x axis.
  const ets_Float2DVecArr& k = paramA.kArr();
  // For example, 40 kernels whose kernel 8 has yE == 0 give 8 directions, 5 levels (40 / 8) and
  // factor k[8].xE / k[0].xE. If n is not a multiple of the direction count, the division
  // truncates.
  int32 directions = 1;
  while (directions < n && k[directions].yE != 0) ++directions;
  directionsE = directions;
  levelsE = n / directions;
  maximumE = k[0].xE;
  // A set that never returns to the x axis counts as a single level with factor 1.
  factorE = directions < n ? k[directions].xE / maximumE : 1.0f;
  // Only the first sigma and the first precision of the set are kept.
  sigmaE = paramA.sigmaArr()[0];
  precisionE = paramA.precisionArr()[0];
}

// Always rebuilds a regular grid from the six numbers, so an explicit kernel set comes back in
// that form.
egc_GaborParam egc_TemplateParam::gaborParam() const {
  egc_GaborParam param;
  param.create(levelsE, directionsE, maximumE, factorE, sigmaE, precisionE);
  return param;
}

// ---------------------------------------------------------------------------
// egc_APhCompactCueArr

egc_APhCompactCueArr::egc_APhCompactCueArr(const egc_APhCompactCueArr& arrA)
    : egc_APhCompactCueArr() {
  *this = arrA;
}

// The object is default-constructed first and then assigned through the dispatching operator
// below.
egc_APhCompactCueArr::egc_APhCompactCueArr(const ebs_Object& objectA) : egc_APhCompactCueArr() {
  *this = objectA;
}

ebs_Object& egc_APhCompactCueArr::operator=(const ebs_Object& objectA) {
  // A full jet array is converted, and so is a reduced array. Any other object goes to
  // ebs_assignAs with this class's row.
  if (const auto* arr = ebs_objectAs<egc_APhHomCueArr>(objectA, aPhHomCueArrRow())) {
    return *this = *arr;
  }
  if (const auto* reduced = ebs_objectAs<egc_APhReducedCueArr>(objectA, aPhReducedCueArrRow())) {
    return *this = *reduced;
  }
  return ebs_assignAs(*this, objectA, aPhCompactCueArrRow(),
                      "ebs_Object& egc_APhCompactCueArr::operator=( const ebs_Object& objectA ) ");
}

evc_CueCollection& egc_APhCompactCueArr::operator=(const evc_CueCollection& collectionA) {
  operator=(static_cast<const ebs_Object&>(collectionA));
  return *this;
}

egc_APhCompactCueArr& egc_APhCompactCueArr::operator=(const egc_APhCompactCueArr& arrA) {
  // The self-assignment guard. The scratch jet workJetE is not copied.
  if (this == &arrA) return *this;
  dataE = arrA.dataE;
  blockSizeE = arrA.blockSizeE;
  cuesE = arrA.cuesE;
  paramE = arrA.paramE;
  return *this;
}

egc_APhCompactCueArr& egc_APhCompactCueArr::operator=(const egc_APhHomCueArr& arrA) {
  egc_TemplateParam param;
  param.set(arrA.gaborParam());
  const int64 elements = templateElements(param, arrA.size());
  // Refuses jets shorter than the block. Longer jets keep only their first blockSize entries, as
  // storeJet reads only that many.
  if (elements < 0 || param.blockSize() > arrA.jetLength()) {
    throw ert_RangeError(
        "egc_APhCompactCueArr& egc_APhCompactCueArr::operator=( const egc_APhHomCueArr& "
        "aphHomCueArrA ): %i jets of %i elements for blocks of %i",
        arrA.size(), arrA.jetLength(), param.blockSize());
  }
  paramE = param;
  blockSizeE = param.blockSize();
  cuesE = arrA.size();
  dataE.size(static_cast<int32>(2 * elements), false);
  for (int32 i = 0; i < cuesE; ++i) {
    // A normalized copy is stored, so the source array is left untouched.
    egc_APhCue jet(arrA.jet(i));
    jet.normalize();
    storeJet(i, jet);
  }
  return *this;
}

// The values decoded here are the reduced codes scaled back up, so their precision is that of the
// reduced bit widths.
egc_APhCompactCueArr& egc_APhCompactCueArr::operator=(const egc_APhReducedCueArr& arrA) {
  ebs_ShortArr values;
  arrA.extractCues(values);
  paramE = arrA.templateParam();
  blockSizeE = paramE.blockSize();
  cuesE = arrA.size();
  dataE = values;
  return *this;
}

const ebs_ClassId& egc_APhCompactCueArr::pid() const { return aPhCompactCueArrRow(); }

// Only the parameters and the block size change. cuesE and dataE stay as they were.
void egc_APhCompactCueArr::gaborParam(const egc_GaborParam& paramA) {
  paramE.set(paramA);
  blockSizeE = paramE.blockSize();
}

void egc_APhCompactCueArr::init(int32 nA, const egc_GaborParam& paramA) {
  egc_TemplateParam param;
  param.set(paramA);
  const int64 elements = templateElements(param, nA);
  if (elements < 0) {
    throw ert_RangeError(
        "void egc_APhCompactCueArr::init( int32 sizeA, const egc_GaborParam& gaborParamA ): %i "
        "jets of %i x %i elements",
        nA, param.levelsE, param.directionsE);
  }
  paramE = param;
  blockSizeE = param.blockSize();
  cuesE = nA;
  dataE.size(static_cast<int32>(2 * elements), false);
}

void egc_APhCompactCueArr::storeJet(int32 indexA, const egc_APhCue& jetA) {
  // Jet i starts at 2 x i x blockSizeE int16 values, computed in int64. storeJet checks neither
  // the index nor the jet length; its callers do.
  int16* values = dataE.arrPtr() + 2 * static_cast<int64>(indexA) * blockSizeE;
  for (int32 k = 0; k < blockSizeE; ++k) {
    // The magnitude is quantized; the phase keeps its raw 16-bit value.
    values[2 * k] = magnitudeCode(jetA[k].absE);
    values[2 * k + 1] = static_cast<int16>(jetA[k].phaseE.phaseE);
  }
}

void egc_APhCompactCueArr::cue(int32 indexA, const evc_Cue& cueA) {
  const auto* jet = ebs_objectAs<egc_APhCue>(cueA, aPhCueRow());
  if (jet == nullptr) {
    throw ert_Error("%s:\ncueA (%s) must be egc_APhCue", kCompactStore, cueA.pid().name());
  }
  // Normalization works on the member scratch copy, so the caller's cue is not modified. The size
  // is checked after normalizing.
  workJetE = *jet;
  workJetE.normalize();
  if (workJetE.size() != blockSizeE) {
    throw ert_Error("%s:\ncueA (%s) has incorrect gabor parameter", kCompactStore,
                    cueA.pid().name());
  }
  if (indexA < 0 || indexA >= cuesE) {
    throw ert_Error("%s:\nindexA (%i) is out of range [ 0, %i ]", kCompactStore, indexA,
                    cuesE - 1);
  }
  storeJet(indexA, workJetE);
}

// This getter always throws; values can only be stored through the setter or read back by
// converting to egc_APhHomCueArr.
const evc_Cue& egc_APhCompactCueArr::cue(int32) const {
  throw ert_Error(
      "const evc_Cue& egc_APhCompactCueArr::cue( int32 indexA ) const:\nFunction is not "
      "implemented");
}

int32 egc_APhCompactCueArr::exportArrSize() const {
  // One word per element, holding both of its int16 values.
  return kCompactHeaderWords + (dataE.size() >> 1);
}

int32 egc_APhCompactCueArr::exportArr(uint32* arrA, int32 arrSizeA) const {
  const int32 size = exportArrSize();
  if (arrA == nullptr || size > arrSizeA) {
    throw ert_Error(
        "int32 egc_APhCompactCueArr::exportArr( uint32* arrA, int32 arrSizeA ) const:\nbuffer "
        "too small");
  }
  arrA[0] = static_cast<uint32>(size);
  arrA[1] = pid().id();
  arrA[2] = kTemplateVersion;
  arrA[3] = static_cast<uint32>(blockSizeE);
  arrA[4] = static_cast<uint32>(cuesE);
  arrA[5] = static_cast<uint32>(paramE.levelsE);
  arrA[6] = static_cast<uint32>(paramE.directionsE);
  arrA[7] = floatBits(paramE.maximumE);
  arrA[8] = floatBits(paramE.factorE);
  arrA[9] = floatBits(paramE.sigmaE);
  arrA[10] = floatBits(paramE.precisionE);
  // Word 11 counts int16 values, which is twice the number of data words.
  arrA[11] = static_cast<uint32>(dataE.size());
  for (int32 m = 0; m < (dataE.size() >> 1); ++m) {
    // The magnitude goes in the low half and the phase in the high half.
    arrA[kCompactHeaderWords + m] = static_cast<uint16>(dataE[2 * m]) |
                                    static_cast<uint32>(static_cast<uint16>(dataE[2 * m + 1])) << 16;
  }
  return size;
}

int32 egc_APhCompactCueArr::importArr(const uint32* arrA, int32 arrSizeA) {
  checkBlobStart(arrA, arrSizeA, kCompactImport);
  egc_TemplateParam param;
  int32 cues = 0;
  ebs_ShortArr values;
  // The class id in word 1 selects the layout.
  if (arrA[1] == pid().id()) {
    checkVersion(arrA, kCompactImport);
    // Word 0 has been checked against the buffer size, so requiring at least 12 header words makes
    // words 3 to 11 readable.
    if (arrA[0] < kCompactHeaderWords) importError(kCompactImport, "Data corrupt");
    const int64 block = static_cast<int32>(arrA[3]);
    cues = static_cast<int32>(arrA[4]);
    param.levelsE = static_cast<int32>(arrA[5]);
    param.directionsE = static_cast<int32>(arrA[6]);
    param.maximumE = bitsFloat(arrA[7]);
    param.factorE = bitsFloat(arrA[8]);
    param.sigmaE = bitsFloat(arrA[9]);
    param.precisionE = bitsFloat(arrA[10]);
    const int64 valueCount = arrA[11];
    const int64 elements = templateElements(param, cues);
    // For example, 2 cues with a block of 40 give 80 elements, so word 11 must be 160 and word 0
    // must be 92.
    if (elements < 0 || block != param.blockSize() || valueCount != 2 * elements ||
        kCompactHeaderWords + elements != arrA[0]) {
      importError(kCompactImport, "Data corrupt");
    }
    values.size(static_cast<int32>(valueCount), false);
    for (int64 m = 0; m < elements; ++m) {
      const uint32 word = arrA[kCompactHeaderWords + m];
      values[static_cast<int32>(2 * m)] = static_cast<int16>(word & 0xFFFF);
      values[static_cast<int32>(2 * m + 1)] = static_cast<int16>(word >> 16);
    }
  } else if (arrA[1] == aPhReducedCueArrRow().id()) {
    checkVersion(arrA, kCompactImport);
    int32 absBits = 0;
    int32 phsBits = 0;
    const int64 elements =
        checkReducedBlob(arrA, arrSizeA, kCompactImport, absBits, phsBits, param, cues);
    values.size(static_cast<int32>(2 * elements), false);
    // Decodes the packed words after the reduced header into the same magnitude-and-phase int16
    // pairs that the compact layout uses.
    egc_APhReducedCueArr_extractCues(arrA + kReducedHeaderWords, static_cast<int32>(arrA[10]),
                                     static_cast<int32>(elements), static_cast<int16>(absBits),
                                     static_cast<int16>(phsBits), values.arrPtr(), values.size());
  } else {
    // Any other id throws with the detected class name.
    idMismatch(kCompactImport, arrA[1]);
  }
  // The members are replaced only after every check above has passed.
  paramE = param;
  blockSizeE = param.blockSize();
  cuesE = cues;
  dataE = values;
  // Returns the number of words the blob used, so a caller can step to the next blob.
  return static_cast<int32>(arrA[0]);
}

esm_OutStream& egc_APhCompactCueArr::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  // Fields are written in a fixed order, and read expects that same order and those labels.
  ebs_version(outA, pid(), kTemplateVersion, false);
  ebs_writeField(outA, "block size = ", blockSizeE);
  ebs_writeField(outA, "cues =       ", cuesE);
  ebs_writeField(outA, "levels =     ", paramE.levelsE);
  ebs_writeField(outA, "directions = ", paramE.directionsE);
  ebs_writeField(outA, "maximum =    ", paramE.maximumE);
  ebs_writeField(outA, "factor =     ", paramE.factorE);
  ebs_writeField(outA, "sigma =      ", paramE.sigmaE);
  ebs_writeField(outA, "precision =  ", paramE.precisionE);
  ebs_writeField(outA, "data =       ", dataE);
  return outA;
}

esm_InStream& egc_APhCompactCueArr::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  ebs_version(inA, pid(), kTemplateVersion, false);
  int32 block = 0;
  int32 cues = 0;
  egc_TemplateParam param;
  ebs_ShortArr data;
  ebs_readField(inA, "block size =", block);
  ebs_readField(inA, "cues =", cues);
  ebs_readField(inA, "levels =", param.levelsE);
  ebs_readField(inA, "directions =", param.directionsE);
  ebs_readField(inA, "maximum =", param.maximumE);
  ebs_readField(inA, "factor =", param.factorE);
  ebs_readField(inA, "sigma =", param.sigmaE);
  ebs_readField(inA, "precision =", param.precisionE);
  ebs_readField(inA, "data =", data);
  const int64 elements = templateElements(param, cues);
  // The block, the cue count and the data length must agree with the parameters.
  if (elements < 0 || block != param.blockSize() || data.size() != 2 * elements) {
    inA.parseError("esm_InStream& egc_APhCompactCueArr::read( esm_InStream& inA ): %i values "
                   "for %i cues of %i x %i elements (block size %i)",
                   data.size(), cues, param.levelsE, param.directionsE, block);
  }
  paramE = param;
  blockSizeE = block;
  cuesE = cues;
  dataE = data;
  return inA;
}

// The jet array of a compact template: magnitudes back to floats (x 2^-14).
egc_APhHomCueArr& egc_APhHomCueArr::operator=(const egc_APhCompactCueArr& arrA) {
  // The target is sized from the rebuilt parameters. The copy runs over the shorter of the two
  // arrays, so neither one is read past its end.
  init(arrA.size(), arrA.gaborParam());
  const int16* values = arrA.data().arrPtr();
  const int64 count = std::min<int64>(dataE.size(), arrA.data().size() / 2);
  for (int64 e = 0; e < count; ++e) {
    // Multiplying by 2^-14 undoes the 16384 scale; for example, code 8192 gives 0.5.
    dataE[static_cast<int32>(e)] =
        ebs_AbsPhase(values[2 * e] * 6.103515625e-05f, ebs_Phase(static_cast<uint16>(values[2 * e + 1])));
  }
  return *this;
}

// ---------------------------------------------------------------------------
// egc_APhReducedCueArr

egc_APhReducedCueArr::egc_APhReducedCueArr(const egc_APhReducedCueArr& arrA)
    : egc_APhReducedCueArr() {
  *this = arrA;
}

egc_APhReducedCueArr::egc_APhReducedCueArr(const ebs_Object& objectA) : egc_APhReducedCueArr() {
  *this = objectA;
}

ebs_Object& egc_APhReducedCueArr::operator=(const ebs_Object& objectA) {
  if (const auto* arr = ebs_objectAs<egc_APhHomCueArr>(objectA, aPhHomCueArrRow())) {
    return *this = *arr;
  }
  if (const auto* compact = ebs_objectAs<egc_APhCompactCueArr>(objectA, aPhCompactCueArrRow())) {
    return *this = *compact;
  }
  return ebs_assignAs(*this, objectA, aPhReducedCueArrRow(),
                      "ebs_Object& egc_APhReducedCueArr::operator=( const ebs_Object& objectA ) ");
}

evc_CueCollection& egc_APhReducedCueArr::operator=(const evc_CueCollection& collectionA) {
  operator=(static_cast<const ebs_Object&>(collectionA));
  return *this;
}

egc_APhReducedCueArr& egc_APhReducedCueArr::operator=(const egc_APhReducedCueArr& arrA) {
  // The self-assignment guard, then a field-by-field copy.
  if (this == &arrA) return *this;
  absBitsE = arrA.absBitsE;
  phsBitsE = arrA.phsBitsE;
  paramE = arrA.paramE;
  cuesE = arrA.cuesE;
  dataE = arrA.dataE;
  return *this;
}

egc_APhReducedCueArr& egc_APhReducedCueArr::operator=(const egc_APhCompactCueArr& arrA) {
  const char* function =
      "egc_APhReducedCueArr& egc_APhReducedCueArr::operator=( const egc_APhCompactCueArr& "
      "aphCompactCueArrA )";
  // The bit widths come from this object, not from the source, so they must be set in range before
  // this assignment.
  if (absBitsE < 1 || absBitsE > 14) {
    throw ert_Error("%s:\nabsBitsE = '%i' is out of allowed range [1,14]", function, absBitsE);
  }
  if (phsBitsE < 1 || phsBitsE > 16) {
    throw ert_Error("%s:\nphsBitsE = '%i' is out of allowed range [1,16]", function, phsBitsE);
  }
  paramE = arrA.templateParam();
  cuesE = arrA.size();
  // The element count is cues x block, and both compact values of each element are packed.
  packValues(arrA.data().arrPtr(), static_cast<int64>(cuesE) * paramE.blockSize(), absBitsE,
             phsBitsE, dataE);
  return *this;
}

egc_APhReducedCueArr& egc_APhReducedCueArr::operator=(const egc_APhHomCueArr& arrA) {
  // Goes through the compact form, so the jets are normalized and first quantized to int16 before
  // being reduced to the bit widths.
  egc_APhCompactCueArr compact;
  compact = arrA;
  return *this = compact;
}

const ebs_ClassId& egc_APhReducedCueArr::pid() const { return aPhReducedCueArrRow(); }

// Only the parameters change. The packed words, the cue count and the bit widths stay as they
// were.
void egc_APhReducedCueArr::gaborParam(const egc_GaborParam& paramA) { paramE.set(paramA); }

int32 egc_APhReducedCueArr::elements() const {
  return static_cast<int32>(static_cast<int64>(cuesE) * paramE.blockSize());
}

const evc_Cue& egc_APhReducedCueArr::cue(int32) const {
  throw ert_Error(
      "const evc_Cue& egc_APhReducedCueArr::cue( int32 indexA ) const:\nFunction is not "
      "implemented");
}

void egc_APhReducedCueArr::extractCues(int16* arrA, int32 arrSizeA) const {
  const int32 n = elements();
  // The target needs two int16 values per element.
  if (arrSizeA < 2 * static_cast<int64>(n)) {
    throw ert_Error(
        "void egc_APhReducedCueArr::extractCues( int16* arrA, int32 arrSizrA ) const:\narrSizeA "
        "%i is too small (%i required)\n",
        arrSizeA, 2 * n);
  }
  // The int32 storage is read as raw uint32 words, the same bits that exportArr writes.
  egc_APhReducedCueArr_extractCues(reinterpret_cast<const uint32*>(dataE.arrPtr()), dataE.size(),
                                   n, absBitsE, phsBitsE, arrA, arrSizeA);
}

void egc_APhReducedCueArr::extractCues(ebs_ShortArr& arrA) const {
  // Sizes the target array to exactly two values per element before decoding into it.
  arrA.size(2 * elements(), false);
  extractCues(arrA.arrPtr(), arrA.size());
}

int32 egc_APhReducedCueArr::exportArrSize() const { return dataE.size() + kReducedHeaderWords; }

int32 egc_APhReducedCueArr::exportArr(uint32* arrA, int32 arrSizeA) const {
  const int32 size = exportArrSize();
  if (arrA == nullptr || size > arrSizeA) {
    throw ert_Error(
        "int32 egc_APhReducedCueArr::exportArr( uint32* arrA, int32 arrSizeA ) const:\nbuffer "
        "too small");
  }
  arrA[0] = static_cast<uint32>(size);
  arrA[1] = pid().id();
  arrA[2] = kTemplateVersion;
  // Word 3 holds absBits in the low half and phsBits in the high half. Word 4 holds levels and
  // directions in the same way.
  arrA[3] = static_cast<uint16>(absBitsE) | static_cast<uint32>(static_cast<uint16>(phsBitsE)) << 16;
  arrA[4] = static_cast<uint16>(paramE.levelsE) |
            static_cast<uint32>(static_cast<uint16>(paramE.directionsE)) << 16;
  arrA[5] = floatBits(paramE.maximumE);
  arrA[6] = floatBits(paramE.factorE);
  arrA[7] = floatBits(paramE.sigmaE);
  arrA[8] = floatBits(paramE.precisionE);
  arrA[9] = static_cast<uint32>(cuesE);
  arrA[10] = static_cast<uint32>(dataE.size());
  for (int32 i = 0; i < dataE.size(); ++i) arrA[kReducedHeaderWords + i] = static_cast<uint32>(dataE[i]);
  return size;
}

int32 egc_APhReducedCueArr::importArr(const uint32* arrA, int32 arrSizeA) {
  checkBlobStart(arrA, arrSizeA, kReducedImport);
  // Only reduced blobs are accepted here; compact blobs are refused with their class name.
  if (arrA[1] != pid().id()) idMismatch(kReducedImport, arrA[1]);
  checkVersion(arrA, kReducedImport);
  int32 absBits = 0;
  int32 phsBits = 0;
  egc_TemplateParam param;
  int32 cues = 0;
  // The element count that checkReducedBlob returns is not needed here; only its checks and the
  // fields it fills are used.
  checkReducedBlob(arrA, arrSizeA, kReducedImport, absBits, phsBits, param, cues);
  const int32 words = static_cast<int32>(arrA[10]);
  absBitsE = static_cast<int16>(absBits);
  phsBitsE = static_cast<int16>(phsBits);
  paramE = param;
  cuesE = cues;
  // The members are replaced only after checkReducedBlob has accepted the header.
  dataE.size(words, false);
  for (int32 i = 0; i < words; ++i) dataE[i] = static_cast<int32>(arrA[kReducedHeaderWords + i]);
  return static_cast<int32>(arrA[0]);
}

esm_OutStream& egc_APhReducedCueArr::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  ebs_version(outA, pid(), kTemplateVersion, false);
  ebs_writeField(outA, "abs bits =   ", absBitsE);
  ebs_writeField(outA, "phs bits =   ", phsBitsE);
  // Levels and directions go to the stream as int16, and read widens them back.
  ebs_writeField(outA, "levels =     ", static_cast<int16>(paramE.levelsE));
  ebs_writeField(outA, "directions = ", static_cast<int16>(paramE.directionsE));
  ebs_writeField(outA, "maximum =    ", paramE.maximumE);
  ebs_writeField(outA, "factor =     ", paramE.factorE);
  ebs_writeField(outA, "sigma =      ", paramE.sigmaE);
  // The cue count comes between sigma and precision, and read uses the same order.
  ebs_writeField(outA, "cues =       ", cuesE);
  ebs_writeField(outA, "precision =  ", paramE.precisionE);
  ebs_writeField(outA, "data =       ", dataE);
  return outA;
}

esm_InStream& egc_APhReducedCueArr::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  ebs_version(inA, pid(), kTemplateVersion, false);
  int16 absBits = 0;
  int16 phsBits = 0;
  int16 levels = 0;
  int16 directions = 0;
  egc_TemplateParam param;
  int32 cues = 0;
  ebs_IntArr data;
  ebs_readField(inA, "abs bits =", absBits);
  ebs_readField(inA, "phs bits =", phsBits);
  ebs_readField(inA, "levels =", levels);
  ebs_readField(inA, "directions =", directions);
  ebs_readField(inA, "maximum =", param.maximumE);
  ebs_readField(inA, "factor =", param.factorE);
  ebs_readField(inA, "sigma =", param.sigmaE);
  ebs_readField(inA, "cues =", cues);
  ebs_readField(inA, "precision =", param.precisionE);
  ebs_readField(inA, "data =", data);
  param.levelsE = levels;
  param.directionsE = directions;
  const int64 elements = templateElements(param, cues);
  // The packed word count must equal exactly what the bit widths and the cues x block elements
  // require.
  if (!validBits(absBits, phsBits) || elements < 0 ||
      data.size() != packedWords(elements, absBits, phsBits)) {
    inA.parseError("esm_InStream& egc_APhReducedCueArr::read( esm_InStream& inA ): %i words for "
                   "%i cues of %i x %i elements at %i + %i bits",
                   data.size(), cues, levels, directions, absBits, phsBits);
  }
  absBitsE = absBits;
  phsBitsE = phsBits;
  paramE = param;
  cuesE = cues;
  dataE = data;
  return inA;
}

// ---------------------------------------------------------------------------
// Decoding

void egc_APhReducedCueArr_extractCues(const uint32* arrA, int32 wordsA, int32 nA, int16 absBitsA,
                                      int16 phsBitsA, int16* dstA, int32 dstArrSizeA) {
  // The target must hold two int16 values per element.
  if (dstArrSizeA < 2 * static_cast<int64>(nA)) {
    throw ert_Error(
        "void egc_APhReducedCueArr_extractCues():\ndstArrSizeA %i is too small (%i required)\n",
        dstArrSizeA, 2 * nA);
  }
  if (!validBits(absBitsA, phsBitsA)) {
    throw ert_Error("void egc_APhReducedCueArr_extractCues():\nbits %i and %i outside [1,14] and "
                    "[1,16]\n",
                    absBitsA, phsBitsA);
  }
  const int32 codeBits = absBitsA + phsBitsA;
  const uint32 absMask = (1u << absBitsA) - 1;
  const uint32 phsMask = (1u << phsBitsA) - 1;
  // Words past wordsA read as 0, so decoding never reads beyond the array, and a code cut off at
  // the end decodes with zero high bits.
  auto word = [&](int64 indexA) -> uint64_t { return indexA < wordsA ? arrA[indexA] : 0; };
  for (int64 e = 0; e < nA; ++e) {
    // For example, with 22-bit codes, element 2 starts at bit 44, which is word 1 shifted by 12.
    // Two words hold any code, because the shift (at most 31) plus the code (at most 30 bits) fits
    // in 64 bits.
    const int64 bit = e * codeBits;
    const int64 index = bit >> 5;
    const uint64_t pair = word(index) | word(index + 1) << 32;
    const uint32 code = static_cast<uint32>(pair >> (bit & 31));
    // The magnitude is scaled back to 14 bits; for example, code 128 at 8 bits gives 128 << 6 =
    // 8192.
    dstA[2 * e] = static_cast<int16>((code & absMask) << (14 - absBitsA));
    // The phase is scaled back to 16 bits. Codes whose top bit is set come out negative, matching
    // the int16 phases that storeJet writes.
    dstA[2 * e + 1] = static_cast<int16>(((code >> absBitsA) & phsMask) << (16 - phsBitsA));
  }
}
