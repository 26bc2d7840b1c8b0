/*
 * Runs a sample set through an evaluation pipeline: it reads ids from sample file names or stored
 * id objects, runs face finder, landmarker or converter modules over each sample's image, and
 * stores the resulting graphs, confidences, feature vectors or cues back into the samples. The
 * vfs_autoCompare functions then score every unordered pair of samples and store the scores as
 * int16 codes in per-sample similarity rows. vfs_failRateStrict, vfs_pairFailRateThr and
 * vfs_pairSimHist read those rows back, so a compare call must come first, and rows of the wrong
 * size throw. Match and non-match histograms feed vfs_frr, vfs_eer, vfs_frrArr and vfs_farArr. The
 * remaining functions take component ranges, histograms and scatter plots of vector arrays and
 * draw them into byte images, often as grids of small plots.
 */
#include "vision/zendrik_legacy/vfs/Evaluation.h"

#include <cstdio>
#include <string>
#include <vector>

#include "vision/zendrik_legacy/ebs/HeapSort.h"
#include "vision/zendrik_legacy/ebs/NumberObj.h"
#include "vision/zendrik_legacy/ebs/ObjectRef.h"
#include "vision/zendrik_legacy/ebs/SearchPath.h"
#include "vision/zendrik_legacy/ebs/ShortArr.h"
#include "vision/zendrik_legacy/egc/APhCue.h"
#include "vision/zendrik_legacy/egc/AbsCue.h"
#include "vision/zendrik_legacy/egc/ClassRegistry.h"
#include "vision/zendrik_legacy/egc/DispRelator.h"
#include "vision/zendrik_legacy/epi/ClassRows.h"
#include "vision/zendrik_legacy/epi/DCRID.h"
#include "vision/zendrik_legacy/esm/OutStreamRef.h"
#include "vision/zendrik_legacy/est/Kernels.h"
#include "vision/zendrik_legacy/evc/ClassRegistry.h"
#include "vision/zendrik_legacy/evc/CompactCue.h"
#include "vision/zendrik_legacy/evc/Cue.h"
#include "vision/zendrik_legacy/evc/FloatCue.h"
#include "vision/zendrik_legacy/evc/IdCue.h"
#include "vision/zendrik_legacy/vfs/EvaluationSupport.h"

using vfs_eval::dotOverFirst;
using vfs_eval::featureVec;
using vfs_eval::groupAt;
using vfs_eval::roundClamped;
using vfs_eval::sampleAt;

