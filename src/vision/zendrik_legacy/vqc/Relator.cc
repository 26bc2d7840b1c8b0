/*
 * Computes similarities of quantised templates. vqc_Relator compares vqc_Cue objects or their
 * exported word arrays; vqc_AdvancedRelator compares protected templates of 4-bit values and can
 * repair them through parity words. Both keep their parameters in vqc_RelatorParams; after a
 * record is read or parameters are assigned, init runs when the data set is not empty. init turns
 * the set's weight array, quantum exponent and optional delta into vqc_RelatorWeights, which every
 * similarity needs. A similarity is the weighted sum of centred value products plus delta, scaled
 * by both inv norms and the sim factor, shifted by sim delta and optionally passed through the
 * logistic map. Array comparisons check both headers first; a refused pair is diagnosed by the
 * consistency self-test, whose self comparison runs through the same sim, with a thread-local flag
 * preventing a second diagnosis.
 */
#include "vision/zendrik_legacy/vqc/Relator.h"

#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "vision/zendrik_legacy/ebs/BlockRecord.h"
#include "vision/zendrik_legacy/ebs/ClassRegistry.h"
#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/NumberObj.h"
#include "vision/zendrik_legacy/ebs/ObjectSet.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/evc/FastFermi.h"
#include "vision/zendrik_legacy/evc/Template.h"
#include "vision/zendrik_legacy/vqc/AdvancedCue.h"
#include "vision/zendrik_legacy/vqc/Checksum.h"
#include "vision/zendrik_legacy/vqc/ClassRegistry.h"
#include "vision/zendrik_legacy/vqc/Cue.h"

namespace {

constexpr int32 kRelatorVersion = 102;
constexpr int32 kAdvancedRelatorVersion = 100;
// Word 1 of an exported vqc_Cue and of a protected template.
constexpr uint32 kPackedClassId = 0x00423002;
constexpr uint32 kProtectedClassId = 0x00423010;
// Words ahead of the data in both template kinds. For vqc_Cue: byte size, class id, export format,
// format id, size, bits, pack size, inv norm, image stamp, D and checksum.
constexpr int32 kTemplateHeaderWords = 11;
// rawSim shifts the word count right by up to this many stages; at most 31 keeps the shift of an
// int32 below 32.
constexpr int32 kMaxThresholds = 31;
// repair refuses templates of more words than this, with code 6.
constexpr int32 kMaxRepairWords = 100000;

const char kRelatorInit[] = "void vqc_Relator::init()";
const char kAdvancedInit[] = "void vqc_AdvancedRelator::init()";
const char kRelatorArraySim[] =
    "virtual float vqc_Relator::sim( const uint32* arr1A, int32 arr1SizeA, const uint32* arr2A, "
    "int32 arr2SizeA ) const";
const char kAdvancedArraySim[] =
    "virtual float vqc_AdvancedRelator::sim( const uint32* arr1A, int32 arr1SizeA, const uint32* "
    "arr2A, int32 arr2SizeA ) const";
const char kAdvancedRepair[] =
    "int32 vqc_AdvancedRelator::repair( void* templatePtrA, int32 sizeInBytesA ) const";

const ebs_ClassId& packedCueRow() { return vqc_classIdArrG[2]; }
const ebs_ClassId& relatorRow() { return vqc_classIdArrG[3]; }
const ebs_ClassId& protectedCueRow() { return vqc_classIdArrG[16]; }
const ebs_ClassId& advancedRelatorRow() { return vqc_classIdArrG[17]; }

std::string formatted(const char* formatA, ...) ERT_PRINTF_FORMAT(1, 2);
// Texts longer than 511 characters are cut by vsnprintf.
std::string formatted(const char* formatA, ...) {
  char buffer[512];
  va_list args;
  va_start(args, formatA);
  vsnprintf(buffer, sizeof(buffer), formatA, args);
  va_end(args);
  return buffer;
}

// Word indexA of a template that may lie at any byte address.
uint32 wordAt(const void* templateA, int64 byteOffsetA) {
  // The offset counts bytes, so 12 reads word 3. memcpy lets the template start at an address not
  // divisible by 4.
  uint32 word;
  memcpy(&word, static_cast<const uint8*>(templateA) + byteOffsetA, sizeof(word));
  return word;
}

// Reinterprets a stored bit pattern, such as the inv norm word, as a float.
float floatOf(uint32 bitsA) {
  float value;
  memcpy(&value, &bitsA, sizeof(value));
  return value;
}

// The object of an id of the trained data set (which holds the id).
template <class T>
const T& dataObject(const ebs_ObjectSet& setA, int32 idA, const char* classA, const char* whatA,
                    const char* functionA) {
  // An empty reference or an object of another class raises "<what> must be <class>".
  const ebs_ObjectRef& ref = setA.objectRef(idA);
  const T* object = ref.empty() ? nullptr : dynamic_cast<const T*>(ref.ptr());
  if (object == nullptr) throw ert_Error("%s:\n%s must be %s", functionA, whatA, classA);
  return *object;
}

// The eight products (2x - 15)(2y - 15) of the nibbles of two words.
inline void nibbleProducts(uint32 aA, uint32 bA, int32 productsA[8]) {
  // Each nibble x in 0 .. 15 becomes the odd value 2x - 15 in -15 .. 15, so a product lies in -225
  // .. 225. Example: x = 15 and y = 0 give 15 * -15 = -225. Doubling keeps the centre 7.5
  // integral, and rawSim divides by 4 at the end.
  for (int32 k = 0; k < 8; ++k) {
    const int32 x = static_cast<int32>((aA >> (4 * k)) & 15u);
    const int32 y = static_cast<int32>((bA >> (4 * k)) & 15u);
    productsA[k] = (2 * x - 15) * (2 * y - 15);
  }
}

// The unweighted sum used for a grouped word, which has one weight for all eight nibbles; it lies
// in -1800 .. 1800.
inline int32 wordProduct(uint32 aA, uint32 bA) {
  int32 products[8];
  nibbleProducts(aA, bA, products);
  return products[0] + products[1] + products[2] + products[3] + products[4] + products[5] +
         products[6] + products[7];
}

// Resets the flag that marks a consistency diagnosis in progress on this
// thread (the diagnosis compares a template with itself, and a refused
// self comparison must not diagnose again).
class DiagnosisGuard {
 public:
  // Constructing sets the flag and destruction clears it, also when the diagnosis throws, so the
  // next refusal on this thread diagnoses again.
  DiagnosisGuard() { activeE = true; }
  ~DiagnosisGuard() { activeE = false; }
  static bool active() { return activeE; }

