/*
 * Groups labelled feature vectors by id and derives per-class statistics from those groups:
 * grouped arrays, class means, within-class residuals, class indices, alternating splits and a
 * within/between discrimination ratio. Every grouping function calls groupIds once, which sorts
 * the ids and records where each run of equal ids starts, and then walks those runs. The
 * sample-collection overloads first pull out feature vectors and ids and pass them to the vector
 * overloads. The rest maps feature vectors through vector maps, lookup tables and
 * histogram-equalisation tables, fits a Gaussian mean and width to histograms for per-component
 * isotropization, and interpolates a signed integral of exp(-t^2) from a table.
 */
#include <algorithm>
#include <cmath>
#include <vector>

#include "vision/zendrik_legacy/ebs/HeapSort.h"
#include "vision/zendrik_legacy/egc/APhCueArr.h"
#include "vision/zendrik_legacy/vfs/Evaluation.h"
#include "vision/zendrik_legacy/vfs/EvaluationSupport.h"

using vfs_eval::dotOverFirst;
using vfs_eval::featureVec;
using vfs_eval::groupAt;
using vfs_eval::roundClamped;
using vfs_eval::sampleAt;

namespace {

// The runs of equal ids in ascending id order: the sorted index and the
// start of every run (with the end as last entry).
struct Grouping {
  // Indices into the id array sorted by ascending id, so order[k] is the original position of the
  // k-th smallest id.
  ebs_IntArr order;
  // Run g covers order[starts[g]] up to order[starts[g + 1] - 1], so this holds one more entry
  // than there are distinct ids.
  std::vector<int32> starts;
};

// Example: ids {5, 3, 5, 3, 7} sort to ids 3, 3, 5, 5, 7, giving starts {0, 2, 4, 5}, that is
// three runs of sizes 2, 2 and 1.
Grouping groupIds(const ebs_IntArr& idsA) {
  Grouping grouping;
  grouping.order = idsA.indexArrSorted(ebs_ASCENDING);
  const int32 n = grouping.order.size();
  for (int32 k = 0; k < n; ++k) {
    if (k == 0 || idsA[grouping.order[k]] != idsA[grouping.order[k - 1]]) {
      grouping.starts.push_back(k);
    }
  }
  // The closing entry equals n, so empty ids give starts {0} and every loop over g + 1 <
  // starts.size() runs zero times.
  grouping.starts.push_back(n);
  return grouping;
}

// Throws both on a count mismatch and on zero vectors, so code after this call may read the first
// member of each run.
void checkIds(int32 vecsA, const ebs_IntArr& idsA, const char* functionA) {
  if (vecsA != idsA.size()) {
    throw ert_Error("%s:\n%i vectors but %i ids", functionA, vecsA, idsA.size());
  }
  if (vecsA == 0) throw ert_Error("%s:\nno vectors", functionA);
}

// One feature vector per sample, in collection order, so vecs[i] belongs to sample i.
ets_FloatVecArr sampleVecs(const ebs_ObjectCollection& samplesA, const char* functionA) {
  ets_FloatVecArr vecs;
  vecs.size(samplesA.size(), false);
  for (int32 i = 0; i < samplesA.size(); ++i) {
    vecs[i] = featureVec(sampleAt(samplesA, i, functionA));
  }
  return vecs;
}

// The mean of the members order[begin .. end - 1].
ets_FloatVec groupMean(const ets_FloatVecArr& vecsA, const ebs_IntArr& orderA, int32 beginA,
                       int32 endA) {
  // Starts from the first member instead of a zero vector, so beginA must be below endA; groupIds
  // only produces nonempty runs.
  ets_FloatVec mean = vecsA[orderA[beginA]];
  for (int32 k = beginA + 1; k < endA; ++k) mean += vecsA[orderA[k]];
  // Divides by the member count through one reciprocal; for example, 4 members scale the sum by
  // 0.25.
  mean *= static_cast<float>(1.0 / static_cast<double>(endA - beginA));
  return mean;
}

}  // namespace

