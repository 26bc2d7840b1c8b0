/*
 * Holds jets in flat arrays and compares them as bunches. `egc_APhHomCueArr` keeps `countE` jets
 * of `lengthE` elements each in one array `dataE`, which is either its own or external memory. It
 * hands each member out through one shared view jet `viewE`, re-pointed on each access.
 * `egc_APhBunchCue` treats such an array as a bunch: it scores a jet by its best member and can
 * prune or merge its members. `egc_APhBunchCueArr` keeps one data array and jet count per bunch
 * and exposes them through a shared `egc_APhBunchCue` view. Because the views are shared, a
 * reference returned by `jet()` or `bunch()` reflects only the latest call. `egc_APhBunchGraph`
 * takes its Gabor parameters from its bunch array.
 */
#include "vision/zendrik_legacy/egc/APhCueArr.h"

#include <cmath>
#include <vector>

#include "vision/zendrik_legacy/ebs/HeapSort.h"
#include "vision/zendrik_legacy/egc/AbsCue.h"
#include "vision/zendrik_legacy/egc/ClassRows.h"
#include "vision/zendrik_legacy/egc/Disp.h"
#include "vision/zendrik_legacy/egc/JetArrRecord.h"
#include "vision/zendrik_legacy/egc/TrafoChoice.h"

// ---------------------------------------------------------------------------
// egc_APhHomCueArr

egc_APhHomCueArr::egc_APhHomCueArr(const egc_APhHomCueArr& arrA) : egc_APhHomCueArr() {
  *this = arrA;
}

egc_APhHomCueArr::egc_APhHomCueArr(const ebs_Object& objectA) : egc_APhHomCueArr() {
  *this = objectA;
}

ebs_Object& egc_APhHomCueArr::operator=(const ebs_Object& objectA) {
  // Only `egc_APhHomCueArr` and its derived classes pass the lookup; anything else goes to
  // `ebs_refuseConversion`.
  const auto* arr = ebs_objectAs<egc_APhHomCueArr>(objectA, aPhHomCueArrRow());
  if (arr == nullptr) {
    ebs_refuseConversion("ebs_Object& egc_APhHomCueArr::operator=( const ebs_Object& objectA ) ",
                         objectA.pid(), pid());
  }
  return operator=(*arr);
}

evc_CueCollection& egc_APhHomCueArr::operator=(const evc_CueCollection& collectionA) {
  operator=(static_cast<const ebs_Object&>(collectionA));
  return *this;
}

egc_APhHomCueArr& egc_APhHomCueArr::operator=(const egc_APhHomCueArr& arrA) {
  if (this != &arrA) copyArr(arrA);
  return *this;
}

// `init` sizes the flat array for `arrA`'s jet count and kernel count. Only the values both arrays
// hold are copied, so any remainder keeps whatever the resize left.
void egc_APhHomCueArr::copyArr(const egc_APhHomCueArr& arrA) {
  init(arrA.countE, arrA.gaborParam());
  const int32 n = std::min(dataE.size(), arrA.dataE.size());
  for (int32 i = 0; i < n; ++i) dataE[i] = arrA.dataE[i];
}

const ebs_ClassId& egc_APhHomCueArr::pid() const { return aPhHomCueArrRow(); }

void egc_APhHomCueArr::free() {
  dataE.free();
  countE = 0;
  lengthE = 0;
  // The view is emptied so it no longer points into the released data.
  viewE.view(nullptr, 0);
}

void egc_APhHomCueArr::init(int32 nA, const egc_GaborParam& paramA) {
  // `egc_jetArrValues` gives the flat length for `nA` jets; a negative result is refused before
  // any member changes.
  const int32 values = egc_jetArrValues(nA, paramA.size());
  if (values < 0) {
    throw ert_RangeError(
        "void egc_APhHomCueArr::init( int32 sizeA, const egc_GaborParam& gaborParamA ): %i jets "
        "of %i kernels",
        nA, paramA.size());
  }
  viewE.gaborParam(paramA);
  countE = nA;
  lengthE = paramA.size();
  dataE.size(values, false);
  // After `init` the view shows jet 0 of the own data, with the new parameters.
  viewE.view(dataE.arrPtr(), lengthE);
}