 private:
  static thread_local bool activeE;
};

thread_local bool DiagnosisGuard::activeE = false;

// How the two relators differ in checking exported templates.
struct TemplateKind {
  uint32 classIdE;
  // Word holding the value count that both templates must share.
  int32 sizeWordE;
  // Word holding the inv norm.
  int32 invNormWordE;
  // The quantum exponent word 5 must hold, or -1 for no check.
  int32 quantumExpE;
};

// Word 5 of an exported vqc_Cue holds its bits, and vqc_Relator::sim replaces the 0 with its own
// quantum exponent. Protected templates keep their value count in word 7 and inv norm in word 8,
// with no exponent check.
const TemplateKind kPackedKind = {kPackedClassId, 4, 7, 0};
const TemplateKind kProtectedKind = {kProtectedClassId, 7, 8, -1};

// The first refusal of a pair of exported templates, or an empty text.
// diagnoseA tells whether the templates are to be diagnosed before the
// refusal is raised: not for arrays too short to hold a header, and not for
// a format id this relator does not take (a sound template).
std::string pairFault(const uint32* arr1A, int32 size1A, const uint32* arr2A, int32 size2A,
                      const TemplateKind& kindA, int32 cueFormatIdA, int32 dataWordsA,
                      bool& diagnoseA) {
  // The checks run in a fixed order and the first fault wins; its text becomes the message raised.
  diagnoseA = true;
  if (arr1A == nullptr || arr2A == nullptr || size1A < kTemplateHeaderWords ||
      size2A < kTemplateHeaderWords) {
    diagnoseA = false;
    return "Incorrect cue formet";
  }
  // The header plus the data words rawSim reads, so a pair that passes covers every word read.
  const int64 needed = static_cast<int64>(kTemplateHeaderWords) + dataWordsA;
  // Word 0 holds bytes, so >> 2 gives words. Both the given array and the template's own length
  // must cover the needed words.
  const int64 words1 = arr1A[0] >> 2;
  const int64 words2 = arr2A[0] >> 2;
  if (words1 > size1A || words2 > size2A || words1 < needed || words2 < needed) {
    return "Corrupt cue data";
  }
  // Both class ids must be those of this relator's kind, not merely equal.
  if (arr1A[1] != kindA.classIdE || arr2A[1] != arr1A[1]) return "Cue relates to different object";
  if (arr1A[3] != arr2A[3]) return "Cues are not comparable";
  // cueFormatIdE -1 accepts any format id the two templates share.
  if (cueFormatIdA != -1 && arr1A[3] != static_cast<uint32>(cueFormatIdA)) {
    diagnoseA = false;
    return formatted("cue format id %i is not supported by this relator (%i expected)",
                     static_cast<int32>(arr1A[3]), cueFormatIdA);
  }
  if (arr1A[kindA.sizeWordE] != arr2A[kindA.sizeWordE]) return "Cues differ in size";
  if (kindA.quantumExpE >= 0 && (arr1A[5] != static_cast<uint32>(kindA.quantumExpE) ||
                                 arr2A[5] != static_cast<uint32>(kindA.quantumExpE))) {
    return "Cues have improper quantum exponent";
  }
  return std::string();
}

// The self-test of a template shared by both relators. availableA limits
// the words the checksum may read (the size word is trusted below it).
bool consistency(const evc_Relator& relatorA, const void* templateA, int64 availableA,
                 const TemplateKind& kindA, int32 cueFormatIdA, ebs_String* reportA) {
  if (templateA == nullptr) {
    if (reportA != nullptr) *reportA = "Template pointer is NULL\n";
    return false;
  }
  std::string findings;
  int32 errors = 0;
  const uint32 size = wordAt(templateA, 0);
  // A size outside 128 .. 32768 bytes or not a multiple of 4 counts as one error, and the other
  // tests still run.
  if (size < 128 || size > 32768 || (size & 3) != 0) {
    findings += formatted("Template header contains incorrect size value (%i).\n",
                          static_cast<int32>(size));
    ++errors;
  }
  // If the size lies in 4 .. 0x3FFFF bytes but names more words than availableA, the checksum
  // counts as failed without evc_consistent being called; any other size is left to
  // evc_consistent.
  const bool checksumReadable = size < 4 || size > 0x3FFFF || (size >> 2) <= availableA;
  if (!checksumReadable || !evc_consistent(templateA)) {
    findings += "Checksum test failed\n";
    ++errors;
  }
  // Class id, format id and quantum exponent are read at byte offsets 4, 12 and 20, that is words
  // 1, 3 and 5.
  const uint32 classId = wordAt(templateA, 4);
  if (classId != kindA.classIdE) {
    findings += formatted("Class ID (%i) of cue is invalid\n", static_cast<int32>(classId));
    ++errors;
  }
  const uint32 formatId = wordAt(templateA, 12);
  if (cueFormatIdA != -1 && formatId != static_cast<uint32>(cueFormatIdA)) {
    findings += formatted("Cue format id %i is not supported by this relator. Expected was %i\n",
                          static_cast<int32>(formatId), cueFormatIdA);
    ++errors;
  }
  if (kindA.quantumExpE >= 0) {
    const uint32 quantumExp = wordAt(templateA, 20);
    if (quantumExp != static_cast<uint32>(kindA.quantumExpE)) {
      findings += formatted("Quantum exponent %i is incorrect. Expected was %i\n",
                            static_cast<int32>(quantumExp), kindA.quantumExpE);
      ++errors;
    }
  }
  bool result = false;
  // The self comparison runs only when the header tests found no error; a similarity below 0.99
  // fails, and a refusal of the comparison becomes a finding instead of propagating.
  if (errors == 0) {
    const uint32* words = static_cast<const uint32*>(templateA);
    const int32 count = static_cast<int32>(size >> 2);
    try {
      const float self = relatorA.sim(words, count, words, count);
      if (self < 0.99f) {
        findings +=
            formatted("Self comparison similarity %f is too low\n", static_cast<double>(self));
      } else {
        result = true;
      }
    } catch (const ert_Error& error) {
      findings += formatted("Self comparison failed: %s\n", error.msg());
    }
  } else if (errors >= 3) {
    // Looks for the header a few bytes further on (never before the
    // pointer: nothing is known to lie there).
    for (int64 offset = 0; offset <= 4; ++offset) {
      // One or two errors get neither self comparison nor this search. A match at offset 0 is
      // reported as a passed alignment test; otherwise the first matching offset is named.
      const uint32 shiftedClass = wordAt(templateA, offset + 4);
      const uint32 shiftedFormat = wordAt(templateA, offset + 12);
      if (shiftedClass != kindA.classIdE ||
          (cueFormatIdA != -1 && shiftedFormat != static_cast<uint32>(cueFormatIdA))) {
        continue;
      }
      findings += offset == 0 ? std::string("Alignment test passed\n")
                              : formatted(
                                    "Template appears to be misaligned. Alignment test "
                                    "discovered an offset of %i bytes\n",
                                    static_cast<int32>(offset));
      break;
    }
  }
  // The report is replaced even when there are no findings.
  if (reportA != nullptr) *reportA = findings.c_str();
  return result;
}

// Raises the refusal of a template pair, after diagnosing both templates
// when diagnoseA (and no diagnosis is running on this thread).
[[noreturn]] void refusePair(const evc_Relator& relatorA, const char* functionA,
                             const uint32* arr1A, int32 size1A, const uint32* arr2A, int32 size2A,
                             const TemplateKind& kindA, int32 cueFormatIdA,
                             const std::string& faultA, bool diagnoseA) {
  // Only outside another diagnosis on this thread: the self comparison inside consistency can
  // itself be refused and land here again.
  if (diagnoseA && !DiagnosisGuard::active()) {
    DiagnosisGuard guard;
    ebs_String report;
    // availableA is the caller's array size, so the checksum reads no further than the words
    // given.
    if (!consistency(relatorA, arr1A, size1A, kindA, cueFormatIdA, &report)) {
      throw ert_Error("%s:\nCue 1 has errors:\n%s\n", functionA, report.cStr());
    }
    if (!consistency(relatorA, arr2A, size2A, kindA, cueFormatIdA, &report)) {
      throw ert_Error("%s:\nCue 2 has errors:\n%s\n", functionA, report.cStr());
    }
  }
  // Reached when no diagnosis ran or both templates passed it: the pair fault itself is raised.
  throw ert_Error("%s:\n%s", functionA, faultA.c_str());
}

// The raw similarity of the data of two exported templates of the kind.
// An uninitialised relator and a pair with a fault are refused.
template <class RelatorT>
float checkedRawSim(const RelatorT& relatorA, const char* functionA, const uint32* arr1A,
                    int32 size1A, const uint32* arr2A, int32 size2A, const TemplateKind& kindA) {
  // Initialisation comes first, since pairFault needs weights().wordsE.
  if (!relatorA.initialized()) throw ert_Error("%s:\nrelator was not initialized", functionA);
  bool diagnose = true;
  const std::string fault = pairFault(arr1A, size1A, arr2A, size2A, kindA, relatorA.cueFormatIdE,
                                      relatorA.weights().wordsE, diagnose);
  if (!fault.empty()) {
    refusePair(relatorA, functionA, arr1A, size1A, arr2A, size2A, kindA, relatorA.cueFormatIdE,
               fault, diagnose);
  }
  // The data start after the 11 header words, and pairFault has made sure both templates hold
  // wordsE data words.
  return relatorA.rawSim(arr1A + kTemplateHeaderWords, arr2A + kTemplateHeaderWords);
}

// sim delta + sim factor * (norm product * raw), in double.
float linearMap(float simDeltaA, float simFactorA, float normProductA, float rawA) {
  // Example: sim delta 0.1, sim factor 2, norm product 0.01 and raw 30 give 0.1 + 2 * 0.3 = 0.7.
  return static_cast<float>(static_cast<double>(simDeltaA) +
                            static_cast<double>(simFactorA) *
                                (static_cast<double>(normProductA) * static_cast<double>(rawA)));
}

// Limits the logistic result to [0, 1].
float clampUnit(float valueA) {
  valueA = valueA < 1.0f ? valueA : 1.0f;
  return valueA > 0.0f ? valueA : 0.0f;
}

// Repairs words through their parity pair; a repair that leaves the
// checksum wrong was a miscorrection of three or more flips and is undone.
int32 verifiedRepair(uint32* wordsA, int32 countA) {
  // The words are kept so a rejected correction can be restored.
  std::vector<uint32> before(wordsA, wordsA + countA);
  const int32 code = vqc_hammingCorrect(wordsA, countA, 4, 5);
  // Only a reported single correction is verified against the checksum; other codes pass through
  // unchanged.
  if (code == vqc_HAMMING_CORRECTABLE && vqc_checksum(wordsA, countA) != 0xFFFFFFFFu) {
    memcpy(wordsA, before.data(), sizeof(uint32) * static_cast<size_t>(countA));
    return vqc_HAMMING_DOUBLE;
  }
  return code;
}

}  // namespace