ebs_ObjectArr vfs_vecArrArr(const ebs_ObjectCollection& samplesA) {
  static const char kFunction[] =
      "ebs_ObjectArr vfs_vecArrArr( const ebs_ObjectCollection& samplesA )";
  // Goes through the vector overload, so the count and empty checks apply to the extracted vectors
  // and ids.
  return vfs_vecArrArr(sampleVecs(samplesA, kFunction), vfs_idArr(samplesA));
}

// Returns one ets_FloatVecArr per distinct id, in ascending id order, each filled by assignment
// from the matching entries of vecsA.
ebs_ObjectArr vfs_vecArrArr(const ets_FloatVecArr& vecsA, const ebs_IntArr& idsA) {
  checkIds(vecsA.size(), idsA,
           "ebs_ObjectArr vfs_vecArrArr( const ets_FloatVecArr& vecsA, const ebs_IntArr& idsA )");
  const Grouping grouping = groupIds(idsA);
  ebs_ObjectArr groups;
  for (size_t g = 0; g + 1 < grouping.starts.size(); ++g) {
    ets_FloatVecArr group;
    group.size(grouping.starts[g + 1] - grouping.starts[g], false);
    for (int32 k = grouping.starts[g]; k < grouping.starts[g + 1]; ++k) {
      group[k - grouping.starts[g]] = vecsA[grouping.order[k]];
    }
    groups.add() = group;
  }
  return groups;
}

// Unlike the returning overload, each group element is set by view over the source vector's array
// pointer and size. groupsA therefore refers to vecsA's storage, and that storage must stay in
// place while groupsA is used. groupsA is emptied first.
void vfs_vecArrArr(ets_FloatVecArr& vecsA, const ebs_IntArr& idsA, ebs_ObjectArr& groupsA) {
  checkIds(vecsA.size(), idsA,
           "void vfs_vecArrArr( ets_FloatVecArr& vecsA, const ebs_IntArr& idsA, ebs_ObjectArr& "
           "groupsA )");
  const Grouping grouping = groupIds(idsA);
  groupsA.size(0, false);
  for (size_t g = 0; g + 1 < grouping.starts.size(); ++g) {
    ebs_ObjectPtr object;
    ets_FloatVecArr* group = new ets_FloatVecArr();
    // object adopts group before the group is filled, so the array is held by object during the
    // fill.
    object.adopt(group);
    group->size(grouping.starts[g + 1] - grouping.starts[g], false);
    for (int32 k = grouping.starts[g]; k < grouping.starts[g + 1]; ++k) {
      ets_FloatVec& source = vecsA[grouping.order[k]];
      (*group)[k - grouping.starts[g]].view(source.arrPtr(), source.size());
    }
    groupsA.add().objectPtr(object);
  }
}

ets_FloatVecArr vfs_avgVecArr(const ebs_ObjectCollection& samplesA) {
  static const char kFunction[] =
      "ets_FloatVecArr vfs_avgVecArr( const ebs_ObjectCollection& samplesA )";
  return vfs_avgVecArr(sampleVecs(samplesA, kFunction), vfs_idArr(samplesA));
}

// One mean per distinct id in ascending id order, so means[g] matches group g of vfs_vecArrArr and
// class index g of vfs_classIdxArr.
ets_FloatVecArr vfs_avgVecArr(const ets_FloatVecArr& vecsA, const ebs_IntArr& idsA) {
  checkIds(vecsA.size(), idsA,
           "ets_FloatVecArr vfs_avgVecArr( const ets_FloatVecArr& vecsA, const ebs_IntArr& idsA "
           ")");
  const Grouping grouping = groupIds(idsA);
  ets_FloatVecArr means;
  means.size(static_cast<int32>(grouping.starts.size()) - 1, false);
  for (size_t g = 0; g + 1 < grouping.starts.size(); ++g) {
    means[static_cast<int32>(g)] =
        groupMean(vecsA, grouping.order, grouping.starts[g], grouping.starts[g + 1]);
  }
  return means;
}

// Replaces each id by the rank of its distinct id. For example, ids {5, 3, 5, 3, 7} give {1, 0, 1,
// 0, 2}. There is no checkIds call, so empty ids return an empty array.
ebs_IntArr vfs_classIdxArr(const ebs_IntArr& idsA) {
  const Grouping grouping = groupIds(idsA);
  ebs_IntArr classes;
  classes.size(idsA.size(), false);
  for (size_t g = 0; g + 1 < grouping.starts.size(); ++g) {
    for (int32 k = grouping.starts[g]; k < grouping.starts[g + 1]; ++k) {
      classes[grouping.order[k]] = static_cast<int32>(g);
    }
  }
  return classes;
}