namespace {

// Access mode of the files read: readable.
constexpr int32 kReadAccess = 4;
// Equals 1/32768, the inverse of the scale in vfs_simCode, so multiplying a stored code by it
// gives back the similarity on about [-1, 1).
constexpr float kCodeScale = 3.0517578125e-05f;
// One bin per int16 code: code c is counted in bin c + 32768, so bin 0 holds -32768 and bin 65535
// holds 32767.
constexpr int32 kHistBins = 65536;

// Class rows used to check and cast objects held in samples; each picks a fixed entry of one of
// the class registry arrays.
const ebs_ClassId& shortArrRow() { return ebs_classIdArrG[0x0D]; }
const ebs_ClassId& cueRow() { return evc_classIdArrG[0x01]; }
const ebs_ClassId& idCueRow() { return evc_classIdArrG[0x09]; }
const ebs_ClassId& cueCollectionRow() { return evc_classIdArrG[0x05]; }
const ebs_ClassId& floatCueRow() { return evc_classIdArrG[0x0F]; }
const ebs_ClassId& compactCueRow() { return evc_classIdArrG[0x10]; }
const ebs_ClassId& absCueRow() { return egc_classIdArrG[0x06]; }
const ebs_ClassId& aphCueRow() { return egc_classIdArrG[0x07]; }

// The string stored under vfs_FILE_KEY of a sample, fetched through the string object class row.
const ebs_String& fileName(const ebs_ObjectSet& sampleA) {
  return static_cast<const ebs_StringObj&>(
             sampleA.objectRef(vfs_FILE_KEY).object(stringObjRow()))
      .value();
}

// The similarity row of sample i of n, checked to hold n - i - 1 codes.
const ebs_ShortArr& simRow(const ebs_ObjectCollection& samplesA, int32 indexA,
                           const char* functionA) {
  const ebs_ObjectSet& sample = sampleAt(samplesA, indexA, functionA);
  const ebs_ShortArr& row = static_cast<const ebs_ShortArr&>(
      sample.objectRef(vfs_SIM_ROW_KEY).object(shortArrRow()));
  // Row i stores pairs (i, j) for j = i + 1 .. n - 1 at position j - i - 1, so with n = 4 row 0
  // holds 3 codes and row 3 none; a mismatch throws, which catches rows filled for a collection of
  // another size.
  const int32 expected = samplesA.size() - indexA - 1;
  if (row.size() != expected) {
    throw ert_Error("%s:\nsimilarity row of sample %i holds %i codes instead of %i", functionA,
                    indexA, row.size(), expected);
  }
  return row;
}

// The code of samples i and k (i != k) from the rows.
int16 pairCode(const ebs_ObjectCollection& samplesA, int32 iA, int32 kA, const char* functionA) {
  // Only the smaller index owns the pair: for i = 5 and k = 2 the code is read from row 2 at
  // position 5 - 2 - 1 = 2.
  if (kA < iA) return simRow(samplesA, kA, functionA)[iA - kA - 1];
  return simRow(samplesA, iA, functionA)[kA - iA - 1];
}

// Fills the similarity rows with simA(i, j).
template <class Sim>
void fillRows(ebs_ObjectCollection& samplesA, const char* functionA, Sim simA) {
  // Each unordered pair is scored once, n (n - 1) / 2 calls of simA, and every sample's earlier
  // row is replaced.
  const int32 n = samplesA.size();
  for (int32 i = 0; i < n; ++i) {
    ebs_ShortArr row;
    row.size(n - i - 1, false);
    // vfs_simCode turns each similarity into an int16 code, so values at or beyond about ±1
    // saturate.
    for (int32 j = i + 1; j < n; ++j) row[j - i - 1] = vfs_simCode(simA(i, j));
    sampleAt(samplesA, i, functionA).set(vfs_SIM_ROW_KEY, row);
  }
}

// Resizes to kHistBins and zeroes every bin, discarding any earlier counts.
void clearHist(ebs_IntArr& histA) {
  histA.size(kHistBins, false);
  for (int32 i = 0; i < kHistBins; ++i) histA[i] = 0;
}

// Every ordered pair of distinct vectors of a group array.
template <class Relation>
void groupPairHist(const ebs_ObjectCollection& groupsA, ebs_IntArr& matchA, ebs_IntArr& nonMatchA,
                   const char* functionA, Relation relationA) {
  // Both histograms are cleared first. Each ordered pair is visited, so every unordered pair is
  // counted twice; only a vector paired with itself is skipped.
  clearHist(matchA);
  clearHist(nonMatchA);
  for (int32 g = 0; g < groupsA.size(); ++g) {
    const ets_FloatVecArr& groupG = groupAt(groupsA, g, functionA);
    for (int32 a = 0; a < groupG.size(); ++a) {
      for (int32 h = 0; h < groupsA.size(); ++h) {
        const ets_FloatVecArr& groupH = groupAt(groupsA, h, functionA);
        for (int32 b = 0; b < groupH.size(); ++b) {
          if (g == h && a == b) continue;
          // The relation is scaled by 32767 and rounded into the int16 range; 0.25 gives 8191.75,
          // rounds to 8192 and lands in bin 40960.
          const int32 x = roundClamped(relationA(groupG[a], groupH[b]) * 32767.0f, -32768, 32767);
          // Vectors of the same group count as matches, vectors of different groups as
          // non-matches.
          ebs_IntArr& hist = g == h ? matchA : nonMatchA;
          ++hist[x + 32768];
        }
      }
    }
  }
}

// Sums in double so large counts keep their precision; used for both integer and float histograms.
template <class Arr>
double histSum(const Arr& histA) {
  double sum = 0;
  for (int32 i = 0; i < histA.size(); ++i) sum += histA[i];
  return sum;
}

// The false-reject rate of both histogram forms; truncateA selects the
// integer form's target.
template <class Arr>
float frrOf(const Arr& wHistA, const Arr& bHistA, float farA, float* thrPtrA, bool integerA,
            const char* functionA) {
  const double wTotal = histSum(wHistA);
  const double bTotal = histSum(bHistA);
  // Both histograms must hold a positive total; a NaN total also fails this test.
  if (!(wTotal > 0) || !(bTotal > 0)) throw ert_Error("%s:\nempty histogram", functionA);
  const int32 n = bHistA.size();
  // e is the highest bin counted as rejected. It stays at the last bin when the target is zero or
  // negative, so then every match count is rejected.
  int32 e = n - 1;
  if (integerA) {
    // The integer form truncates farA x total to a whole count: far 0.001 of 12345 non-matches
    // gives a target of 12.
    const int64 target = static_cast<int64>(farA * static_cast<float>(bTotal));
    if (n > 0 && target > 0) {
      int64 sum = 0;
      e = n > 1 ? -1 : e;  // when the walk down to bin 1 falls short
      // Walks down from the highest bin; once the summed non-matches reach the target at bin k,
      // bins k and above accept and e = k - 1. Bin 0 is never added, so a target that bin 0 would
      // be needed to reach leaves e at -1.
      for (int32 k = n - 1; k >= 1; --k) {
        sum += static_cast<int64>(bHistA[k]);
        if (sum >= target) {
          e = k - 1;
          break;
        }
      }
    }
  } else {
    // The float form keeps the fractional target; the test !(sum < target) also stops the walk on
    // a NaN sum.
    const float target = farA * static_cast<float>(bTotal);
    if (n > 0 && target > 0) {
      float sum = 0;
      e = n > 1 ? -1 : e;  // when the walk down to bin 1 falls short
      for (int32 k = n - 1; k >= 1; --k) {
        sum += static_cast<float>(bHistA[k]);
        if (!(sum < target)) {
          e = k - 1;
          break;
        }
      }
    }
  }
  if (thrPtrA != nullptr) {
    // The threshold maps bin e back to the centered similarity scale: with 65536 bins h is 32768,
    // and e = 49151 gives (49151 - 32768) / 32768, about 0.5.
    const int32 h = wHistA.size() / 2;
    *thrPtrA = static_cast<float>(e - h) / static_cast<float>(h);
  }
  // With e = -1 no match bin is rejected, so the rate is 0.
  if (e < 0) return 0.0f;
  double below = 0;
  // The rate is the share of match counts in bins 0..e, the walk bounded by the match histogram's
  // own size.
  for (int32 k = 0; k <= e && k < wHistA.size(); ++k) below += wHistA[k];
  return static_cast<float>(below / wTotal);
}

// Cumulative shares, from the lowest bin (fromLowA) or from the highest.
ebs_FloatArr cumulativeShare(const ebs_IntArr& histA, bool fromLowA, const char* functionA) {
  // result[i] is the share of counts in bins 0..i (fromLowA) or in bins i..n-1; counts {1, 2, 1}
  // give {0.25, 0.75, 1} from low and {1, 0.75, 0.25} from high.
  const int32 n = histA.size();
  int64 total = 0;
  // Summed in int64, so the total of many int32 bins does not overflow.
  for (int32 i = 0; i < n; ++i) total += histA[i];
  if (total <= 0) throw ert_Error("%s:\nempty histogram", functionA);
  const float scale = static_cast<float>(1.0 / static_cast<double>(total));
  ebs_FloatArr result;
  result.size(n, false);
  int64 sum = 0;
  for (int32 k = 0; k < n; ++k) {
    const int32 i = fromLowA ? k : n - 1 - k;
    sum += histA[i];
    result[i] = static_cast<float>(sum) * scale;
  }
  return result;
}
// The same shares for a float histogram; a zero, negative or NaN total from histA.sum() throws.
ebs_FloatArr cumulativeShare(const ebs_FloatArr& histA, bool fromLowA, const char* functionA) {
  const int32 n = histA.size();
  const float total = histA.sum();
  if (!(total > 0)) throw ert_Error("%s:\nempty histogram", functionA);
  const float scale = 1.0f / total;
  ebs_FloatArr result;
  result.size(n, false);
  float sum = 0;
  for (int32 k = 0; k < n; ++k) {
    const int32 i = fromLowA ? k : n - 1 - k;
    sum += histA[i];
    result[i] = sum * scale;
  }
  return result;
}

// A widthA x heightA image with every pixel set to valueA.
eim_ByteImage filledImage(int32 widthA, int32 heightA, uint8 valueA) {
  eim_ByteImage image;
  image.size(widthA, heightA);
  for (int32 i = 0; i < image.size(); ++i) image.pixels()[i] = valueA;
  return image;
}

// Copies sourceA into targetA at (xA, yA), clipped to the target.
void paste(eim_ByteImage& targetA, const eim_ByteImage& sourceA, int32 xA, int32 yA) {
  for (int32 y = 0; y < sourceA.height(); ++y) {
    const int32 ty = yA + y;
    // Rows and columns outside the target are skipped one at a time, so negative offsets and
    // oversize sources only lose their clipped part.
    if (ty < 0 || ty >= targetA.height()) continue;
    for (int32 x = 0; x < sourceA.width(); ++x) {
      const int32 tx = xA + x;
      if (tx < 0 || tx >= targetA.width()) continue;
      targetA.pixels()[static_cast<int64>(ty) * targetA.width() + tx] =
          sourceA.pixels()[static_cast<int64>(y) * sourceA.width() + x];
    }
  }
}

// A grid of countA plots with margin width / (c x marginDivA).
template <class Plot>
eim_ByteImage plotGrid(int32 countA, int32 widthA, int32 heightA, int32 marginDivA,
                       uint8 backgroundA, Plot plotA) {
  // c, the column count, is the integer square root of the count and rows holds the rest: 10 plots
  // give c = 3 and 4 rows.
  eim_ByteImage image = filledImage(widthA, heightA, backgroundA);
  if (countA < 1) return image;
  const int32 c = static_cast<int32>(std::sqrt(static_cast<double>(countA)));
  const int32 rows = (countA + c - 1) / c;
  // e is both the outer margin and the gap between cells: width 600, c = 3 and divisor 20 give e =
  // 10, cells of (600 - 10) / 3 = 196 pixels and plots 186 wide.
  const int32 e = widthA / (c * marginDivA);
  const int32 cw = (widthA - e) / c;
  const int32 ch = (heightA - e) / rows;
  // When the margins leave no room for a plot, the plain background image is returned.
  if (cw - e < 0 || ch - e < 0) return image;
  for (int32 i = 0; i < countA; ++i) {
    // Plot i goes to column i % c and row i / c, offset by the margin, and the plot function is
    // asked for the inner size cw - e by ch - e.
    paste(image, plotA(i, cw - e, ch - e), e + (i % c) * cw, e + (i / c) * ch);
  }
  return image;
}

// Entry indexA of a range array, position-checked and then cast through a fixed class row of the
// ets registry.
const ets_FloatRect& rectAt(const ebs_ObjectArr& rangesA, int32 indexA, const char* functionA) {
  const ebs_ClassId& row = ets_classIdArrG[0x13];
  ebs_checkPosition(indexA, rangesA.size(), functionA);
  return static_cast<const ets_FloatRect&>(rangesA[indexA].object(row));
}

// Every vector, not just the first, must hold component colA; an empty array passes.
void checkColumn(const ets_FloatVecArr& vecsA, int32 colA, const char* functionA) {
  for (int32 i = 0; i < vecsA.size(); ++i) {
    if (colA < 0 || colA >= vecsA[i].size()) {
      throw ert_Error("%s:\ncomponent %i outside vector %i of length %i", functionA, colA, i,
                      vecsA[i].size());
    }
  }
}

// The number of blocks of stepA components in the first vector.
int32 blockCount(const ets_FloatVecArr& vecsA, int32 stepA, const char* functionA) {
  // Only the first vector's length counts and a partial block at the end is dropped: length 50
  // with step 12 gives 4 blocks; an empty array gives 0.
  if (stepA < 1) throw ert_Error("%s:\nstep %i is below 1", functionA, stepA);
  return vecsA.size() > 0 ? vecsA[0].size() / stepA : 0;
}

// Selects what runBatch feeds into the module and what it stores back into each sample.
enum BatchKind { kFaceFinder, kLandmarker, kConverter, kConverterDisp };

// Runs the module over the samples in one carrier.
void runBatch(ebs_ObjectCollection& samplesA, const epi_Module& moduleA, BatchKind kindA,
              const char* functionA) {
  // The carrier is declared once outside the loop and assigned the module output on each pass, so
  // each later sample starts from the previous output rather than from an empty carrier.
  epi_CommonDCR carrier;
  for (int32 i = 0; i < samplesA.size(); ++i) {
    ebs_ObjectSet& sample = sampleAt(samplesA, i, functionA);
    const ebs_String& name = fileName(sample);
    // Only the converter run writes each file name to eout, one per line.
    if (kindA == kConverter) {
      eout.write(name.cStr());
      esm_endl(eout);
    }
    // The file name is resolved along VORN_PATH for reading before the image is loaded.
    const ebs_String path =
        ebs_composeDataPath(name.cStr(), "", "VORN_PATH", kReadAccess, nullptr);
    eim_ByteImage image;
    image.ebs_Object::read(path.cStr());
    image >> carrier;
    // Every kind but the face finder hands the sample's stored graph to the module, so landmarker
    // and converter runs need a graph under vfs_GRAPH_KEY in each sample, such as one left by
    // vfs_processFF.
    if (kindA != kFaceFinder) {
      carrier.set(epi_MAIN_SPATIAL_GRAPH,
                  sample.objectRef(vfs_GRAPH_KEY).object(spatialGraphRow()));
    }
    moduleA.in(carrier);
    carrier = moduleA.out();
    // Face finder and landmarker write the output graph back into the sample and store the
    // carrier's confidence beside it.
    if (kindA == kFaceFinder || kindA == kLandmarker) {
      sample.objectRef(vfs_GRAPH_KEY).object(spatialGraphRow()) =
          carrier.object(epi_MAIN_SPATIAL_GRAPH);
      sample.set(vfs_CONFIDENCE_KEY, ebs_FloatObj(carrier.confidence()));
    } else if (kindA == kConverter) {
      // The converter replaces the graph with the normalized float vector of the output cue.
      ets_FloatVec vec = vfs_absVec(carrier.object(epi_MAIN_VISUAL_CUE));
      vec.normalize();
      sample.remove(vfs_GRAPH_KEY);
      sample.set(vfs_VECTOR_KEY, vec);
    } else {
      // The kConverterDisp run requires an id cue and stores the cue it holds, not a float vector;
      // any other class throws.
      const ebs_Object& cue = carrier.object(epi_MAIN_VISUAL_CUE);
      const evc_IdCue* idCue = ebs_objectAs<evc_IdCue>(cue, idCueRow());
      if (idCue == nullptr) {
        throw ert_Error("%s:\nthe converter left a cue of class '%s', not an id cue", functionA,
                        cue.pid().name());
      }
      sample.remove(vfs_GRAPH_KEY);
      sample.set(vfs_VECTOR_KEY).operator=(idCue->cueRef());
    }
  }
}

// The module of a module file (found along VORN_PATH).
ebs_ObjectRef readModule(const char* moduleFileA) {
  ebs_ObjectRef loaded;
  const ebs_String path =
      ebs_composePath(moduleFileA == nullptr ? "" : moduleFileA, "VORN_PATH", kReadAccess,
                      nullptr);
  loaded.read(path.cStr());
  // The result is discarded; the call asks the loaded object for the module class before the
  // reference is returned.
  loaded.object(moduleRow());
  return loaded;
}

// The module held by a loaded reference; the returned module lives inside refA, so refA must
// outlive it.
const epi_Module& moduleOf(const ebs_ObjectRef& refA) {
  return static_cast<const epi_Module&>(refA.object(moduleRow()));
}

}  // namespace