// ---------------------------------------------------------------------------
// vqc_RelatorWeights

float vqc_RelatorWeights::rawSim(const uint32* aA, const uint32* bA,
                                 const ebs_FloatArr& trmThrArrA) const {
  // With no weights wordsE is 0, so no weight is read.
  const float* w = weightsE.size() > 0 ? weightsE.arrPtr() : nullptr;
  const int32 n = wordsE;
  double sum = 0;
  // Quantum exponent 4 has its own path with grouped words and early stopping; other exponents
  // take the generic path, which ignores the termination thresholds.
  if (quantumExpE == 4) {
    const int32 l = ungroupedWordsE;
    int32 products[8];
    // Ungrouped words: each of the eight nibbles has its own weight, at 8 * i + k.
    for (int32 i = 0; i < l; ++i) {
      nibbleProducts(aA[i], bA[i], products);
      const float* wordWeights = w + 8 * i;
      for (int32 k = 0; k < 8; ++k) {
        sum += static_cast<double>(static_cast<float>(products[k]) * wordWeights[k]);
      }
    }
    // Grouped words have one weight each, stored after the 8 * l per-nibble weights.
    const float* groupWeights = w + 8 * l;
    int32 p = l;
    const int32 stages = trmThrArrA.size();
    bool stopped = false;
    // Stage j sums words up to n >> (stages - j), then stops if trm thr [j] exceeds the sum so
    // far, which is not yet quartered and has no delta. Example: n = 64 and two thresholds test
    // after word 16 and after word 32, then sum the rest to 64. A target at or below p adds
    // nothing; only the test runs.
    for (int32 j = 0; j < stages && !stopped; ++j) {
      const int32 target = n >> (stages - j);
      for (; p < target; ++p) {
        sum += static_cast<double>(static_cast<float>(wordProduct(aA[p], bA[p])) *
                                   groupWeights[p - l]);
      }
      stopped = static_cast<double>(trmThrArrA[j]) > sum;
    }
    if (!stopped) {
      for (; p < n; ++p) {
        sum += static_cast<double>(static_cast<float>(wordProduct(aA[p], bA[p])) *
                                   groupWeights[p - l]);
      }
    }
    // The products were of doubled centred values, so 0.25 gives (x - 7.5)(y - 7.5). A stopped
    // comparison returns its partial sum.
    sum = 0.25 * sum;
    return static_cast<float>(static_cast<double>(deltaE) + sum);
  }
  const int32 q = quantumExpE;
  const int32 h = valuesPerWordE;
  // A 32-bit shift of an int is undefined, hence the full mask at q = 32.
  const uint32 mask = q >= 32 ? 0xFFFFFFFFu : (1u << q) - 1u;
  // centre = 2^(q-1) - 0.5 makes the values symmetric round 0: for q = 2, values 0 .. 3 become
  // -1.5 .. 1.5.
  const float centre = static_cast<float>(std::ldexp(1.0, q - 1) - 0.5);
  for (int32 i = 0; i < n; ++i) {
    for (int32 k = 0; k < h; ++k) {
      const float x = static_cast<float>((aA[i] >> (q * k)) & mask) - centre;
      const float y = static_cast<float>((bA[i] >> (q * k)) & mask) - centre;
      // One weight per value, h values a word, at i * h + k.
      sum += static_cast<double>(x * y * w[i * h + k]);
    }
  }
  return static_cast<float>(static_cast<double>(deltaE) + sum);
}