// Within-class residuals: each vector minus the mean of its class. The result is in grouped order,
// so result[k] belongs to sample order[k], not to sample k.
ets_FloatVecArr vfs_wcVecArr(const ebs_ObjectCollection& samplesA) {
  static const char kFunction[] =
      "ets_FloatVecArr vfs_wcVecArr( const ebs_ObjectCollection& samplesA )";
  const ets_FloatVecArr vecs = sampleVecs(samplesA, kFunction);
  const ebs_IntArr ids = vfs_idArr(samplesA);
  checkIds(vecs.size(), ids, kFunction);
  const Grouping grouping = groupIds(ids);
  ets_FloatVecArr result;
  result.size(vecs.size(), false);
  // Each class mean is computed once and subtracted from all members of that run.
  for (size_t g = 0; g + 1 < grouping.starts.size(); ++g) {
    const ets_FloatVec mean =
        groupMean(vecs, grouping.order, grouping.starts[g], grouping.starts[g + 1]);
    for (int32 k = grouping.starts[g]; k < grouping.starts[g + 1]; ++k) {
      result[k] = vecs[grouping.order[k]] - mean;
    }
  }
  return result;
}

// Whole classes alternate between the two lists in ascending id order. For example, ids {3, 5, 7}
// send classes 3 and 7 to firstA and class 5 to secondA, so no id ends up in both lists. Both
// lists are cleared first.
void vfs_split(const ebs_ObjectCollection& samplesA, ebs_ObjectList& firstA,
               ebs_ObjectList& secondA) {
  static const char kFunction[] =
      "void vfs_split( const ebs_ObjectCollection& samplesA, ebs_ObjectList& firstA, "
      "ebs_ObjectList& secondA )";
  firstA.size(0);
  secondA.size(0);
  const ebs_IntArr ids = vfs_idArr(samplesA);
  const Grouping grouping = groupIds(ids);
  for (size_t g = 0; g + 1 < grouping.starts.size(); ++g) {
    ebs_ObjectList& list = g % 2 == 0 ? firstA : secondA;
    for (int32 k = grouping.starts[g]; k < grouping.starts[g + 1]; ++k) {
      const ebs_ObjectSet& sample = sampleAt(samplesA, grouping.order[k], kFunction);
      // Grows the list by one slot, then assigns the sample into that new last slot.
      list.size(list.size() + 1);
      list.objectRef(list.size() - 1) = sample;
    }
  }
}

ets_FloatVecArr vfs_subVecArr(const ets_FloatVecArr& vecsA, int32 sizeA, int32 startA) {
  ets_FloatVecArr out;
  vfs_subVecArr(vecsA, sizeA, startA, out);
  return out;
}

void vfs_subVecArr(const ets_FloatVecArr& vecsA, int32 sizeA, int32 startA,
                   ets_FloatVecArr& outA) {
  outA.size(vecsA.size(), false);
  for (int32 i = 0; i < vecsA.size(); ++i) outA[i] = vecsA[i].subVec(sizeA, startA);
}

// Applies vfs_subVecArr to every group and keeps the group order.
ebs_ObjectArr vfs_subVecArrArr(const ebs_ObjectArr& groupsA, int32 sizeA, int32 startA) {
  static const char kFunction[] =
      "ebs_ObjectArr vfs_subVecArrArr( const ebs_ObjectArr& groupsA, int32 sizeA, int32 startA "
      ")";
  ebs_ObjectArr result;
  for (int32 g = 0; g < groupsA.size(); ++g) {
    result.add() = vfs_subVecArr(groupAt(groupsA, g, kFunction), sizeA, startA);
  }
  return result;
}