void egc_APhHomCueArr::gaborParam(const egc_GaborParam& paramA) {
  viewE.gaborParam(paramA);
  // Sets the view's parameters and moves it to its own storage of that many elements. `lengthE`
  // and `dataE` stay as they are, and the next `jet()` points the view back into `dataE`.
  viewE.size(paramA.size());
}

void egc_APhHomCueArr::setExternalData(int32 nA, ebs_AbsPhase* dataA) {
  // The jet length stays `lengthE`. The caller's memory must hold the computed number of values
  // and outlive this use. A null pointer is accepted only when no values are needed.
  const int32 values = egc_jetArrValues(nA, lengthE);
  if (values < 0 || (values > 0 && dataA == nullptr)) {
    throw ert_RangeError(
        "void egc_APhHomCueArr::setExternalData( int32 sizeA, ebs_AbsPhase* dataPtrA ): %i jets "
        "of %i elements",
        nA, lengthE);
  }
  countE = nA;
  dataE.view(dataA, values);
  viewE.view(dataA, lengthE);
}

void egc_APhHomCueArr::checkIndex(int32 indexA, const char* functionA) const {
  if (indexA < 0 || indexA >= countE) {
    throw ert_RangeError("%s: index %i outside 0 .. %i", functionA, indexA, countE - 1);
  }
}

const egc_APhCue& egc_APhHomCueArr::jet(int32 indexA) const {
  checkIndex(indexA, "const evc_Cue& egc_APhHomCueArr::cue( int32 indexA ) const");
  // The offset is computed in int64: index 60000 times 40000 elements would exceed int32. Every
  // call re-points the one `viewE`, so a reference from an earlier call now shows this index.
  // Callers needing two members at once must copy one.
  viewE.view(const_cast<ebs_AbsPhase*>(dataE.arrPtr()) + static_cast<int64>(indexA) * lengthE,
             lengthE);
  return viewE;
}

const evc_Cue& egc_APhHomCueArr::cue(int32 indexA) const { return jet(indexA); }

void egc_APhHomCueArr::cue(int32 indexA, const egc_APhCue& cueA) {
  const char* function = "void egc_APhHomCueArr::cue( int32 indexA, const egc_APhCue& cueA )";
  checkIndex(indexA, function);
  // Longer jets are accepted, and only their first `lengthE` elements are stored.
  if (cueA.size() < lengthE) {
    throw ert_RangeError("%s: a jet of %i elements for jets of %i", function, cueA.size(),
                         lengthE);
  }
  ebs_AbsPhase* slot = dataE.arrPtr() + static_cast<int64>(indexA) * lengthE;
  const ebs_AbsPhase* source = cueA.elements();
  // A jet that is already the view of this slot needs no copy.
  if (source == slot) return;
  for (int32 i = 0; i < lengthE; ++i) slot[i] = source[i];
}

esm_OutStream& egc_APhHomCueArr::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  egc_writeJetArr(outA, aPhHomCueArrRow(), gaborParam(), countE, dataE);
  return outA;
}

esm_InStream& egc_APhHomCueArr::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  egc_GaborParam param;
  int32 count = 0;
  ebs_AbsPhaseArr data;
  // The whole record is read into locals; `init` and the copy replace the contents only
  // afterwards.
  egc_readJetArr(inA, aPhHomCueArrRow(), "esm_InStream& egc_APhHomCueArr::read( esm_InStream& inA )",
                 param, count, data);
  init(count, param);
  for (int32 i = 0; i < dataE.size(); ++i) dataE[i] = data[i];
  return inA;
}

// ---------------------------------------------------------------------------
// egc_APhBunchCue

namespace {

constexpr int32 kBunchVersion = 100;

}  // namespace

egc_APhBunchCue::egc_APhBunchCue(const egc_APhBunchCue& bunchA) : egc_APhBunchCue() {
  *this = bunchA;
}

egc_APhBunchCue::egc_APhBunchCue(const ebs_Object& objectA) : egc_APhBunchCue() {
  *this = objectA;
}