uint32 vfs_getId(const ebs_String& nameA) {
  // A null string is treated as empty.
  std::string name(nameA.cStr() == nullptr ? "" : nameA.cStr());
  // The base name follows the last '/', ':' or backslash and loses its extension, so
  // "img/004213_a.pgm" becomes "004213_a" and gives 4213.
  const size_t slash = name.find_last_of("/:\\");
  if (slash != std::string::npos) name = name.substr(slash + 1);
  const size_t dot = name.find_last_of('.');
  if (dot != std::string::npos) name = name.substr(0, dot);
  size_t digits = 0;
  while (digits < name.size() && name[digits] >= '0' && name[digits] <= '9') ++digits;
  // Fewer than 3 leading digits give 0, and only the first 6 digits count, so "12345678x" gives
  // 123456.
  if (digits < 3) return 0;
  if (digits > 6) digits = 6;
  uint32 id = 0;
  for (size_t i = 0; i < digits; ++i) id = id * 10 + static_cast<uint32>(name[i] - '0');
  return id;
}

ebs_String vfs_getIdString(const ebs_String& nameA) {
  const std::string name(nameA.cStr() == nullptr ? "" : nameA.cStr());
  // Text between the first two "$ID" markers wins: "a$IDbob$ID.png" gives "bob"; without two
  // markers the string is built from vfs_getId's numeric id.
  const size_t first = name.find("$ID");
  if (first != std::string::npos) {
    const size_t second = name.find("$ID", first + 3);
    if (second != std::string::npos) {
      return ebs_String(name.substr(first + 3, second - first - 3).c_str());
    }
  }
  return ebs_String(static_cast<int32>(vfs_getId(nameA)));
}

uint32 vfs_getId(const ebs_ObjectSet& sampleA) {
  // An explicit person id wins over the file name. A sample with neither gets 0xFFFFFFFF, unlike
  // the 0 of file names without an id, so all such samples share one id and compare as the same
  // person.
  if (sampleA.contains(vfs_PERSON_ID_KEY)) {
    return static_cast<uint32>(static_cast<const ebs_IntObj&>(
                                   sampleA.objectRef(vfs_PERSON_ID_KEY).object(intObjRow()))
                                   .value());
  }
  if (sampleA.contains(vfs_FILE_KEY)) return vfs_getId(fileName(sampleA));
  return 0xFFFFFFFFu;
}