// Replaces each sample's feature vector in place with its image under mapA.
void vfs_map(ebs_ObjectCollection& samplesA, const ets_VectorMap& mapA) {
  static const char kFunction[] =
      "void vfs_map( ebs_ObjectCollection& samplesA, const ets_VectorMap& mapA )";
  for (int32 i = 0; i < samplesA.size(); ++i) {
    ets_FloatVec& vec = featureVec(sampleAt(samplesA, i, kFunction));
    vec = mapA.map(vec);
  }
}

void vfs_map(ets_FloatVecArr& vecsA, const ets_VectorMap& mapA) {
  for (int32 i = 0; i < vecsA.size(); ++i) vecsA[i] = mapA.map(vecsA[i]);
}

// Applies the maps in collection order, so each map acts on the output of the ones before it. A
// non-map object throws after the earlier maps have already changed vecsA.
void vfs_map(ets_FloatVecArr& vecsA, const ebs_ObjectCollection& mapsA) {
  const ebs_ClassId& mapRow = ets_classIdArrG[0x23];
  for (int32 m = 0; m < mapsA.size(); ++m) {
    const ebs_Object& object = mapsA.object(m);
    const ets_VectorMap* map = ebs_objectAs<ets_VectorMap>(object, mapRow);
    if (map == nullptr) {
      throw ert_Error("void vfs_map( ets_FloatVecArr& vecsA, const ebs_ObjectCollection& mapsA "
                      "):\nmap %i is of class '%s', not a vector map",
                      m, object.pid().name());
    }
    vfs_map(vecsA, *map);
  }
}

// Turns each sample's cue array into magnitudes after a linear map and stores them as the sample's
// normalized vector.
void vfs_mapAPhAbs(ebs_ObjectCollection& samplesA, const ets_FloatAlt& altA) {
  static const char kFunction[] =
      "void vfs_mapAPhAbs( ebs_ObjectCollection& samplesA, const ets_FloatAlt& altA )";
  for (int32 i = 0; i < samplesA.size(); ++i) {
    ebs_ObjectSet& sample = sampleAt(samplesA, i, kFunction);
    egc_APhHomCueArr cues;
    cues = sample.object(vfs_VECTOR_KEY);
    ets_FloatVec re;
    ets_FloatVec im;
    int32 n = 0;
    // The element count over all cues sizes re and im once before they are filled.
    for (int32 c = 0; c < cues.size(); ++c) n += static_cast<const egc_APhCue&>(cues.cue(c)).size();
    re.size(n, false);
    im.size(n, false);
    int32 k = 0;
    for (int32 c = 0; c < cues.size(); ++c) {
      const egc_APhCue& jet = static_cast<const egc_APhCue&>(cues.cue(c));
      for (int32 t = 0; t < jet.size(); ++t, ++k) {
        // Each element becomes the complex number absE times (cos phase, sin phase), with the real
        // and imaginary parts kept in separate vectors.
        re[k] = jet[t].absE * jet[t].phaseE.cos();
        im[k] = jet[t].absE * jet[t].phaseE.sin();
      }
    }
    // The same real matrix applied to re and im separately equals applying it to the complex
    // vector. Only matE of altA is used here.
    re = altA.matE * re;
    im = altA.matE * im;
    ets_FloatVec result;
    result.size(re.size(), false);
    // The modulus of each mapped component; for example, re 3 and im 4 give 5.
    for (int32 t = 0; t < re.size(); ++t) result[t] = std::sqrt(re[t] * re[t] + im[t] * im[t]);
    result.normalize();
    // Overwrites the cue array stored under vfs_VECTOR_KEY with the plain float vector.
    sample.set(vfs_VECTOR_KEY, result);
  }
}

void vfs_normalize(ebs_ObjectCollection& samplesA) {
  for (int32 i = 0; i < samplesA.size(); ++i) {
    featureVec(sampleAt(samplesA, i, "void vfs_normalize( ebs_ObjectCollection& samplesA )"))
        .normalize();
  }
}

void vfs_normalize(ets_FloatVecArr& vecsA) {
  for (int32 i = 0; i < vecsA.size(); ++i) vecsA[i].normalize();
}

// Example: value 7, offset 3 and scale 2 give 2.
float vfs_map(float valueA, float offsetA, float scaleA) { return (valueA - offsetA) / scaleA; }