ebs_Object& egc_APhBunchCue::operator=(const ebs_Object& objectA) {
  // Any `egc_APhHomCueArr`, not just a bunch, can be assigned into a bunch; the self-check skips
  // copying onto itself.
  const auto* arr = ebs_objectAs<egc_APhHomCueArr>(objectA, aPhHomCueArrRow());
  if (arr == nullptr) {
    ebs_refuseConversion("ebs_Object& egc_APhBunchCue::operator=( const ebs_Object& objectA ) ",
                         objectA.pid(), pid());
  }
  if (arr != this) copyArr(*arr);
  return *this;
}

egc_APhHomCueArr& egc_APhBunchCue::operator=(const egc_APhHomCueArr& arrA) {
  operator=(static_cast<const ebs_Object&>(arrA));
  return *this;
}

egc_APhBunchCue& egc_APhBunchCue::operator=(const egc_APhBunchCue& bunchA) {
  if (this != &bunchA) copyArr(bunchA);
  return *this;
}

const ebs_ClassId& egc_APhBunchCue::pid() const { return aPhBunchCueRow(); }

esm_OutStream& egc_APhBunchCue::write(esm_OutStream& outA) const {
  // The bunch record is the plain array record followed by a version trailer for this class.
  egc_APhHomCueArr::write(outA);
  ebs_version(outA, pid(), kBunchVersion, false);
  return outA;
}

esm_InStream& egc_APhBunchCue::read(esm_InStream& inA) {
  egc_APhHomCueArr::read(inA);
  ebs_version(inA, pid(), kBunchVersion, false);
  return inA;
}

float egc_APhBunchCue::sim(const evc_Cue& cueA) const {
  // Dispatch is by exact class id, so derived jet classes fall through to the error.
  if (cueA.pid().id() == aPhCueRow().id()) return sim(static_cast<const egc_APhCue&>(cueA));
  if (cueA.pid().id() == absCueRow().id()) return sim(static_cast<const egc_AbsCue&>(cueA));
  throw ert_Error(
      "float egc_APhBunchCue::sim( const evc_Cue& cueA ) const: cannot compute similarity to "
      "cueA '%s'",
      cueA.pid().name());
}

float egc_APhBunchCue::sim(const egc_APhCue& cueA) const {
  // The best score starts at 0, so an empty bunch or only negative correlations give 0.
  // Correlations −0.2, 0.7 and 0.5 give 0.7.
  float best = 0;
  for (int32 m = 0; m < size(); ++m) best = std::max(best, jet(m).correlation(cueA));
  return best;
}

float egc_APhBunchCue::sim(const egc_AbsCue& cueA) const {
  float best = 0;
  for (int32 m = 0; m < size(); ++m) best = std::max(best, cueA.sim(jet(m)));
  return best;
}

float egc_APhBunchCue::focusSim(const egc_APhCue& cueA, int32 firstA, int32 countA) const {
  float best = 0;
  for (int32 m = 0; m < size(); ++m) {
    best = std::max(best, jet(m).focusCorrelation(cueA, firstA, countA));
  }
  return best;
}

float egc_APhBunchCue::disp(const evc_Cue& cueA, ets_Float2DVec& vecA) const {
  if (cueA.pid().id() != aPhCueRow().id()) {
    throw ert_Error(
        "float egc_APhBunchCue::disp( const evc_Cue& cueA, ets_Float2DVec& vecA ) const: cannot "
        "compute disparity to cueA '%s'",
        cueA.pid().name());
  }
  return disp(static_cast<const egc_APhCue&>(cueA), vecA);
}

float egc_APhBunchCue::disp(const egc_APhCue& cueA, ets_Float2DVec& vecA) const {
  // `vecA` stays zero unless some member scores above 0. With the strict comparison, the first
  // member reaching the maximum supplies the vector.
  vecA = ets_Float2DVec();
  float best = 0;
  ets_Float2DVec scratch;
  for (int32 m = 0; m < size(); ++m) {
    const float s = jet(m).disp(cueA, scratch);
    if (s > best) {
      best = s;
      vecA = scratch;
    }
  }
  return best;
}