// ---------------------------------------------------------------------------
// vqc_RelatorParams

float vqc_RelatorParams::rawSim(const uint32* aA, const uint32* bA) const {
  return weightsE.rawSim(aA, bA, trmThrArrE);
}

// A copy of the data reference is swapped in, so paramsA keeps its data, also when paramsA is this
// object.
void vqc_RelatorParams::assignParams(const vqc_RelatorParams& paramsA) {
  ebs_ObjectRef data(paramsA.dataE);
  takeParams(data, paramsA);
}

// Swaps the data references: paramsA receives this object's former data.
void vqc_RelatorParams::adoptParams(vqc_RelatorParams& paramsA) {
  takeParams(paramsA.dataE, paramsA);
}

void vqc_RelatorParams::takeParams(ebs_ObjectRef& dataA, const vqc_RelatorParams& paramsA) {
  // Any change of parameters drops the derived weights, and init must run again before the next
  // similarity.
  initializedE = false;
  weightsE = vqc_RelatorWeights();
  dataE.swap(dataA);
  trmThrArrE = paramsA.trmThrArrE;
  unbiasExpE = paramsA.unbiasExpE;
  groupFractionE = paramsA.groupFractionE;
  applyInternalDeltaE = paramsA.applyInternalDeltaE;
  simFactorE = paramsA.simFactorE;
  simDeltaE = paramsA.simDeltaE;
  logisticMapE = paramsA.logisticMapE;
  cueFormatIdE = paramsA.cueFormatIdE;
}