namespace {

// Component indexA of each sample's feature vector through fA.
template <class F>
void mapComponent(ebs_ObjectCollection& samplesA, int32 indexA, const char* functionA, F fA) {
  for (int32 i = 0; i < samplesA.size(); ++i) {
    ets_FloatVec& vec = featureVec(sampleAt(samplesA, i, functionA));
    // The index is checked against each vector separately, so a short vector throws even if
    // earlier samples were already mapped.
    ebs_checkPosition(indexA, vec.size(), functionA);
    vec[indexA] = fA(vec[indexA]);
  }
}

}  // namespace

void vfs_map(ebs_ObjectCollection& samplesA, float offsetA, float scaleA, int32 indexA) {
  mapComponent(samplesA, indexA,
               "void vfs_map( ebs_ObjectCollection& samplesA, float offsetA, float scaleA, int32 "
               "indexA )",
               [&](float vA) { return vfs_map(vA, offsetA, scaleA); });
}

float vfs_map(float valueA, const ebs_FloatArr& tableA, float loA, float hiA) {
  const int32 n = tableA.size();
  // Written as a negation so that equal bounds throw.
  if (!(hiA != loA)) {
    throw ert_Error("float vfs_map( float valueA, const ebs_FloatArr& tableA, float loA, float "
                    "hiA ):\nempty interval [%g, %g]",
                    loA, hiA);
  }
  const float b = (valueA - loA) * static_cast<float>(n) / (hiA - loA);
  const float f = std::floor(b);
  const float t = b - f;
  // Values below loA, and NaN, are returned unchanged.
  if (!(f >= 0)) return valueA;
  // Values at or above hiA give f of n or more and are also returned unchanged, as are all values
  // when the table is empty.
  if (!(f <= static_cast<float>(n - 1))) return valueA;
  const int32 k = static_cast<int32>(f);
  if (k < n - 1) return (1 - t) * tableA[k] + t * tableA[k + 1];
  // The last bin interpolates toward hiA itself, because no table entry follows it.
  return (1 - t) * tableA[n - 1] + t * hiA;
}

ebs_FloatArr vfs_map(const ebs_FloatArr& valuesA, const ebs_FloatArr& tableA, float loA,
                     float hiA) {
  ebs_FloatArr result;
  result.size(valuesA.size(), false);
  for (int32 i = 0; i < valuesA.size(); ++i) result[i] = vfs_map(valuesA[i], tableA, loA, hiA);
  return result;
}

void vfs_map(ebs_ObjectCollection& samplesA, const ebs_FloatArr& tableA, float loA, float hiA,
             int32 indexA) {
  mapComponent(samplesA, indexA,
               "void vfs_map( ebs_ObjectCollection& samplesA, const ebs_FloatArr& tableA, float "
               "loA, float hiA, int32 indexA )",
               [&](float vA) { return vfs_map(vA, tableA, loA, hiA); });
}

// Histogram-equalisation table: entry j is the fraction of values in bins up to position j,
// rescaled to [loA, hiA]. With binsA 4 and sizeA 2, entry 0 reads cum[0] and entry 1 reads cum[2].
ebs_FloatArr vfs_heqMap(const ebs_FloatArr& valuesA, float loA, float hiA, int32 sizeA,
                        int32 binsA) {
  static const char kFunction[] =
      "ebs_FloatArr vfs_heqMap( const ebs_FloatArr& valuesA, float loA, float hiA, int32 sizeA, "
      "int32 binsA )";
  const ebs_IntArr hist(vfs_hist(valuesA, loA, hiA, binsA));
  std::vector<int64> cum(static_cast<size_t>(binsA));
  int64 sum = 0;
  // cum[i] counts the values in bins 0 through i, held in int64.
  for (int32 i = 0; i < binsA; ++i) cum[static_cast<size_t>(i)] = sum += hist[i];
  // binsA of zero or less also ends here, because the sum then stays zero.
  if (sum == 0) throw ert_Error("%s:\nno values", kFunction);
  ebs_FloatArr table;
  // A negative size gives an empty table, so the division by sizeA below is never reached.
  table.size(sizeA < 0 ? 0 : sizeA, false);
  for (int32 j = 0; j < table.size(); ++j) {
    const float position =
        static_cast<float>(binsA) * (static_cast<float>(j) / static_cast<float>(sizeA));
    // roundClamped keeps the bin index within [0, binsA - 1].
    const int32 i = roundClamped(position, 0, binsA - 1);
    table[j] = static_cast<float>(cum[static_cast<size_t>(i)]) * (hiA - loA) /
                   static_cast<float>(sum) +
               loA;
  }
  return table;
}