ebs_String vfs_getIdString(const ebs_ObjectSet& sampleA, bool preferStringA) {
  const auto personId = [&] {
    return ebs_String(static_cast<const ebs_IntObj&>(
                          sampleA.objectRef(vfs_PERSON_ID_KEY).object(intObjRow()))
                          .value());
  };
  const auto idString = [&] {
    return static_cast<const ebs_StringObj&>(
               sampleA.objectRef(vfs_ID_STRING_KEY).object(stringObjRow()))
        .value();
  };
  const bool hasId = sampleA.contains(vfs_PERSON_ID_KEY);
  const bool hasString = sampleA.contains(vfs_ID_STRING_KEY);
  // preferStringA only decides which stored id wins when both are present; the file name is the
  // fallback and an empty string the last resort.
  if (preferStringA) {
    if (hasString) return idString();
    if (hasId) return personId();
  } else {
    if (hasId) return personId();
    if (hasString) return idString();
  }
  if (sampleA.contains(vfs_FILE_KEY)) return vfs_getIdString(fileName(sampleA));
  return ebs_String("");
}

// Ids in sample order; the match tests below treat two samples as the same person exactly when
// these values are equal.
ebs_IntArr vfs_idArr(const ebs_ObjectCollection& samplesA) {
  static const char kFunction[] = "ebs_IntArr vfs_idArr( const ebs_ObjectCollection& samplesA )";
  ebs_IntArr ids;
  ids.size(samplesA.size(), false);
  for (int32 i = 0; i < samplesA.size(); ++i) {
    ids[i] = static_cast<int32>(vfs_getId(sampleAt(samplesA, i, kFunction)));
  }
  return ids;
}

// Id strings in sample order, each chosen by vfs_getIdString with the same preference.
ebs_StringArr vfs_idStringArr(const ebs_ObjectCollection& samplesA, bool preferStringA) {
  static const char kFunction[] =
      "ebs_StringArr vfs_idStringArr( const ebs_ObjectCollection& samplesA, bool preferStringA )";
  ebs_StringArr ids;
  ids.size(samplesA.size(), false);
  for (int32 i = 0; i < samplesA.size(); ++i) {
    ids[i] = vfs_getIdString(sampleAt(samplesA, i, kFunction), preferStringA);
  }
  return ids;
}

void vfs_processFF(ebs_ObjectCollection& samplesA, const char* moduleFileA, float minSizeA) {
  ebs_ObjectRef ref = readModule(moduleFileA);
  // The module is taken as non-const because "set range" is executed on it before the run; the
  // range passes minSizeA and an upper bound of 1000 by pointer.
  epi_Module& module = static_cast<epi_Module&>(ref.object(moduleRow()));
  const float range[2] = {minSizeA, 1000.0f};
  module.execute(ebs_String("set range"), static_cast<const void*>(range));
  runBatch(samplesA, module, kFaceFinder,
           "void vfs_processFF( ebs_ObjectCollection& samplesA, const char* moduleFileA, float "
           "minSizeA )");
}

// The landmarker run reads a graph under vfs_GRAPH_KEY of every sample and replaces it with the
// module's output.
void vfs_processLM(ebs_ObjectCollection& samplesA, const char* moduleFileA) {
  const ebs_ObjectRef ref = readModule(moduleFileA);
  runBatch(samplesA, moduleOf(ref), kLandmarker,
           "void vfs_processLM( ebs_ObjectCollection& samplesA, const char* moduleFileA )");
}

void vfs_processCV(ebs_ObjectCollection& samplesA, const char* moduleFileA) {
  // The module is loaded for this call only and released when ref goes out of scope.
  const ebs_ObjectRef ref = readModule(moduleFileA);
  vfs_processCV(samplesA, moduleOf(ref));
}

void vfs_processCV(ebs_ObjectCollection& samplesA, const epi_Module& moduleA) {
  runBatch(samplesA, moduleA, kConverter,
           "void vfs_processCV( ebs_ObjectCollection& samplesA, const epi_Module& moduleA )");
}

void vfs_processCVDisp(ebs_ObjectCollection& samplesA, const char* moduleFileA) {
  // The module is loaded for this call only and released when ref goes out of scope.
  const ebs_ObjectRef ref = readModule(moduleFileA);
  vfs_processCVDisp(samplesA, moduleOf(ref));
}

void vfs_processCVDisp(ebs_ObjectCollection& samplesA, const epi_Module& moduleA) {
  runBatch(samplesA, moduleA, kConverterDisp,
           "void vfs_processCVDisp( ebs_ObjectCollection& samplesA, const epi_Module& moduleA )");
}

// Unwraps nested id cues, then turns a cue collection, a float cue or a compact cue into one float
// vector; other classes throw.
ets_FloatVec vfs_absVec(const ebs_Object& cueA) {
  static const char kFunction[] = "ets_FloatVec vfs_absVec( const ebs_Object& cueA )";
  const ebs_Object* cue = &cueA;
  int32 depth = 0;
  while (const evc_IdCue* idCue = ebs_objectAs<evc_IdCue>(*cue, idCueRow())) {
    // Stops on an empty held cue and on nesting deeper than ebs_MAX_OBJECT_NESTING, so a chain of
    // id cues that refers back on itself cannot loop forever.
    if (idCue->cueRef().empty() || ++depth > ebs_MAX_OBJECT_NESTING) {
      throw ert_Error("%s:\nid cue without a held cue", kFunction);
    }
    cue = idCue->cueRef().ptr();
  }
  ets_FloatVec result;
  if (const evc_CueCollection* collection = ebs_objectAs<evc_CueCollection>(*cue, cueCollectionRow())) {
    // Grows as the elements need, with room for the usual 10000 values first.
    ebs_FloatArr values;
    values.size(10000, false);
    int32 count = 0;
    const auto add = [&](float valueA) {
      // Capacity doubles when full, from 10000 to 20000 and so on, while count tracks the values
      // actually written.
      if (count == values.size()) values.size(2 * values.size(), true);
      values[count++] = valueA;
    };
    for (int32 k = 0; k < collection->size(); ++k) {
      const evc_Cue& element = collection->cue(k);
      // Abs cues add their values and APh cues the absE of each element; collection elements of
      // any other class are skipped without error.
      if (const egc_AbsCue* abs = ebs_objectAs<egc_AbsCue>(element, absCueRow())) {
        for (int32 t = 0; t < abs->size(); ++t) add((*abs)[t]);
      } else if (const egc_APhCue* aph = ebs_objectAs<egc_APhCue>(element, aphCueRow())) {
        for (int32 t = 0; t < aph->size(); ++t) add((*aph)[t].absE);
      }
    }
    // Only the first count values are copied out, leaving the unused capacity behind.
    result.size(count, false);
    for (int32 t = 0; t < count; ++t) result[t] = values[t];
    return result;
  }
  if (const evc_FloatCue* floatCue = ebs_objectAs<evc_FloatCue>(*cue, floatCueRow())) {
    return floatCue->vector();
  }
  if (const evc_CompactCue* compact = ebs_objectAs<evc_CompactCue>(*cue, compactCueRow())) {
    evc_FloatCue exported;
    // A compact cue is expanded into a float cue first.
    compact->exportIt(exported);
    return exported.vector();
  }
  throw ert_Error("%s:\nCannot convert cue of type %s", kFunction, cue->pid().name());
}

int16 vfs_simCode(float simA) {
  // Scales by 32768 and clamps: 0.5 gives 16384, 1.0 would give 32768 and clamps to 32767, and
  // -1.0 gives -32768.
  return static_cast<int16>(roundClamped(static_cast<double>(simA * 32768.0f), -32768, 32767));
}