void vqc_RelatorParams::deriveWeights(int32 requiredQuantumExpA, const char* functionA) {
  // Derived weights are kept until takeParams clears them.
  if (initializedE) return;
  const ebs_ObjectSet* set =
      dataE.empty() ? nullptr : ebs_objectAs<ebs_ObjectSet>(*dataE.ptr(), ebs_classIdArrG[0x20]);
  if (set == nullptr) {
    if (dataE.empty()) throw ert_Error("%s:\nthe data is empty, not an ebs_ObjectSet", functionA);
    throw ert_Error("%s:\nthe data is a '%s', not an ebs_ObjectSet", functionA,
                    dataE.ptr()->pid().name());
  }
  if (!set->contains(0)) throw ert_Error("%s:\nweight array missing", functionA);
  if (!set->contains(1)) throw ert_Error("%s:\nquantum exponent missing", functionA);
  vqc_RelatorWeights result;
  result.quantumExpE =
      dataObject<ebs_IntObj>(*set, 1, "ebs_IntObj", "quantum exponent", functionA).value();
  const int32 q = result.quantumExpE;
  if (requiredQuantumExpA >= 0 && q != requiredQuantumExpA) {
    throw ert_Error("%s:\nquantum exponent '%i' must be %i", functionA, q, requiredQuantumExpA);
  }
  if (q < 1 || q > 32) {
    throw ert_Error("%s:\nquantum exponent '%i' must lie in [1, 32]", functionA, q);
  }
  // Without apply internal delta the current weights' delta stays; after takeParams that is the
  // delta of a new vqc_RelatorWeights.
  result.deltaE = weightsE.deltaE;
  if (applyInternalDeltaE) {
    if (!set->contains(2)) throw ert_Error("%s:\ndelta term missing", functionA);
    result.deltaE =
        dataObject<ebs_FloatObj>(*set, 2, "ebs_FloatObj", "delta term", functionA).value();
  }
  const float groupFraction = groupFractionE;
  // Written negated so that a NaN fraction is refused too.
  if (!(groupFraction >= 0.0f && groupFraction <= 1.0f)) {
    throw ert_Error("%s:\ngroup fraction %g lies outside [0, 1]", functionA,
                    static_cast<double>(groupFraction));
  }
  if (trmThrArrE.size() > kMaxThresholds) {
    throw ert_Error("%s:\n%i termination thresholds; at most %i are supported", functionA,
                    trmThrArrE.size(), kMaxThresholds);
  }

  ebs_FloatArr& weights = result.weightsE;
  const ebs_ObjectRef& weightRef = set->objectRef(0);
  if (weightRef.empty()) throw ert_Error("%s:\nweight array missing", functionA);
  weights = static_cast<const ebs_Object&>(*weightRef.ptr());
  const int32 count = weights.size();
  // Each weight is raised to unbias exp and all are rescaled so the mean stays. Weights 1 and 3
  // with exponent 2 become 1 and 9 (mean 5), and the factor 2 / 5 gives 0.4 and 3.6.
  if (count > 0) {
    const float formerMean = weights.mean();
    float* w = weights.arrPtr();
    for (int32 i = 0; i < count; ++i) w[i] = powf(w[i], unbiasExpE);
    const float factor = formerMean / weights.mean();
    for (int32 i = 0; i < count; ++i) w[i] *= factor;
  }
  // h values per word, n whole words (weights beyond them unused) and l ungrouped words, rounded
  // down. Example: 512 weights at q = 4 give h = 8 and n = 64; fraction 0.25 gives l = 48.
  const int32 h = 32 / q;
  const int32 n = count / h;
  const int32 l = static_cast<int32>((1.0 - static_cast<double>(groupFraction)) * n);
  result.valuesPerWordE = h;
  result.wordsE = n;
  result.ungroupedWordsE = l;
  if (l < n) {
    if (q != 4) {
      throw ert_Error("%s:\ngroup fraction %g needs quantum exponent 4, not %i", functionA,
                      static_cast<double>(groupFraction), q);
    }
    float* w = weights.arrPtr();
    // Each grouped word keeps the weight of its first value, moved down to l * h + i. A target
    // never lies past a source still to be read, since l * h + i <= (l + i) * h. In the example,
    // 384 + 16 = 400 weights remain.
    for (int32 i = 0; i < n - l; ++i) w[l * h + i] = w[(l + i) * h];
    weights.size(l * h + (n - l), true);
  }
  // Every refusal comes before this, so a refused init leaves the former weights with initializedE
  // false.
  weightsE = result;
  initializedE = true;
}

// ---------------------------------------------------------------------------
// vqc_Relator

vqc_Relator::vqc_Relator() : imageStampFactorE(1.0f), imageStampThrE(0.98f) {}

vqc_Relator::vqc_Relator(const vqc_Relator& relatorA) : vqc_Relator() { *this = relatorA; }

vqc_Relator::vqc_Relator(const ebs_Object& objectA) : vqc_Relator() { *this = objectA; }

ebs_Object& vqc_Relator::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, relatorRow(),
                      "ebs_Object& vqc_Relator::operator=( const ebs_Object& objectA ) ");
}

// Passes through the class check of the ebs_Object form, which refuses relators of other classes.
evc_Relator& vqc_Relator::operator=(const evc_Relator& relatorA) {
  operator=(static_cast<const ebs_Object&>(relatorA));
  return *this;
}

vqc_Relator& vqc_Relator::operator=(const vqc_Relator& relatorA) {
  // Self assignment returns early instead of clearing and rederiving the weights.
  if (this == &relatorA) return *this;
  assignParams(relatorA);
  imageStampFactorE = relatorA.imageStampFactorE;
  imageStampThrE = relatorA.imageStampThrE;
  // A relator without data stays uninitialised, and every similarity then refuses.
  if (!dataE.empty()) init();
  return *this;
}

const ebs_ClassId& vqc_Relator::pid() const { return relatorRow(); }