ets_SparseMat vfs_reverseMat(int32 nA) {
  ets_SparseMat mat;
  mat.identity(nA);
  for (int32 i = 0; i < nA; ++i) {
    ets_FloatVec one;
    one.size(1, false);
    one[0] = 1.0f;
    mat.run(i, nA - 1 - i, one);
  }
  return mat;
}

// meanA comes from the bin that best splits the histogram mass in half. widthA comes from the
// smallest symmetric window around that bin that holds more than 0.84273 of the total.
void vfs_estimate(const ebs_FloatArr& histA, float loA, float hiA, float& meanA, float& widthA) {
  const int32 n = histA.size();
  if (n == 0) {
    throw ert_Error("void vfs_estimate( const ebs_FloatArr& histA, float loA, float hiA, float& "
                    "meanA, float& widthA ):\nempty histogram");
  }
  const float total = histA.sum();
  float above = total;
  float below = 0;
  int32 m = 0;
  float best = 0;
  for (int32 i = 0; i < n; ++i) {
    // above is the mass from bin i on and below is the mass before bin i. For example, hist {1, 2,
    // 3, 4} gives d values 100, 64, 16 and 4, so m is 3.
    const float d = (above - below) * (above - below);
    // Only a strictly smaller d replaces the best, so ties keep the earlier bin.
    if (i == 0 || d < best) {
      best = d;
      m = i;
    }
    above -= histA[i];
    below += histA[i];
  }
  // The left edge of bin m; in the example above, the value at 3/4 of the range.
  meanA = (static_cast<float>(m) / static_cast<float>(n)) * (hiA - loA) + loA;
  int32 w = n;
  if (n < 2) {
    // A single bin gives a width of the full range.
    w = 1;
  } else {
    float window = histA[m];
    for (int32 s = 1; s <= n - 1; ++s) {
      // The window has spread past both ends, so it already holds all bins.
      if (m - s < 0 && m + s > n - 1) {
        w = s;
        break;
      }
      if (m - s >= 0) window += histA[m - s];
      if (m + s <= n - 1) window += histA[m + s];
      if (static_cast<double>(window) > 0.84273 * static_cast<double>(total)) {
        w = s;
        break;
      }
    }
  }
  // If no step reaches the threshold, w stays n and the width is the whole range.
  widthA = (hiA - loA) * (static_cast<float>(w) / static_cast<float>(n));
}

// Compares the running integral of exp(-u^2) with the running histogram mass scaled by widthA and
// 1.77245/total. Returns the sum over bins of their squared gap.
float vfs_error(const ebs_FloatArr& histA, float loA, float hiA, float meanA, float widthA) {
  const int32 n = histA.size();
  const float total = histA.sum();
  if (n == 0 || !(total != 0) || !(widthA != 0)) {
    throw ert_Error("float vfs_error( const ebs_FloatArr& histA, float loA, float hiA, float "
                    "meanA, float widthA ):\nempty histogram or zero width");
  }
  const float binWidth = (hiA - loA) / static_cast<float>(n);
  float g = 0;
  float c = 0;
  float error = 0;
  for (int32 i = 0; i < n; ++i) {
    // x is the left edge of bin i.
    const float x = loA + static_cast<float>(i) * (hiA - loA) / static_cast<float>(n);
    const float u = (x - meanA) / widthA;
    g = g + std::exp(-u * u) * binWidth;
    c = c + histA[i] * (1.77245f / total) * widthA;
    error = error + (g - c) * (g - c);
  }
  return error;
}