ets_FloatVecArr vfs_vecArr(const ebs_ObjectCollection& samplesA, int32 lengthA) {
  static const char kFunction[] =
      "ets_FloatVecArr vfs_vecArr( const ebs_ObjectCollection& samplesA, int32 lengthA )";
  ets_FloatVecArr vecs;
  vecs.size(samplesA.size(), false);
  for (int32 i = 0; i < samplesA.size(); ++i) {
    const ets_FloatVec& vec = featureVec(sampleAt(samplesA, i, kFunction));
    // lengthA == -1 keeps whole vectors; any other value takes subVec(lengthA, 0) of each.
    vecs[i] = lengthA == -1 ? vec : vec.subVec(lengthA, 0);
  }
  return vecs;
}

void vfs_autoCompare(ebs_ObjectCollection& samplesA, int32 lengthA) {
  // Vectors are normalized first, then each pair is scored by dotOverFirst.
  ets_FloatVecArr vecs = vfs_vecArr(samplesA, lengthA);
  for (int32 i = 0; i < vecs.size(); ++i) vecs[i].normalize();
  fillRows(samplesA, "void vfs_autoCompare( ebs_ObjectCollection& samplesA, int32 lengthA )",
           [&](int32 iA, int32 jA) { return dotOverFirst(vecs[iA], vecs[jA]); });
}

void vfs_autoCompare(ebs_ObjectCollection& samplesA, int32 blockLengthA, float fractionA) {
  static const char kFunction[] =
      "void vfs_autoCompare( ebs_ObjectCollection& samplesA, int32 blockLengthA, float "
      "fractionA )";
  ets_FloatVecArr vecs;
  vecs.size(samplesA.size(), false);
  for (int32 i = 0; i < samplesA.size(); ++i) {
    vecs[i] = featureVec(sampleAt(samplesA, i, kFunction));
    vfs_blockNormalize(vecs[i], blockLengthA);
  }
  // One scratch array is reused by vfs_blockCompare for all pairs.
  ebs_FloatArr scratch;
  fillRows(samplesA, kFunction, [&](int32 iA, int32 jA) {
    return vfs_blockCompare(vecs[iA], vecs[jA], blockLengthA, fractionA, scratch);
  });
}

void vfs_autoCompareDisp(ebs_ObjectCollection& samplesA) {
  static const char kFunction[] = "void vfs_autoCompareDisp( ebs_ObjectCollection& samplesA )";
  // Clones of the stored cues: the relator works on copies of its own.
  std::vector<ebs_ObjectRef> cues(static_cast<size_t>(samplesA.size()));
  for (int32 i = 0; i < samplesA.size(); ++i) {
    const ebs_ObjectRef& stored = sampleAt(samplesA, i, kFunction).objectRef(vfs_VECTOR_KEY);
    // Each stored object is asked for the cue class before its reference is copied.
    stored.object(cueRow());
    cues[static_cast<size_t>(i)] = stored;
  }
  // One relator scores every pair in upper-triangle order.
  const egc_DispCueArrThrRelator relator;
  fillRows(samplesA, kFunction, [&](int32 iA, int32 jA) {
    return relator.sim(static_cast<const evc_Cue&>(cues[static_cast<size_t>(iA)].object(cueRow())),
                       static_cast<const evc_Cue&>(cues[static_cast<size_t>(jA)].object(cueRow())));
  });
}

void vfs_blockNormalize(ets_FloatVec& vecA, int32 blockLengthA) {
  if (blockLengthA < 1) {
    throw ert_Error("void vfs_blockNormalize( ets_FloatVec& vecA, int32 blockLengthA ):\n"
                    "block length %i is below 1",
                    blockLengthA);
  }
  // Each block of blockLengthA values is scaled to unit length; the last block may be shorter, so
  // length 10 with blocks of 4 gives blocks of 4, 4 and 2.
  for (int32 start = 0; start < vecA.size(); start += blockLengthA) {
    const int32 length = vecA.size() - start < blockLengthA ? vecA.size() - start : blockLengthA;
    const float norm = std::sqrt(
        ebs_dotProduct_uSSE(vecA.arrPtr() + start, vecA.arrPtr() + start, length));
    // Blocks whose norm is zero or NaN stay as they are instead of being divided.
    if (!(norm > 0)) continue;
    for (int32 t = start; t < start + length; ++t) vecA[t] = vecA[t] / norm;
  }
}

float vfs_blockCompare(const ets_FloatVec& aA, const ets_FloatVec& bA, int32 blockLengthA,
                       float fractionA, ebs_FloatArr& blockSimsA) {
  static const char kFunction[] =
      "float vfs_blockCompare( const ets_FloatVec& aA, const ets_FloatVec& bA, int32 "
      "blockLengthA, float fractionA, ebs_FloatArr& blockSimsA )";
  if (blockLengthA < 1) throw ert_Error("%s:\nblock length %i is below 1", kFunction, blockLengthA);
  // Values of aA past its last whole block are ignored, and bA must reach at least as far.
  const int32 blocks = aA.size() / blockLengthA;
  if (bA.size() < blocks * blockLengthA) {
    throw ert_Error("%s:\nsecond vector of length %i is shorter than %i blocks of %i", kFunction,
                    bA.size(), blocks, blockLengthA);
  }
  // blockSimsA is caller scratch, resized and overwritten on each call.
  blockSimsA.size(blocks, false);
  for (int32 k = 0; k < blocks; ++k) {
    float s = 0;
    for (int32 t = k * blockLengthA; t < (k + 1) * blockLengthA; ++t) s += aA[t] * bA[t];
    // Each block's dot product is clipped at 0, so anti-correlated blocks count as no similarity.
    blockSimsA[k] = s > 0 ? s : 0.0f;
  }
  ebs_heapSortDescend(blockSimsA, 0, blocks - 1);
  // The count truncates, so 10 blocks with fraction 0.25 average the best 2, and a fraction below
  // 1 / blocks returns 0.
  int32 m = static_cast<int32>(fractionA * static_cast<float>(blocks));
  if (m > blocks) m = blocks;
  if (m <= 0) return 0.0f;
  float sum = 0;
  for (int32 k = 0; k < m; ++k) sum += blockSimsA[k];
  return sum / static_cast<float>(m);
}

float vfs_failRateStrict(const ebs_ObjectCollection& samplesA) {
  static const char kFunction[] =
      "float vfs_failRateStrict( const ebs_ObjectCollection& samplesA )";
  const int32 n = samplesA.size();
  // A sample fails when its weakest match code is not strictly above its strongest non-match code;
  // the similarity rows must already be filled.
  if (n == 0) return 0.0f;
  const ebs_IntArr ids = vfs_idArr(samplesA);
  int32 failures = 0;
  for (int32 i = 0; i < n; ++i) {
    // With no match partner lowestMatch stays 32767 and the sample fails only if a non-match
    // reaches 32767; with no non-match partner it fails only if a match is at or below -32767.
    int32 lowestMatch = 32767;
    int32 highestNonMatch = -32767;
    for (int32 k = 0; k < n; ++k) {
      if (k == i) continue;
      const int32 code = pairCode(samplesA, i, k, kFunction);
      if (ids[k] == ids[i]) {
        if (code < lowestMatch) lowestMatch = code;
      } else if (code > highestNonMatch) {
        highestNonMatch = code;
      }
    }
    if (lowestMatch <= highestNonMatch) ++failures;
  }
  return static_cast<float>(failures) / static_cast<float>(n);
}