esm_OutStream& vqc_Relator::write(esm_OutStream& outA) const {
  // read takes the fields in this order.
  ebs_writeShortHeader(outA, *this, kRelatorVersion);
  ebs_writeField(outA, "data =           ", dataE);
  ebs_writeField(outA, "trm thr arr =    ", trmThrArrE);
  ebs_writeField(outA, "unbias exp =     ", unbiasExpE);
  ebs_writeField(outA, "group fraction = ", groupFractionE);
  ebs_writeField(outA, "apply internal delta = ", applyInternalDeltaE);
  ebs_writeField(outA, "sim factor =     ", simFactorE);
  ebs_writeField(outA, "sim delta =      ", simDeltaE);
  ebs_writeField(outA, "logistic map =   ", logisticMapE);
  ebs_writeField(outA, "image stamp factor = ", imageStampFactorE);
  ebs_writeField(outA, "image stamp thr = ", imageStampThrE);
  ebs_writeField(outA, "cue format id =  ", cueFormatIdE);
  return outA;
}

esm_InStream& vqc_Relator::read(esm_InStream& inA) {
  const int32 version = ebs_readShortHeader(inA, *this, kRelatorVersion);
  // Fields go into a copy that is adopted only after the last one, so a read that fails midway
  // leaves the relator unchanged.
  vqc_RelatorParams in;
  in.assignParams(*this);
  float imageStampFactor = imageStampFactorE;
  float imageStampThr = imageStampThrE;
  ebs_readField(inA, "data =", in.dataE);
  ebs_readField(inA, "trm thr arr =", in.trmThrArrE);
  ebs_readField(inA, "unbias exp =", in.unbiasExpE);
  ebs_readField(inA, "group fraction =", in.groupFractionE);
  // Version 1.01 records lack apply internal delta, and 1.00 records also lack image stamp thr;
  // these keep the relator's current values.
  if (version >= 102) ebs_readField(inA, "apply internal delta =", in.applyInternalDeltaE);
  ebs_readField(inA, "sim factor =", in.simFactorE);
  ebs_readField(inA, "sim delta =", in.simDeltaE);
  ebs_readField(inA, "logistic map =", in.logisticMapE);
  ebs_readField(inA, "image stamp factor =", imageStampFactor);
  if (version >= 101) ebs_readField(inA, "image stamp thr =", imageStampThr);
  ebs_readField(inA, "cue format id =", in.cueFormatIdE);
  adoptParams(in);
  imageStampFactorE = imageStampFactor;
  imageStampThrE = imageStampThr;
  // init can still throw after the new parameters were adopted, leaving them uninitialised.
  if (!dataE.empty()) init();
  return inA;
}

void vqc_Relator::init() { deriveWeights(-1, kRelatorInit); }

// Both sides accept vqc_Cue and classes derived from it.
bool vqc_Relator::cue1(const ebs_ClassId& classIdA) const { return classIdA.is(packedCueRow()); }

bool vqc_Relator::cue2(const ebs_ClassId& classIdA) const { return classIdA.is(packedCueRow()); }

namespace {

// The data words of a template for a relator reading wordsA of them.
const uint32* cueData(const vqc_Cue& cueA, int32 wordsA, const char* functionA) {
  // A template with fewer data words than the weights expect is refused before rawSim reads them.
  if (cueA.data().size() < wordsA) throw ert_Error("%s:\nCorrupt cue data", functionA);
  return reinterpret_cast<const uint32*>(cueA.data().arrPtr());
}

}  // namespace

float vqc_Relator::rawSim(const vqc_Cue& cue1A, const vqc_Cue& cue2A) const {
  const char* function =
      "float vqc_Relator::rawSim( const vqc_Cue& cue1A, const vqc_Cue& cue2A ) const";
  if (!initialized()) throw ert_Error("%s:\nrelator was not initialized", function);
  // Only the word count is checked, not the format id, bits or size.
  return rawSim(cueData(cue1A, weights().wordsE, function),
                cueData(cue2A, weights().wordsE, function));
}

float vqc_Relator::sim(const evc_Cue& cue1A, const evc_Cue& cue2A) const {
  const char* function =
      "float vqc_Relator::sim( const evc_Cue& cue1A, const evc_Cue& cue2A ) const";
  if (!initialized()) throw ert_Error("%s:\nrelator was not initialized", function);
  const vqc_Cue* cue1 = ebs_objectAs<vqc_Cue>(cue1A, packedCueRow());
  if (cue1 == nullptr) {
    throw ert_Error("%s:\ncue1A (%s) is not vqc_Cue", function, cue1A.pid().name());
  }
  const vqc_Cue* cue2 = ebs_objectAs<vqc_Cue>(cue2A, packedCueRow());
  if (cue2 == nullptr) {
    throw ert_Error("%s:\ncue2A (%s) is not vqc_Cue", function, cue2A.pid().name());
  }
  const float raw = rawSim(cueData(*cue1, weights().wordsE, function),
                           cueData(*cue2, weights().wordsE, function));
  // Scaled by the product of both inv norms.
  float value = linearMap(simDeltaE, simFactorE, cue1->invNorm() * cue2->invNorm(), raw);
  if (logisticMapE) {
    value = evc_fastFermi(value);
    // When the image stamps are equal, a logistic value below image stamp thr is multiplied by
    // image stamp factor; this path does not clamp.
    if (cue1->imageStamp() == cue2->imageStamp() && value < imageStampThrE) {
      value = imageStampFactorE * value;
    }
  }
  return value;
}