// Coordinate descent on mean and then width, from the estimate passed in. Each parameter tries
// plus and minus step and keeps whichever lowers the error. The step halves when a full round
// brings no gain, and the loop stops after 100 rounds or once the step falls below 1e-5 of the
// range.
void vfs_optimize(const ebs_FloatArr& histA, float loA, float hiA, float& meanA, float& widthA) {
  float best = vfs_error(histA, loA, hiA, meanA, widthA);
  float step = 0.01f * (hiA - loA);
  const float minStep = 1e-5f * (hiA - loA);
  for (int32 iteration = 0; iteration < 100 && step > minStep; ++iteration) {
    const float start = best;
    const float ePlus = vfs_error(histA, loA, hiA, meanA + step, widthA);
    const float eMinus = vfs_error(histA, loA, hiA, meanA - step, widthA);
    if (ePlus < best) {
      meanA = meanA + step;
    } else if (eMinus < std::min(ePlus, best)) {
      meanA = meanA - step;
    }
    best = std::min(best, std::min(ePlus, eMinus));
    const float wPlus = vfs_error(histA, loA, hiA, meanA, widthA + step);
    const float wMinus = vfs_error(histA, loA, hiA, meanA, widthA - step);
    if (wPlus < best) {
      widthA = widthA + step;
    } else if (wMinus < std::min(wPlus, best)) {
      widthA = widthA - step;
    }
    best = std::min(best, std::min(wPlus, wMinus));
    if (!(best < start)) step = step * 0.5f;
  }
}

// Builds a per-component affine map from the estimated mean and width of each component. The scale
// 1/width and offset -mean/width make scale times x plus offset equal (x - mean)/width.
ets_SparseAlt vfs_isotropization(const ets_FloatVecArr& vecsA, const ebs_FloatArr* weightsA) {
  // The component count comes from the first vector, so an empty array gives an empty map.
  const int32 n = vecsA.size() > 0 ? vecsA[0].size() : 0;
  ets_FloatVec scale;
  ets_FloatVec offset;
  scale.size(n, false);
  offset.size(n, false);
  for (int32 i = 0; i < n; ++i) {
    const ebs_FloatArr values = vfs_arr(vecsA, i);
    const float lo = values.min();
    const float hi = values.max();
    // 256 bins span the component's own minimum and maximum, weighted when weightsA is given.
    const ebs_FloatArr hist = weightsA != nullptr ? vfs_hist(values, *weightsA, lo, hi, 256)
                                                  : vfs_hist(values, lo, hi, 256);
    float mean = 0;
    float width = 0;
    vfs_estimate(hist, lo, hi, mean, width);
    vfs_optimize(hist, lo, hi, mean, width);
    scale[i] = 1.0f / width;
    offset[i] = -(mean / width);
  }
  ets_SparseMat diagonal;
  diagonal.diagonal(scale);
  return ets_SparseAlt(offset, diagonal);
}

namespace {

// The integral of exp(-t^2) from 0 to i x 3/64.
constexpr float kIgaussTable[64] = {
    0,        0.046866, 0.093526, 0.139778, 0.185327, 0.230179, 0.274057, 0.316792,
    0.358233, 0.398158, 0.436619, 0.473426, 0.508496, 0.541694, 0.573118, 0.602666,
    0.630271, 0.656058, 0.679988, 0.702053, 0.722395, 0.741024, 0.757977, 0.773401,
    0.787342, 0.799862, 0.811104, 0.821131, 0.830019, 0.837895, 0.844829, 0.850893,
    0.856198, 0.860806, 0.864784, 0.868217, 0.871161, 0.873669, 0.875806, 0.877614,
    0.879136, 0.880411, 0.881479, 0.882366, 0.8831,   0.883706, 0.884203, 0.884609,
    0.88494,  0.885208, 0.885422, 0.885598, 0.885736, 0.885848, 0.885932, 0.886,
    0.886056, 0.886098, 0.886126, 0.886154, 0.886182, 0.886204, 0.886204, 0.886204};

}  // namespace