float egc_APhBunchCue::focusDisp(const egc_APhCue& cueA, int32 firstA, int32 countA,
                                 ets_Float2DVec& vecA) const {
  vecA = ets_Float2DVec();
  float best = 0;
  ets_Float2DVec scratch;
  for (int32 m = 0; m < size(); ++m) {
    const float s = jet(m).focusDisp(cueA, firstA, countA, scratch);
    if (s > best) {
      best = s;
      vecA = scratch;
    }
  }
  return best;
}

// Ranks every member with the cheaper `correlateA`, sorts the scores in descending order together
// with an index array, and runs the displacement estimate `dispA` only on the top k members.
// `simArrA` and `idxArrA` are caller buffers, resized here, that receive the sorted scores and
// indices.
template <class Correlate, class Disp>
float egc_APhBunchCue::fastDispBy(float fractionA, ets_Float2DVec& vecA, ebs_FloatArr& simArrA,
                                  ebs_IntArr& idxArrA, Correlate correlateA, Disp dispA) const {
  vecA = ets_Float2DVec();
  const int32 n = size();
  if (n == 0) return 0;
  simArrA.size(n, false);
  idxArrA.create(0, n - 1);
  for (int32 m = 0; m < n; ++m) simArrA[m] = correlateA(jet(m));
  ebs_heapSortDescend(simArrA, idxArrA, 0, n - 1);
  // k is the fraction of the bunch size, rounded and clamped to 1 .. n. With n=10: fraction 0.3
  // gives 3 members, 0.04 gives 0.4, which rounds to 0 and is raised to 1, and 2.0 gives 20, which
  // is cut to 10.
  const double rounded = std::nearbyint(fractionA * static_cast<float>(n));
  int32 k = 0;
  if (rounded > 2147483647.0) {
    k = n;
  } else if (rounded >= -2147483648.0) {
    k = static_cast<int16>(static_cast<int32>(rounded));
  }
  k = std::min(k, n);
  if (k < 2) k = 1;
  float best = 0;
  ets_Float2DVec scratch;
  for (int32 i = 0; i < k; ++i) {
    const float s = dispA(jet(idxArrA[i]), scratch);
    if (s > best) {
      best = s;
      vecA = scratch;
    }
  }
  return best;
}

float egc_APhBunchCue::fastDisp(const egc_APhCue& cueA, float fractionA, ets_Float2DVec& vecA,
                                ebs_FloatArr& simArrA, ebs_IntArr& idxArrA) const {
  return fastDispBy(
      fractionA, vecA, simArrA, idxArrA,
      [&](const egc_APhCue& memberA) { return memberA.correlation(cueA); },
      [&](const egc_APhCue& memberA, ets_Float2DVec& scratchA) {
        return memberA.disp(cueA, scratchA);
      });
}

float egc_APhBunchCue::fastFocusDisp(const egc_APhCue& cueA, float fractionA, int32 firstA,
                                     int32 countA, ets_Float2DVec& vecA, ebs_FloatArr& simArrA,
                                     ebs_IntArr& idxArrA) const {
  return fastDispBy(
      fractionA, vecA, simArrA, idxArrA,
      [&](const egc_APhCue& memberA) { return memberA.focusCorrelation(cueA, firstA, countA); },
      [&](const egc_APhCue& memberA, ets_Float2DVec& scratchA) {
        return memberA.focusDisp(cueA, firstA, countA, scratchA);
      });
}