void vfs_pairFailRateThr(const ebs_ObjectCollection& samplesA, float thrA, float* farPtrA,
                         float* frrPtrA) {
  static const char kFunction[] =
      "void vfs_pairFailRateThr( const ebs_ObjectCollection& samplesA, float thrA, float* "
      "farPtrA, float* frrPtrA )";
  const ebs_IntArr ids = vfs_idArr(samplesA);
  int64 genuine = 0;
  int64 impostor = 0;
  int64 falseRejects = 0;
  int64 falseAccepts = 0;
  for (int32 i = 0; i < samplesA.size(); ++i) {
    // Each unordered pair is read once from the rows and decoded with kCodeScale.
    const ebs_ShortArr& row = simRow(samplesA, i, kFunction);
    for (int32 j = i + 1; j < samplesA.size(); ++j) {
      const float s = static_cast<float>(row[j - i - 1]) * kCodeScale;
      // A genuine pair is rejected when its similarity is at most thrA, and an impostor pair
      // accepted only when above it, so a pair exactly at the threshold counts as rejected either
      // way.
      if (ids[i] == ids[j]) {
        ++genuine;
        if (thrA >= s) ++falseRejects;
      } else {
        ++impostor;
        if (thrA < s) ++falseAccepts;
      }
    }
  }
  // Either pointer may be null to skip that output; with no impostor or no genuine pairs the
  // matching rate is 0.
  if (farPtrA != nullptr) {
    *farPtrA = impostor > 0 ? static_cast<float>(falseAccepts) / static_cast<float>(impostor) : 0;
  }
  if (frrPtrA != nullptr) {
    *frrPtrA = genuine > 0 ? static_cast<float>(falseRejects) / static_cast<float>(genuine) : 0;
  }
}

void vfs_pairSimHist(const ebs_ObjectCollection& samplesA, ebs_IntArr& matchHistA,
                     ebs_IntArr& nonMatchHistA) {
  static const char kFunction[] =
      "void vfs_pairSimHist( const ebs_ObjectCollection& samplesA, ebs_IntArr& matchHistA, "
      "ebs_IntArr& nonMatchHistA )";
  const ebs_IntArr ids = vfs_idArr(samplesA);
  // Both histograms are cleared first, and unlike groupPairHist each unordered pair is counted
  // once, in bin code + 32768.
  clearHist(matchHistA);
  clearHist(nonMatchHistA);
  for (int32 i = 0; i < samplesA.size(); ++i) {
    const ebs_ShortArr& row = simRow(samplesA, i, kFunction);
    for (int32 j = i + 1; j < samplesA.size(); ++j) {
      ebs_IntArr& hist = ids[i] == ids[j] ? matchHistA : nonMatchHistA;
      ++hist[row[j - i - 1] + 32768];
    }
  }
}

void vfs_pairCorrlHist(const ebs_ObjectCollection& groupsA, ebs_IntArr& matchHistA,
                       ebs_IntArr& nonMatchHistA) {
  // The score is dotOverFirst clamped to [-1, 1] before groupPairHist turns it into a bin.
  groupPairHist(groupsA, matchHistA, nonMatchHistA,
                "void vfs_pairCorrlHist( const ebs_ObjectCollection& groupsA, ebs_IntArr& "
                "matchHistA, ebs_IntArr& nonMatchHistA )",
                [](const ets_FloatVec& aA, const ets_FloatVec& bA) {
                  float x = dotOverFirst(aA, bA);
                  if (x > 1.0f) x = 1.0f;
                  if (x < -1.0f) x = -1.0f;
                  return x;
                });
}

void vfs_pairDistHist(const ebs_ObjectCollection& groupsA, ebs_IntArr& matchHistA,
                      ebs_IntArr& nonMatchHistA) {
  // The score is the relation of a Gaussian kernel with sigma 500, which groupPairHist scales and
  // clamps into a bin.
  est_GaussianKernel kernel;
  kernel.sigma(500.0f);
  groupPairHist(groupsA, matchHistA, nonMatchHistA,
                "void vfs_pairDistHist( const ebs_ObjectCollection& groupsA, ebs_IntArr& "
                "matchHistA, ebs_IntArr& nonMatchHistA )",
                [&](const ets_FloatVec& aA, const ets_FloatVec& bA) {
                  return kernel.relation(aA, bA);
                });
}

float vfs_frr(const ebs_IntArr& wHistA, const ebs_IntArr& bHistA, float farA, float* thrPtrA) {
  // The integer form, whose target truncates to a whole count.
  return frrOf(wHistA, bHistA, farA, thrPtrA, true,
               "float vfs_frr( const ebs_IntArr& wHistA, const ebs_IntArr& bHistA, float farA, "
               "float* thrPtrA )");
}

float vfs_frr(const ebs_FloatArr& wHistA, const ebs_FloatArr& bHistA, float farA,
              float* thrPtrA) {
  // The float form, which keeps the fractional target.
  return frrOf(wHistA, bHistA, farA, thrPtrA, false,
               "float vfs_frr( const ebs_FloatArr& wHistA, const ebs_FloatArr& bHistA, float "
               "farA, float* thrPtrA )");
}

float vfs_eer(const ebs_IntArr& wHistA, const ebs_IntArr& bHistA, float* thrPtrA) {
  static const char kFunction[] =
      "float vfs_eer( const ebs_IntArr& wHistA, const ebs_IntArr& bHistA, float* thrPtrA )";
  if (wHistA.size() != bHistA.size()) throw ert_Error("%s: histogram size mismatch", kFunction);
  const int32 n = wHistA.size();
  const double sw = histSum(wHistA);
  const double sb = histSum(bHistA);
  if (!(sw > 0) || !(sb > 0)) throw ert_Error("%s:\nempty histogram", kFunction);
  double cumW = 0;
  double remB = sb;
  int32 a = n;
  // Walks bins upward until the match share at or below bin k reaches the non-match share above
  // it, cross-multiplied to avoid dividing; at the last bin remB is 0, so the test holds there at
  // the latest.
  for (int32 k = 0; k < n; ++k) {
    cumW += wHistA[k];
    remB -= bHistA[k];
    // Match {0, 0, 2, 2} and non-match {2, 2, 0, 0} stop at k = 1 with remB = 0, giving rate 0 and
    // threshold (1 - 2) / 2 = -0.5.
    if (sb * cumW >= sw * remB) {
      a = k;
      break;
    }
  }
  if (thrPtrA != nullptr) {
    *thrPtrA = static_cast<float>(a - n / 2) / static_cast<float>(n / 2);
  }
  return static_cast<float>(remB / sb);
}

ebs_FloatArr vfs_frrArr(const ebs_IntArr& histA) {
  // The share of counts at or below each bin.
  return cumulativeShare(histA, true, "ebs_FloatArr vfs_frrArr( const ebs_IntArr& histA )");
}
ebs_FloatArr vfs_frrArr(const ebs_FloatArr& histA) {
  return cumulativeShare(histA, true, "ebs_FloatArr vfs_frrArr( const ebs_FloatArr& histA )");
}
ebs_FloatArr vfs_farArr(const ebs_IntArr& histA) {
  // The share of counts at or above each bin.
  return cumulativeShare(histA, false, "ebs_FloatArr vfs_farArr( const ebs_IntArr& histA )");
}
ebs_FloatArr vfs_farArr(const ebs_FloatArr& histA) {
  return cumulativeShare(histA, false, "ebs_FloatArr vfs_farArr( const ebs_FloatArr& histA )");
}