// Interpolates the integral of exp(-t^2) from 0 to |xA| in steps of 3/64 (0.046875, whose
// reciprocal is 21.333334) and gives it xA's sign. For example, xA 0.1 gives i 2 and t 0.133, so
// the result is about 0.867 × 0.093526 + 0.133 × 0.139778 ≈ 0.0997.
float vfs_igaussd(float xA) {
  const double s = xA >= 0 ? 1.0 : -1.0;
  const float a = std::fabs(xA);
  // Clamped before it is narrowed, so that large arguments reach the end of
  // the table instead of wrapping.
  const int32 i = roundClamped(21.333334f * a - 0.49999f, -32768, 32767);
  // Beyond index 62 the result is the table's end value 0.886204 with a sign. NaN also takes this
  // path and gets the negative sign, because xA >= 0 is false for it.
  if (i > 62 || std::isnan(xA)) return static_cast<float>(s * 0.886204);
  const double t = (a - static_cast<float>(i) * 0.046875f) * 21.333334f;
  // Guards the lower end in case the rounded index comes out below zero.
  const int32 k = i < 0 ? 0 : i;
  return static_cast<float>(s * (t * kIgaussTable[k + 1] + (1 - t) * kIgaussTable[k]));
}

// within averages, over all groups, the mean normalized dotOverFirst between every pair of
// members, self-pairs included. between averages dotOverFirst over every pair of normalized group
// means. Returns within/between and optionally writes both parts.
float vfs_discrimination(const ebs_ObjectCollection& groupsA, float* withinA, float* betweenA) {
  static const char kFunction[] =
      "float vfs_discrimination( const ebs_ObjectCollection& groupsA, float* withinA, float* "
      "betweenA )";
  const int32 k = groupsA.size();
  if (k == 0) throw ert_Error("%s:\nno groups", kFunction);
  float within = 0;
  ets_FloatVecArr means;
  means.size(k, false);
  for (int32 g = 0; g < k; ++g) {
    const ets_FloatVecArr& group = groupAt(groupsA, g, kFunction);
    const int32 n = group.size();
    if (n == 0) throw ert_Error("%s:\ngroup %i is empty", kFunction, g);
    std::vector<float> r(static_cast<size_t>(n));
    for (int32 i = 0; i < n; ++i) {
      // r[i] scales each member to unit length under dotOverFirst, so the double loop sums
      // normalized products.
      r[static_cast<size_t>(i)] = 1.0f / std::sqrt(dotOverFirst(group[i], group[i]));
    }
    float s = 0;
    for (int32 i = 0; i < n; ++i) {
      for (int32 j = 0; j < n; ++j) {
        s += dotOverFirst(group[i], group[j]) * r[static_cast<size_t>(i)] *
             r[static_cast<size_t>(j)];
      }
    }
    // The n × n pairs of each group are averaged before the groups are averaged, so every group
    // weighs the same whatever its size.
    within += s / static_cast<float>(n * n);
    means[g] = group.avg();
    means[g].normalize();
  }
  within = within / static_cast<float>(k);
  float between = 0;
  for (int32 g = 0; g < k; ++g) {
    for (int32 h = 0; h < k; ++h) between += dotOverFirst(means[g], means[h]);
  }
  between = between / static_cast<float>(k * k);
  if (withinA != nullptr) *withinA = within;
  if (betweenA != nullptr) *betweenA = between;
  return within / between;
}

// The view-based grouping takes a non-const array but only builds views into it. The groups exist
// only within this call.
float vfs_discrimination(const ets_FloatVecArr& vecsA, const ebs_IntArr& idsA, float* withinA,
                         float* betweenA) {
  ebs_ObjectArr groups;
  vfs_vecArrArr(const_cast<ets_FloatVecArr&>(vecsA), idsA, groups);
  return vfs_discrimination(groups, withinA, betweenA);
}

// Product of the squared norms of bA applied to each row of aA; an empty aA gives 1.
float vfs_volSim(const ets_FloatMat& aA, const ets_FloatMat& bA) {
  float product = 1.0f;
  for (int32 r = 0; r < aA.height(); ++r) {
    const ets_FloatVec image = bA * aA[r];
    product *= image.sqrSum();
  }
  return product;
}

// Root mean square of the norms of bA applied to each row of aA; an empty aA gives 0.
float vfs_statSim(const ets_FloatMat& aA, const ets_FloatMat& bA) {
  if (aA.height() == 0) return 0.0f;
  float sum = 0;
  for (int32 r = 0; r < aA.height(); ++r) {
    const ets_FloatVec image = bA * aA[r];
    sum += image.sqrSum();
  }
  return std::sqrt(sum / static_cast<float>(aA.height()));
}