// Normalises every member, then repeatedly takes the most similar remaining pair and either merges
// it or drops one member of it. It stops once no pair exceeds `thresholdA`, and finally rebuilds
// the bunch from the survivors, in order of their original index.
void egc_APhBunchCue::cluster(float thresholdA, bool phaseA, bool mergeA) {
  const int32 n = size();
  for (int32 m = 0; m < n; ++m) {
    // Writing through the view normalises the member in place in `dataE`.
    egc_APhCue& member = const_cast<egc_APhCue&>(jet(m));
    member.normalize();
  }
  ets_Float2DVec scratch;
  auto similarity = [&](const egc_APhCue& aA, int32 memberA) {
    // With `phaseA` the score is the displacement-compensated `disp`; otherwise it is `sim`. Both
    // are measured from a standalone jet copy against the view of member `memberA`.
    return phaseA ? aA.disp(jet(memberA), scratch) : aA.sim(jet(memberA));
  };
  // The matrix is symmetric with a zero diagonal. Its size is computed in `size_t`, so n*n cannot
  // overflow int32.
  std::vector<float> s(static_cast<size_t>(n) * n, 0.0f);
  auto at = [&](int32 iA, int32 jA) -> float& { return s[static_cast<size_t>(iA) * n + jA]; };
  for (int32 i = 0; i < n; ++i) {
    // The copy owns its elements; the `jet(j)` calls below re-point the shared view and would
    // otherwise change `a` too.
    const egc_APhCue a(jet(i));
    for (int32 j = 0; j < i; ++j) at(i, j) = at(j, i) = similarity(a, j);
    at(i, i) = 0;
  }
  std::vector<int32> active(n);
  for (int32 i = 0; i < n; ++i) active[i] = i;

  // The loop is skipped when `thresholdA` is NaN, infinite, or so large that adding 1 does not
  // change it; then every member is kept.
  if (thresholdA < thresholdA + 1) {
    while (active.size() >= 2) {
      size_t bestR = 1;
      size_t bestC = 0;
      float best = at(active[1], active[0]);
      for (size_t r = 1; r < active.size(); ++r) {
        for (size_t c = 0; c < r; ++c) {
          if (at(active[r], active[c]) > best) {
            best = at(active[r], active[c]);
            bestR = r;
            bestC = c;
          }
        }
      }
      // A NaN best score also ends the loop.
      if (!(best > thresholdA)) break;
      // The pair member at the lower active position is kept; `bestR` is always the higher one.
      const int32 keep = active[bestC];
      size_t remove = bestR;
      if (mergeA) {
        // Both are copies because `jet()` re-points one shared view. The merged jet is written
        // back into the kept slot, and its row and column are recomputed against all active
        // members.
        egc_APhCue a(jet(keep));
        const egc_APhCue b(jet(active[bestR]));
        a.combineByPhaseShift(b);
        cue(keep, a);
        for (int32 m : active) at(keep, m) = at(m, keep) = similarity(a, m);
        at(keep, keep) = 0;
      } else {
        // Without merging, the member with the larger total similarity to the active set is
        // removed, as the more redundant one; on a tie the higher-positioned member goes.
        float sumR = 0;
        float sumC = 0;
        for (int32 m : active) {
          sumR += at(active[bestR], m);
          sumC += at(keep, m);
        }
        if (sumC > sumR) remove = bestC;
      }
      active.erase(active.begin() + static_cast<std::ptrdiff_t>(remove));
    }
  }

  // `init` resizes `dataE`, so the surviving members are read from a full copy taken before it.
  const egc_APhBunchCue copy(*this);
  init(static_cast<int32>(active.size()), copy.gaborParam());
  for (size_t i = 0; i < active.size(); ++i) cue(static_cast<int32>(i), copy.jet(active[i]));
}

// ---------------------------------------------------------------------------
// egc_APhBunchCueArr

namespace {

constexpr int32 kBunchArrVersion = 100;
const char* const kBunchArrRead = "esm_InStream& egc_APhBunchCueArr::read( esm_InStream& inA )";

}  // namespace

egc_APhBunchCueArr::egc_APhBunchCueArr(const egc_APhBunchCueArr& arrA) : egc_APhBunchCueArr() {
  *this = arrA;
}

egc_APhBunchCueArr::egc_APhBunchCueArr(const ebs_Object& objectA) : egc_APhBunchCueArr() {
  *this = objectA;
}

ebs_Object& egc_APhBunchCueArr::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, aPhBunchCueArrRow(),
                      "ebs_Object& egc_APhBunchCueArr::operator=( const ebs_Object& objectA ) ");
}

evc_CueCollection& egc_APhBunchCueArr::operator=(const evc_CueCollection& collectionA) {
  operator=(static_cast<const ebs_Object&>(collectionA));
  return *this;
}