ebs_FloatArr vfs_arr(const ets_FloatVecArr& vecsA, int32 colA) {
  // Column colA across all vectors, after every vector is checked to hold it.
  checkColumn(vecsA, colA, "ebs_FloatArr vfs_arr( const ets_FloatVecArr& vecsA, int32 colA )");
  ebs_FloatArr values;
  values.size(vecsA.size(), false);
  for (int32 i = 0; i < vecsA.size(); ++i) values[i] = vecsA[i][colA];
  return values;
}

ebs_FloatArr vfs_rangeArr(const ets_FloatVecArr& vecsA) {
  ebs_FloatArr ranges;
  // Min and max of each component, interleaved as min0, max0, min1, max1; the component count
  // comes from the first vector and an empty array gives an empty result.
  const int32 n = vecsA.size() > 0 ? vecsA[0].size() : 0;
  ranges.size(2 * n, false);
  for (int32 c = 0; c < n; ++c) {
    const ebs_FloatArr values = vfs_arr(vecsA, c);
    ranges[2 * c] = values.min();
    ranges[2 * c + 1] = values.max();
  }
  return ranges;
}

namespace {

ebs_FloatArr histOf(const ebs_FloatArr& valuesA, const ebs_FloatArr* weightsA, float loA,
                    float hiA, int32 binsA, const char* functionA) {
  if (binsA < 1) throw ert_Error("%s:\n%i bins", functionA, binsA);
  if (!(hiA != loA)) throw ert_Error("%s:\nempty interval [%g, %g]", functionA, loA, hiA);
  // Extra weights are ignored, but fewer weights than values throw.
  if (weightsA != nullptr && weightsA->size() < valuesA.size()) {
    throw ert_Error("%s:\n%i weights for %i values", functionA, weightsA->size(),
                    valuesA.size());
  }
  ebs_FloatArr hist;
  hist.size(binsA, false);
  hist.init(0.0f);
  for (int32 i = 0; i < valuesA.size(); ++i) {
    // Bin k is round(binsA x (v - lo) / (hi - lo)) clamped to 0..binsA - 1, so values outside the
    // interval pile into the end bins; with lo 0, hi 1 and 10 bins, 0.34 goes to bin 3 and 1.0 to
    // bin 9.
    const float position = static_cast<float>(binsA) * ((valuesA[i] - loA) / (hiA - loA));
    const int32 k = roundClamped(position, 0, binsA - 1);
    hist[k] += weightsA != nullptr ? (*weightsA)[i] : 1.0f;
  }
  return hist;
}

}  // namespace

ebs_FloatArr vfs_hist(const ebs_FloatArr& valuesA, float loA, float hiA, int32 binsA) {
  // Each value adds 1 to its bin.
  return histOf(valuesA, nullptr, loA, hiA, binsA,
                "ebs_FloatArr vfs_hist( const ebs_FloatArr& valuesA, float loA, float hiA, int32 "
                "binsA )");
}

ebs_FloatArr vfs_hist(const ebs_FloatArr& valuesA, const ebs_FloatArr& weightsA, float loA,
                      float hiA, int32 binsA) {
  // Each value adds its own weight to its bin.
  return histOf(valuesA, &weightsA, loA, hiA, binsA,
                "ebs_FloatArr vfs_hist( const ebs_FloatArr& valuesA, const ebs_FloatArr& "
                "weightsA, float loA, float hiA, int32 binsA )");
}

eim_ByteImage vfs_plotHist(const ebs_IntArr& histA, int32 widthA, int32 heightA) {
  // Draws black bars on white; image column j stands for bin j x n / widthA, and its bar is the
  // count added since the previous column's bin, read off the cumulative sums, so a column covers
  // several bins when widthA < n.
  eim_ByteImage image = filledImage(widthA, heightA, 255);
  const int32 n = histA.size();
  if (n == 0 || widthA <= 0 || heightA <= 0) return image;
  std::vector<int64> cum(static_cast<size_t>(n));
  int64 sum = 0;
  int64 largest = histA[0];
  for (int32 i = 0; i < n; ++i) {
    sum += histA[i];
    cum[static_cast<size_t>(i)] = sum;
    if (histA[i] > largest) largest = histA[i];
  }
  // Bars are (heightA - 2g) x count / c; when widthA equals n, c is the largest count, so the
  // tallest bin rises heightA - 2g rows, 80 rows for height 100.
  const int64 c = largest * n / widthA;
  // c is 0 for an all-zero histogram or when largest x n is below widthA, and then the blank image
  // is returned.
  if (c <= 0) return image;
  // g leaves a margin of a tenth of the height below the base row.
  const int32 g = static_cast<int32>(static_cast<float>(heightA) * 0.1f);
  const int32 base = heightA - g;
  int64 previous = 0;
  for (int32 j = 0; j < widthA; ++j) {
    int64 b = static_cast<int64>(j) * n / widthA;
    if (b > n - 1) b = n - 1;
    if (b < 0) b = 0;
    const int64 f = cum[static_cast<size_t>(b)];
    const int64 bar = (heightA - 2 * g) * (f - previous) / c;
    previous = f;
    // A negative count difference leaves the column blank.
    if (bar < 0) continue;
    // The bar runs from the base row up, clipped to the image.
    const int64 top = base - bar < 0 ? 0 : base - bar;
    for (int64 y = base > heightA - 1 ? heightA - 1 : base; y >= top; --y) {
      image.pixels()[y * widthA + j] = 0;
    }
  }
  return image;
}

eim_ByteImage vfs_plotHist(const ets_FloatVecArr& vecsA, const ebs_FloatArr& rangesA, int32 colsA,
                           int32 widthA, int32 heightA) {
  static const char kFunction[] =
      "eim_ByteImage vfs_plotHist( const ets_FloatVecArr& vecsA, const ebs_FloatArr& rangesA, "
      "int32 colsA, int32 widthA, int32 heightA )";
  // Lays out one 256-bin histogram plot per component, colsA per row with 5-pixel gaps on gray;
  // components past the last full row are left out.
  if (colsA < 1) throw ert_Error("%s:\n%i columns", kFunction, colsA);
  const int32 length = vecsA.size() > 0 ? vecsA[0].size() : 0;
  const int32 rows = length / colsA;
  // rangesA holds min and max pairs per component as vfs_rangeArr produces them, so component p
  // uses entries 2p and 2p + 1.
  if (rangesA.size() < 2 * rows * colsA) {
    throw ert_Error("%s:\n%i range values for %i components", kFunction, rangesA.size(),
                    rows * colsA);
  }
  eim_ByteImage image =
      filledImage(colsA * (widthA + 5) + 5, rows * (heightA + 5) + 5, 128);
  for (int32 r = 0; r < rows; ++r) {
    for (int32 k = 0; k < colsA; ++k) {
      const int32 p = r * colsA + k;
      const ebs_IntArr hist(
          vfs_hist(vfs_arr(vecsA, p), rangesA[2 * p], rangesA[2 * p + 1], 256));
      paste(image, vfs_plotHist(hist, widthA, heightA), 5 + k * (widthA + 5),
            5 + r * (heightA + 5));
    }
  }
  return image;
}