float vqc_Relator::sim(const uint32* arr1A, int32 arr1SizeA, const uint32* arr2A,
                       int32 arr2SizeA) const {
  // Word 5 (bits) must equal the quantum exponent the weights were derived with.
  TemplateKind kind = kPackedKind;
  kind.quantumExpE = weights().quantumExpE;
  const float raw =
      checkedRawSim(*this, kRelatorArraySim, arr1A, arr1SizeA, arr2A, arr2SizeA, kind);
  // Inv norm bit patterns at word 7 of each template.
  float value = linearMap(simDeltaE, simFactorE, floatOf(arr1A[7]) * floatOf(arr2A[7]), raw);
  if (logisticMapE) {
    value = evc_fastFermi(value);
    // On this path equal stamps (word 8) scale the value whatever image stamp thr is, and the
    // result is clamped to [0, 1].
    if (arr1A[8] == arr2A[8]) value = value * imageStampFactorE;
    value = clampUnit(value);
  }
  return value;
}

uint32 vqc_Relator::imageStamp(const evc_Cue& cueA) const {
  const vqc_Cue* cue = ebs_objectAs<vqc_Cue>(cueA, packedCueRow());
  if (cue == nullptr) {
    throw ert_Error("%s:\ninput cue is not vqc_Cue",
                    "uint32 vqc_Relator::imageStamp( const evc_Cue& cueA ) const");
  }
  return cue->imageStamp();
}

uint32 vqc_Relator::imageStamp(const uint32* arrA, int32 arrSizeA) const {
  // Nine words reach the stamp at word 8; neither size nor checksum is checked.
  if (arrA == nullptr || arrSizeA < 9 || arrA[1] != kPackedClassId) {
    throw ert_Error("%s:\ninput cue is not vqc_Cue",
                    "uint32 imageStamp( const uint32* arr1A, int32 arr1SizeA ) const");
  }
  return arrA[8];
}

bool vqc_Relator::isConsistent(const void* templatePtrA, ebs_String* reportPtrA) const {
  TemplateKind kind = kPackedKind;
  kind.quantumExpE = weights().quantumExpE;
  // INT64_MAX lifts the limit on the checksum read, so the caller must provide the whole template
  // its size word names.
  return consistency(*this, templatePtrA, INT64_MAX, kind, cueFormatIdE, reportPtrA);
}

// ---------------------------------------------------------------------------
// vqc_AdvancedRelator

vqc_AdvancedRelator::vqc_AdvancedRelator() {}

vqc_AdvancedRelator::vqc_AdvancedRelator(const vqc_AdvancedRelator& relatorA)
    : vqc_AdvancedRelator() {
  *this = relatorA;
}

vqc_AdvancedRelator::vqc_AdvancedRelator(const ebs_Object& objectA) : vqc_AdvancedRelator() {
  *this = objectA;
}

ebs_Object& vqc_AdvancedRelator::operator=(const ebs_Object& objectA) {
  // Another advanced relator is copied whole. From a plain vqc_Relator only the shared parameters
  // are taken and its image stamp settings are dropped; any other class is refused.
  if (const vqc_AdvancedRelator* other =
          ebs_objectAs<vqc_AdvancedRelator>(objectA, advancedRelatorRow())) {
    return *this = *other;
  }
  const vqc_Relator* relator = ebs_objectAs<vqc_Relator>(objectA, relatorRow());
  if (relator == nullptr) {
    ebs_refuseConversion("ebs_Object& vqc_AdvancedRelator::operator=( const ebs_Object& objectA ) ",
                         objectA.pid(), pid());
  }
  assignParams(*relator);
  // init requires quantum exponent 4, so a vqc_Relator with another exponent is refused here,
  // after its parameters were taken.
  if (!dataE.empty()) init();
  return *this;
}

evc_Relator& vqc_AdvancedRelator::operator=(const evc_Relator& relatorA) {
  operator=(static_cast<const ebs_Object&>(relatorA));
  return *this;
}

vqc_AdvancedRelator& vqc_AdvancedRelator::operator=(const vqc_AdvancedRelator& relatorA) {
  if (this == &relatorA) return *this;
  assignParams(relatorA);
  if (!dataE.empty()) init();
  return *this;
}

const ebs_ClassId& vqc_AdvancedRelator::pid() const { return advancedRelatorRow(); }

esm_OutStream& vqc_AdvancedRelator::write(esm_OutStream& outA) const {
  ebs_writeShortHeader(outA, *this, kAdvancedRelatorVersion);
  // The fields are wrapped in a block. Text records are read by field name inside the block;
  // binary records are read in this order.
  ebs_beginBlock(outA);
  ebs_writeField(outA, "data =                 ", dataE);
  ebs_writeField(outA, "trm thr arr =          ", trmThrArrE);
  ebs_writeField(outA, "unbias exp =           ", unbiasExpE);
  ebs_writeField(outA, "group fraction =       ", groupFractionE);
  ebs_writeField(outA, "apply internal delta = ", applyInternalDeltaE);
  ebs_writeField(outA, "sim factor =           ", simFactorE);
  ebs_writeField(outA, "sim delta =            ", simDeltaE);
  ebs_writeField(outA, "logistic map =         ", logisticMapE);
  ebs_writeField(outA, "cue format id =        ", cueFormatIdE);
  ebs_endBlock(outA);
  return outA;
}

esm_InStream& vqc_AdvancedRelator::read(esm_InStream& inA) {
  ebs_readShortHeader(inA, *this, kAdvancedRelatorVersion);
  vqc_RelatorParams in;
  in.assignParams(*this);
  if (inA.ascii()) {
    ebs_readBlock(inA, [&] {
      ebs_readBlockField(inA, "data", in.dataE);
      ebs_readBlockField(inA, "trm thr arr", in.trmThrArrE);
      ebs_readBlockField(inA, "unbias exp", in.unbiasExpE);
      ebs_readBlockField(inA, "group fraction", in.groupFractionE);
      ebs_readBlockField(inA, "apply internal delta", in.applyInternalDeltaE);
      ebs_readBlockField(inA, "sim factor", in.simFactorE);
      ebs_readBlockField(inA, "sim delta", in.simDeltaE);
      ebs_readBlockField(inA, "logistic map", in.logisticMapE);
      ebs_readBlockField(inA, "cue format id", in.cueFormatIdE);
    });
  } else {
    in.dataE.read(inA);
    in.trmThrArrE.read(inA);
    inA.read(in.unbiasExpE);
    inA.read(in.groupFractionE);
    inA.read(in.applyInternalDeltaE);
    inA.read(in.simFactorE);
    inA.read(in.simDeltaE);
    inA.read(in.logisticMapE);
    inA.read(in.cueFormatIdE);
  }
  adoptParams(in);
  if (!dataE.empty()) init();
  return inA;
}