egc_APhBunchCueArr& egc_APhBunchCueArr::operator=(const egc_APhBunchCueArr& arrA) {
  if (this == &arrA) return *this;
  init(arrA.size(), arrA.gaborParamE);
  for (int32 i = 0; i < arrA.size(); ++i) {
    bunchDataE[i] = arrA.bunchDataE[i];
    bunchSizeArrE[i] = arrA.bunchSizeArrE[i];
  }
  return *this;
}

const ebs_ClassId& egc_APhBunchCueArr::pid() const { return aPhBunchCueArrRow(); }

// A count of −1 marks a slot that `cue()` has not filled yet, and `bunch()` refuses it.
void egc_APhBunchCueArr::init(int32 nA, const egc_GaborParam& paramA) {
  if (nA < 0) {
    throw ert_RangeError(
        "void egc_APhBunchCueArr::init( int32 sizeA, const egc_GaborParam& gaborParamA ): %i "
        "bunches",
        nA);
  }
  bunchDataE.size(nA, false);
  bunchSizeArrE.size(nA, false);
  // Slots not filled yet.
  for (int32 i = 0; i < nA; ++i) bunchSizeArrE[i] = -1;
  gaborParamE = paramA;
  // The view gets the kernel count as its jet length, which `setExternalData` in `bunch()` relies
  // on.
  viewE.init(0, paramA);
}

void egc_APhBunchCueArr::cue(int32 indexA, const egc_APhBunchCue& bunchA) {
  const char* function =
      "void egc_APhBunchCueArr::cue( int32 indexA, const egc_APhBunchCue& bunchA )";
  if (indexA < 0 || indexA >= size()) {
    throw ert_RangeError("%s: index %i outside 0 .. %i", function, indexA, size() - 1);
  }
  // Each stored bunch must have jets exactly as long as the kernel count, so that the view's jet
  // length fits every bunch.
  if (bunchA.jetLength() != gaborParamE.size()) {
    throw ert_RangeError("%s: a bunch of jets of %i elements for %i kernels", function,
                         bunchA.jetLength(), gaborParamE.size());
  }
  bunchSizeArrE[indexA] = bunchA.size();
  bunchDataE[indexA] = bunchA.data();
}

const egc_APhBunchCue& egc_APhBunchCueArr::bunch(int32 indexA) const {
  const char* function = "const evc_Cue& egc_APhBunchCueArr::cue( int32 indexA ) const";
  if (indexA < 0 || indexA >= size()) {
    throw ert_RangeError("%s: index %i outside 0 .. %i", function, indexA, size() - 1);
  }
  if (bunchSizeArrE[indexA] < 0) throw ert_Error("%s: bunch %i was never filled", function, indexA);
  // Every call re-points the one shared `viewE` at the stored data of this bunch, so an earlier
  // reference now shows this bunch.
  viewE.setExternalData(bunchSizeArrE[indexA],
                        const_cast<ebs_AbsPhase*>(bunchDataE[indexA].arrPtr()));
  return viewE;
}

const evc_Cue& egc_APhBunchCueArr::cue(int32 indexA) const { return bunch(indexA); }

esm_OutStream& egc_APhBunchCueArr::write(esm_OutStream& outA) const {
  // The fields are written in the order `read` expects them: parameters, per-bunch sizes, bunch
  // count, then each bunch's flat array.
  ebs_Object::write(outA);
  ebs_version(outA, pid(), kBunchArrVersion, false);
  ebs_writeField(outA, "gabor param =    ", gaborParamE);
  ebs_writeField(outA, "bunch size arr = ", bunchSizeArrE);
  ebs_writeField(outA, "number of cues = ", size());
  for (int32 i = 0; i < size(); ++i) {
    bunchDataE[i].write(outA);
    if (outA.ascii()) outA.write('\n');
  }
  return outA;
}