ets_FloatRect vfs_rangeRect(const ets_FloatVecArr& vecsA, int32 colXA, int32 colYA) {
  static const char kFunction[] =
      "ets_FloatRect vfs_rangeRect( const ets_FloatVecArr& vecsA, int32 colXA, int32 colYA )";
  // Starts from the largest finite float so any value replaces it; an empty array returns the
  // inverted rectangle (big, big, -big, -big).
  checkColumn(vecsA, colXA, kFunction);
  checkColumn(vecsA, colYA, kFunction);
  const float big = 3.4028235e38f;
  ets_FloatRect rect(big, big, -big, -big);
  for (int32 i = 0; i < vecsA.size(); ++i) {
    const float x = vecsA[i][colXA];
    const float y = vecsA[i][colYA];
    if (x < rect.vecMinE.xE) rect.vecMinE.xE = x;
    if (y < rect.vecMinE.yE) rect.vecMinE.yE = y;
    if (x > rect.vecMaxE.xE) rect.vecMaxE.xE = x;
    if (y > rect.vecMaxE.yE) rect.vecMaxE.yE = y;
  }
  return rect;
}

ebs_ObjectArr vfs_rangeRectArr(const ets_FloatVecArr& vecsA, int32 stepA, int32 colXA,
                               int32 colYA) {
  // One rectangle per block, pairing columns colXA + i x stepA and colYA + i x stepA.
  const int32 n = blockCount(vecsA, stepA,
                             "ebs_ObjectArr vfs_rangeRectArr( const ets_FloatVecArr& vecsA, int32 "
                             "stepA, int32 colXA, int32 colYA )");
  ebs_ObjectArr rects;
  for (int32 i = 0; i < n; ++i) {
    rects.add() = vfs_rangeRect(vecsA, colXA + i * stepA, colYA + i * stepA);
  }
  return rects;
}

ebs_ObjectArr vfs_rangeRectArrArr(const ets_FloatVecArr& vecsA, int32 stepA, int32 colA,
                                  int32 countA) {
  // Per block, countA rectangles of neighbouring columns starting at colA + b x stepA; countA = 3
  // with colA = 0 covers pairs (0, 1), (1, 2) and (2, 3) of each block.
  const int32 n = blockCount(vecsA, stepA,
                             "ebs_ObjectArr vfs_rangeRectArrArr( const ets_FloatVecArr& vecsA, "
                             "int32 stepA, int32 colA, int32 countA )");
  ebs_ObjectArr blocks;
  for (int32 b = 0; b < n; ++b) {
    ebs_ObjectArr rects;
    for (int32 t = 0; t < countA; ++t) {
      const int32 col = colA + b * stepA + t;
      rects.add() = vfs_rangeRect(vecsA, col, col + 1);
    }
    blocks.add() = rects;
  }
  return blocks;
}

eim_ByteImage vfs_scatterPlot(const ets_FloatVecArr& vecsA, const ets_FloatRect& rangeA,
                              int32 colXA, int32 colYA, int32 widthA, int32 heightA,
                              int32 darkenA) {
  static const char kFunction[] =
      "eim_ByteImage vfs_scatterPlot( const ets_FloatVecArr& vecsA, const ets_FloatRect& "
      "rangeA, int32 colXA, int32 colYA, int32 widthA, int32 heightA, int32 darkenA )";
  checkColumn(vecsA, colXA, kFunction);
  checkColumn(vecsA, colYA, kFunction);
  // Each vector darkens one pixel by darkenA, stopping at 0, so dense regions come out darker;
  // lower y values go to upper rows.
  eim_ByteImage image = filledImage(widthA, heightA, 255);
  if (widthA <= 0 || heightA <= 0) return image;
  const float xScale = 1.0f / (rangeA.vecMaxE.xE - rangeA.vecMinE.xE);
  const float yScale = 1.0f / (rangeA.vecMaxE.yE - rangeA.vecMinE.yE);
  for (int32 i = 0; i < vecsA.size(); ++i) {
    const float fx =
        static_cast<float>(widthA) * ((vecsA[i][colXA] - rangeA.vecMinE.xE) * xScale);
    const float fy =
        static_cast<float>(heightA) * ((vecsA[i][colYA] - rangeA.vecMinE.yE) * yScale);
    // Positions are scaled into the range rectangle and clamped to the image, so points outside it
    // pile up on the border.
    const int32 x = roundClamped(fx, 0, widthA - 1);
    const int32 y = roundClamped(fy, 0, heightA - 1);
    uint8& pixel = image.pixels()[static_cast<int64>(y) * widthA + x];
    const int32 value = static_cast<int32>(pixel) - darkenA;
    pixel = static_cast<uint8>(value < 0 ? 0 : (value > 255 ? 255 : value));
  }
  return image;
}

eim_ByteImage vfs_scatterPlots(const ets_FloatVecArr& vecsA, const ebs_ObjectArr& rangesA,
                               int32 colA, int32 countA, int32 widthA, int32 heightA,
                               int32 darkenA) {
  static const char kFunction[] =
      "eim_ByteImage vfs_scatterPlots( const ets_FloatVecArr& vecsA, const ebs_ObjectArr& "
      "rangesA, int32 colA, int32 countA, int32 widthA, int32 heightA, int32 darkenA )";
  // Plot i shows columns colA + i and colA + i + 1 within rangesA[i], one block as
  // vfs_rangeRectArrArr lays it out; margin divisor 20, gray background 128.
  return plotGrid(countA, widthA, heightA, 20, 128, [&](int32 iA, int32 wA, int32 hA) {
    return vfs_scatterPlot(vecsA, rectAt(rangesA, iA, kFunction), colA + iA, colA + iA + 1, wA,
                           hA, darkenA);
  });
}

eim_ByteImage vfs_scatterPlot(const ets_FloatVecArr& vecsA, int32 stepA,
                              const ebs_ObjectArr& rangesA, int32 colXA, int32 colYA,
                              int32 widthA, int32 heightA, int32 darkenA) {
  static const char kFunction[] =
      "eim_ByteImage vfs_scatterPlot( const ets_FloatVecArr& vecsA, int32 stepA, const "
      "ebs_ObjectArr& rangesA, int32 colXA, int32 colYA, int32 widthA, int32 heightA, int32 "
      "darkenA )";
  const int32 n = blockCount(vecsA, stepA, kFunction);
  // One plot per block, of columns colXA and colYA shifted by i x stepA, each within rangesA[i] as
  // vfs_rangeRectArr builds them.
  return plotGrid(n, widthA, heightA, 10, 128, [&](int32 iA, int32 wA, int32 hA) {
    return vfs_scatterPlot(vecsA, rectAt(rangesA, iA, kFunction), colXA + iA * stepA,
                           colYA + iA * stepA, wA, hA, darkenA);
  });
}

eim_ByteImage vfs_scatterPlots(const ets_FloatVecArr& vecsA, int32 stepA,
                               const ebs_ObjectArr& rangeArrsA, int32 colA, int32 countA,
                               int32 widthA, int32 heightA, int32 darkenA) {
  static const char kFunction[] =
      "eim_ByteImage vfs_scatterPlots( const ets_FloatVecArr& vecsA, int32 stepA, const "
      "ebs_ObjectArr& rangeArrsA, int32 colA, int32 countA, int32 widthA, int32 heightA, int32 "
      "darkenA )";
  const int32 n = blockCount(vecsA, stepA, kFunction);
  // A nested grid: each block's cell holds the vfs_scatterPlots grid of that block's
  // neighbouring-column pairs, on a darker outer background of 64.
  return plotGrid(n, widthA, heightA, 10, 64, [&](int32 iA, int32 wA, int32 hA) {
    // The entry is position-checked and then cast to an object array through a fixed class row.
    ebs_checkPosition(iA, rangeArrsA.size(), kFunction);
    const ebs_ObjectArr& ranges = static_cast<const ebs_ObjectArr&>(
        rangeArrsA[iA].object(ebs_classIdArrG[0x16]));
    return vfs_scatterPlots(vecsA, ranges, colA + iA * stepA, countA, wA, hA, darkenA);
  });
}