// deriveWeights refuses any quantum exponent but 4.
void vqc_AdvancedRelator::init() { deriveWeights(4, kAdvancedInit); }

float vqc_AdvancedRelator::rawSim(const vqc_AdvancedCue& cue1A,
                                  const vqc_AdvancedCue& cue2A) const {
  // arr() holds the whole template, header included; rawSim reads the data after the header.
  const int32 needed = kTemplateHeaderWords + weights().wordsE;
  if (cue1A.arr().size() < needed || cue2A.arr().size() < needed) {
    throw ert_Error("%s:\nCorrupt cue data",
                    "float vqc_AdvancedRelator::rawSim( const vqc_AdvancedCue& cue1A, const "
                    "vqc_AdvancedCue& cue2A ) const");
  }
  return rawSim(reinterpret_cast<const uint32*>(cue1A.arr().arrPtr()) + kTemplateHeaderWords,
                reinterpret_cast<const uint32*>(cue2A.arr().arrPtr()) + kTemplateHeaderWords);
}

float vqc_AdvancedRelator::sim(const evc_Cue& cue1A, const evc_Cue& cue2A) const {
  const char* function =
      "float vqc_AdvancedRelator::sim( const evc_Cue& cue1A, const evc_Cue& cue2A ) const";
  const vqc_AdvancedCue* cue1 = ebs_objectAs<vqc_AdvancedCue>(cue1A, protectedCueRow());
  if (cue1 == nullptr) {
    throw ert_Error("%s:\ncue1A (%s) is not vqc_AdvancedCue", function, cue1A.pid().name());
  }
  const vqc_AdvancedCue* cue2 = ebs_objectAs<vqc_AdvancedCue>(cue2A, protectedCueRow());
  if (cue2 == nullptr) {
    throw ert_Error("%s:\ncue2A (%s) is not vqc_AdvancedCue", function, cue2A.pid().name());
  }
  // An empty array is passed as this one-word zero array with size 0, so pairFault refuses it as
  // too short, without diagnosis.
  static const uint32 kNoWords[1] = {0};
  const uint32* words1 =
      cue1->arr().size() > 0 ? reinterpret_cast<const uint32*>(cue1->arr().arrPtr()) : kNoWords;
  const uint32* words2 =
      cue2->arr().size() > 0 ? reinterpret_cast<const uint32*>(cue2->arr().arrPtr()) : kNoWords;
  return sim(words1, cue1->arr().size(), words2, cue2->arr().size());
}

float vqc_AdvancedRelator::sim(const uint32* arr1A, int32 arr1SizeA, const uint32* arr2A,
                               int32 arr2SizeA) const {
  const float raw =
      checkedRawSim(*this, kAdvancedArraySim, arr1A, arr1SizeA, arr2A, arr2SizeA, kProtectedKind);
  // Inv norms at word 8; there is no image stamp adjustment, and the logistic result is clamped.
  float value = linearMap(simDeltaE, simFactorE, floatOf(arr1A[8]) * floatOf(arr2A[8]), raw);
  if (logisticMapE) value = clampUnit(evc_fastFermi(value));
  return value;
}

int32 vqc_AdvancedRelator::repair(void* templatePtrA, int32 sizeA) const {
  if (templatePtrA == nullptr) throw ert_Error("%s:\ntemplatePtrA == NULL", kAdvancedRepair);
  // Return codes: 4 for a byte size not divisible by 4, 5 below the 11 header words, 6 above
  // 100000 words and 7 for another class id. Otherwise the Hamming result is returned.
  if (sizeA % 4 != 0) return 4;
  const int32 words = sizeA / 4;
  if (words < kTemplateHeaderWords) return 5;
  if (words > kMaxRepairWords) return 6;
  uint32* arr = static_cast<uint32*>(templatePtrA);
  if (arr[1] != kProtectedClassId) return 7;
  return verifiedRepair(arr, words);
}

int32 vqc_AdvancedRelator::repair(void* templatePtrA) const {
  if (templatePtrA == nullptr) throw ert_Error("%s:\ntemplatePtrA == NULL", kAdvancedRepair);
  const uint32* arr = static_cast<const uint32*>(templatePtrA);
  // A damaged size word would send the parity pass past the template: it
  // must agree with the value count.
  const uint64 bytes = arr[0];
  // Word 7 is the value count, at eight 4-bit values a data word: 512 values need 4 * (11 + 64) =
  // 300 bytes. The comparison is done in uint64 so no count overflows; a mismatch returns 2.
  if (bytes != 4 * (static_cast<uint64>(kTemplateHeaderWords) + arr[7] / 8)) return 2;
  // Checked before the cast to int32.
  if (bytes > 4u * kMaxRepairWords) return 6;
  return repair(templatePtrA, static_cast<int32>(bytes));
}

bool vqc_AdvancedRelator::isConsistent(const void* templatePtrA, ebs_String* reportPtrA) const {
  // Protected templates get no quantum exponent check.
  return consistency(*this, templatePtrA, INT64_MAX, kProtectedKind, cueFormatIdE, reportPtrA);
}