esm_InStream& egc_APhBunchCueArr::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  ebs_version(inA, pid(), kBunchArrVersion, false);
  egc_GaborParam param;
  ebs_IntArr sizes;
  int32 n = 0;
  ebs_readField(inA, "gabor param =", param);
  ebs_readField(inA, "bunch size arr =", sizes);
  ebs_readField(inA, "number of cues =", n);
  // The bunch count must match the number of sizes; each bunch's array length must equal
  // `egc_jetArrValues` for its jet count and the kernel count.
  if (n != sizes.size()) {
    inA.parseError("%s: %i bunches and %i bunch sizes", kBunchArrRead, n, sizes.size());
  }
  ert_TmplArr<ebs_AbsPhaseArr> data;
  data.size(n, false);
  for (int32 i = 0; i < n; ++i) {
    const int32 values = egc_jetArrValues(sizes[i], param.size());
    if (values < 0) {
      inA.parseError("%s: bunch %i of %i jets of %i kernels", kBunchArrRead, i, sizes[i],
                     param.size());
    }
    data[i].read(inA);
    if (data[i].size() != values) {
      inA.parseError("%s: bunch %i holds %i values for %i jets of %i kernels", kBunchArrRead, i,
                     data[i].size(), sizes[i], param.size());
    }
  }
  // The contents are replaced only after every bunch has been read and checked.
  init(n, param);
  for (int32 i = 0; i < n; ++i) {
    bunchDataE[i] = data[i];
    bunchSizeArrE[i] = sizes[i];
  }
  return inA;
}

// ---------------------------------------------------------------------------
// egc_APhBunchGraph

namespace {

constexpr int32 kBunchGraphVersion = 100;

}  // namespace

egc_APhBunchGraph::egc_APhBunchGraph(const egc_APhBunchGraph& graphA) : egc_APhBunchGraph() {
  *this = graphA;
}

egc_APhBunchGraph::egc_APhBunchGraph(const ebs_Object& objectA) : egc_APhBunchGraph() {
  *this = objectA;
}

ebs_Object& egc_APhBunchGraph::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, aPhBunchGraphRow(),
                      "ebs_Object& egc_APhBunchGraph::operator=( const ebs_Object& objectA ) ");
}

evc_CueGraph& egc_APhBunchGraph::operator=(const evc_CueGraph& graphA) {
  operator=(static_cast<const ebs_Object&>(graphA));
  return *this;
}

egc_APhBunchGraph& egc_APhBunchGraph::operator=(const egc_APhBunchGraph& graphA) {
  evc_CueGraph::operator=(static_cast<const evc_CueGraph&>(graphA));
  return *this;
}

const ebs_ClassId& egc_APhBunchGraph::pid() const { return aPhBunchGraphRow(); }

esm_OutStream& egc_APhBunchGraph::write(esm_OutStream& outA) const {
  evc_CueGraph::write(outA);
  ebs_version(outA, pid(), kBunchGraphVersion, false);
  return outA;
}

esm_InStream& egc_APhBunchGraph::read(esm_InStream& inA) {
  evc_CueGraph::read(inA);
  ebs_version(inA, pid(), kBunchGraphVersion, false);
  return inA;
}

const egc_GaborParam& egc_APhBunchGraph::gaborParam() const {
  // The parameters come from the cue collection, which must be an `egc_APhBunchCueArr` or a class
  // derived from it.
  const auto* bunches = ebs_objectAs<egc_APhBunchCueArr>(cueCollection(), aPhBunchCueArrRow());
  if (bunches == nullptr) {
    throw ert_Error(
        "const egc_GaborParam& egc_APhBunchGraph::gaborParam() const: cannot extract gabor "
        "parameter form cue data collection '%s'",
        cueCollection().pid().name());
  }
  return bunches->gaborParam();
}

ebs_ObjectPtr egc_APhHomCueArr::createTrafo(int32 precisionA) const {
  // The containers ask for the transform of the single-jet class, since their members are
  // `egc_APhCue` jets.
  return egc_createTrafo(aPhCueRow(), gaborParam(), precisionA);
}

ebs_ObjectPtr egc_APhBunchCueArr::createTrafo(int32 precisionA) const {
  return egc_createTrafo(aPhCueRow(), gaborParamE, precisionA);
}

ebs_ObjectPtr egc_APhBunchGraph::createTrafo(int32 precisionA) const {
  return egc_createTrafo(aPhCueRow(), gaborParam(), precisionA);
}
