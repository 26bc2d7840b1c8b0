/*
 * Carries out the steps of a clustering over the records of a vcr_CueInfoBase. vcr_runOperation
 * sets default outputs on the cue array, builds the base, clamps the threshold and runs a
 * caller-supplied step, then writes each record's id and confidence back to its source cue. The
 * helpers share the records' densityE, bestSimE and bestIdxE, poolToClusterSimE, idE and
 * confidenceE fields; idE -1 means unassigned. Similarities come from vcr_SimRows, which either
 * holds a row for a record or computes a pair on demand, so most steps have one branch for each
 * case. vcr_fallbackSubSet hands subset creation to a fallback clusterer.
 */
#include "vision/zendrik_legacy/vcr/ClusterSteps.h"

#include <cmath>
#include <vector>

#include "vision/zendrik_legacy/ebs/FloatArr.h"
#include "vision/zendrik_legacy/ebs/Int64Arr.h"
#include "vision/zendrik_legacy/evc/ClassRegistry.h"

void vcr_joinCluster(vcr_CueInfoBase& baseA, int32 recordA, int32 memberA, float simA) {
  baseA[recordA].poolToClusterSimE = simA;
  // Confidence is inherited from the member, scaled by vcr_atMostOne of the similarity.
  baseA[recordA].confidenceE = vcr_atMostOne(simA) * baseA[memberA].confidenceE;
  baseA[recordA].idE = baseA[memberA].idE;
}

int32 vcr_runOperation(vcr_ClusterOperation operationA, const evc_Relator& relatorA, float thrA,
                       float minSimThrA, evc_CueInfoArr& cueInfoArrA,
                       const vcr_InternalOperation& internalA) {
  // Default outputs: each cue keeps its input id, with confidence 1 if it had one and 0 otherwise;
  // the early returns below leave these in place.
  for (int32 i = 0; i < cueInfoArrA.size(); ++i) {
    evc_CueInfo& entry = cueInfoArrA[i];
    entry.outClusterId(entry.inClusterId());
    entry.outConfidence(entry.inClusterId() != 0 ? 1.0f : 0.0f);
  }
  vcr_CueInfoBase base;
  base.relator(&relatorA);
  base.create(cueInfoArrA, operationA == vcr_CREATE_CLUSTERS   ? vcr_EMPTY_IDS
                           : operationA == vcr_ASSIGN_CLUSTERS ? vcr_ALL_IDS
                                                               : vcr_VALID_IDS);
  // Assigning needs known source ids, while the other operations need records; without them the
  // function returns 0 with the defaults.
  if (operationA == vcr_ASSIGN_CLUSTERS ? base.srcIdFrq().size() == 0 : base.size() == 0) return 0;
  // A negative thrA falls back to minSimThrA, a NaN or negative result becomes 0, and values above
  // 1 become 1; e.g. thrA -1 with minSimThrA 1.3 gives 1.
  float thr = thrA >= 0.0f ? thrA : minSimThrA;
  if (!(thr >= 0.0f)) thr = 0.0f;
  if (thr > 1.0f) thr = 1.0f;
  const int32 before = operationA == vcr_MERGE_CLUSTERS ? base.clusters() : 0;
  const int32 result = internalA(thr, base);
  // A failed step returns -1 and leaves the default outputs from the first loop.
  if (result < 0) return -1;
  ebs_Int64Arr map;
  int64 offset = 0;
  if (operationA == vcr_CREATE_CLUSTERS) {
    // New clusters get offset plus the record's local id; the other operations translate local ids
    // through the map.
    offset = base.newIdOffset(base.maxId());
  } else {
    base.getIdMap(map);
    base.testIdMap(map);
  }
  for (int32 i = 0; i < base.size(); ++i) {
    const vcr_CueInfo& record = base[i];
    evc_CueInfo& entry = cueInfoArrA[record.sourceIndexE];
    int64 id = 0;
    // Records left at -1 get output id 0, the same as a cue without a cluster.
    if (record.idE >= 0)
      id = operationA == vcr_CREATE_CLUSTERS ? offset + record.idE : map[record.idE];
    entry.outClusterId(id);
    entry.outConfidence(record.confidenceE);
  }
  // Create returns the step's result, assign the number of assigned cues, and merge the number of
  // clusters that disappeared, e.g. 5 before and 3 after gives 2.
  if (operationA == vcr_CREATE_CLUSTERS) return result;
  if (operationA == vcr_ASSIGN_CLUSTERS) return cueInfoArrA.assignedCues();
  return before - base.clusters();
}

float vcr_proximity(float simA, float thrA, float maxThrA) {
  // NaN also yields 0 here, because the comparison fails.
  if (!(simA > thrA)) return 0.0f;
  if (simA > 1.0f) return 1.0f;
  // Above maxThrA the gain is scaled by 1 - sim, floored at 0.01. With thr 0.5 and maxThr 0.9: 0.7
  // gives 0.2, 0.95 gives 0.45 * 0.05 = 0.0225, and 0.999 gives 0.499 * 0.01.
  const float weight = simA > maxThrA ? std::fmax(0.01f, 1.0f - simA) : 1.0f;
  const float above = simA - thrA;
  return static_cast<float>(static_cast<double>(above) * static_cast<double>(weight));
}

void vcr_densities(vcr_CueInfoBase& baseA, const vcr_SimRows& rowsA, float thrA, float maxThrA) {
  auto meet = [&](int32 aA, int32 bA, float sA) {
    vcr_CueInfo& record = baseA[aA];
    record.densityE += vcr_proximity(sA, thrA, maxThrA);
    if (sA > record.bestSimE) {
      record.bestSimE = sA;
      record.bestIdxE = bA;
    }
  };
  const int32 n = baseA.size();
  for (int32 i = 0; i < n; ++i) {
    // For a held row, the pair also updates j only when j holds no row of its own, since a held j
    // sees the pair in its own row.
    if (rowsA.held(i)) {
      for (int32 k = 0; k < rowsA.count(i); ++k) {
        const int32 j = rowsA.index(i, k);
        const float s = rowsA.sim(i, k);
        if (!(s > thrA)) continue;
        meet(i, j, s);
        if (!rowsA.held(j)) meet(j, i, s);
      }
      continue;
    }
    // Without a row, each pair is computed once, for j after i, and credited to both records.
    for (int32 j = i + 1; j < n; ++j) {
      const float s = rowsA.compute(i, j);
      if (!(s > thrA)) continue;
      meet(i, j, s);
      meet(j, i, s);
    }
  }
}

// Indices of records with positive density, in index order; the array is sized for all records and
// then shrunk to the count.
ebs_IntArr vcr_candidates(const vcr_CueInfoBase& baseA) {
  ebs_IntArr candidates;
  candidates.size(baseA.size(), false);
  int32 n = 0;
  for (int32 i = 0; i < baseA.size(); ++i) {
    if (baseA[i].densityE > 0.0f) candidates[n++] = i;
  }
  candidates.size(n, true);
  return candidates;
}

void vcr_takeFixedCluster(vcr_CueInfoBase& baseA, const vcr_SimRows& rowsA, float thrA,
                          int32 recordA, const ebs_IntArr& listA, int32 fixedA) {
  if (rowsA.held(recordA)) {
    for (int32 k = 0; k < rowsA.count(recordA); ++k) {
      const int32 m = rowsA.index(recordA, k);
      const float s = rowsA.sim(recordA, k);
      // Each qualifying fixed member that beats the current similarity is joined in turn, so the
      // record ends in the cluster of the best one.
      if (baseA[m].fixed() && s > thrA && s > baseA[recordA].poolToClusterSimE &&
          !baseA.clusterRepelsIndexedInfo(baseA[m].idE, recordA)) {
        vcr_joinCluster(baseA, recordA, m, s);
      }
    }
    return;
  }
  int32 q = 0;
  // listA[0, fixedA) must keep the members of each cluster next to each other; the repel check
  // then runs once per group of equal ids.
  while (q < fixedA) {
    const int32 id = baseA[listA[q]].idE;
    int32 end = q + 1;
    while (end < fixedA && baseA[listA[end]].idE == id) ++end;
    if (!baseA.clusterRepelsIndexedInfo(id, recordA)) {
      for (int32 p = q; p < end; ++p) {
        const int32 m = listA[p];
        const float s = rowsA.compute(recordA, m);
        if (s > thrA && s > baseA[recordA].poolToClusterSimE) vcr_joinCluster(baseA, recordA, m, s);
      }
    }
    q = end;
  }
}

int32 vcr_growClusters(int32 startA, const vcr_SimRows& rowsA, float thrA, vcr_CueInfoBase& baseA,
                       ebs_IntArr& candidatesA) {
  int32 pos = startA;
  while (pos < candidatesA.size()) {
    // Takes, among the candidates from pos on, the one with the highest poolToClusterSimE.
    const int32 best =
        vcr_argMax(candidatesA, pos, [&](int32 rA) { return baseA[rA].poolToClusterSimE; });
    const int32 c = candidatesA[best];
    // The first best candidate below thrA ends growth; every candidate from pos on stays ungrown.
    if (baseA[c].poolToClusterSimE < thrA) break;
    baseA[c].poolToClusterSimE = -1.0f;
    // c joins the fixed block right after the last fixed member of its
    // cluster, so that the members of a cluster stay together.
    candidatesA[best] = candidatesA[pos];
    // Example: block [a(2), b(5), d(5)] with pos 3 and c of cluster 2; the scan finds a at 0, so
    // insert is 1, b and d shift right, and the block becomes [a, c, b, d]; with no member of c's
    // cluster in the block, c goes to the front.
    int32 insert = pos - 1;
    while (insert >= 0 && baseA[candidatesA[insert]].idE != baseA[c].idE) --insert;
    ++insert;
    for (int32 t = pos; t > insert; --t) candidatesA[t] = candidatesA[t - 1];
    candidatesA[insert] = c;

    int32 start = 0;
    int32 count = 0;
    // Records in c's repel range that share its cluster, are not fixed and share no attractIdE
    // with it lose their cluster and are offered to the fixed clusters in candidatesA[0, pos].
    if (baseA.repelRange(c, start, count)) {
      for (int32 r = start; r < start + count; ++r) {
        vcr_CueInfo& other = baseA[r];
        if (r == c || other.fixed() || other.idE != baseA[c].idE ||
            (other.attractIdE != -1 && other.attractIdE == baseA[c].attractIdE)) {
          continue;
        }
        other.idE = -1;
        other.poolToClusterSimE = 0.0f;
        other.confidenceE = 0.0f;
        vcr_takeFixedCluster(baseA, rowsA, thrA, r, candidatesA, pos + 1);
      }
    }

    auto spread = [&](int32 mA, float sA) {
      // A member of the same cluster only gets the better similarity and confidence; any other
      // record joins c's cluster unless that cluster repels it.
      if (baseA[mA].idE == baseA[c].idE) {
        baseA[mA].poolToClusterSimE = sA;
        baseA[mA].confidenceE = vcr_atMostOne(sA) * baseA[c].confidenceE;
      } else if (!baseA.clusterRepelsIndexedInfo(baseA[c].idE, mA)) {
        vcr_joinCluster(baseA, mA, c, sA);
      }
    };
    if (rowsA.held(c)) {
      for (int32 k = 0; k < rowsA.count(c); ++k) {
        const int32 m = rowsA.index(c, k);
        const float s = rowsA.sim(c, k);
        if (!baseA[m].fixed() && s > baseA[m].poolToClusterSimE) spread(m, s);
      }
    } else {
      for (int32 q = pos + 1; q < candidatesA.size(); ++q) {
        const int32 m = candidatesA[q];
        const float s = rowsA.compute(c, m);
        if (s > thrA && s > baseA[m].poolToClusterSimE) spread(m, s);
      }
    }
    ++pos;
  }
  // The number of fixed candidates, which is where the callers start unassigning.
  return pos;
}

int32 vcr_finishClusters(vcr_CueInfoBase& baseA, const ebs_IntArr& candidatesA, int32 grownA) {
  // Ungrown candidates lose their ids before being offered to their best neighbour's cluster.
  for (int32 q = grownA; q < candidatesA.size(); ++q) baseA[candidatesA[q]].idE = -1;
  ebs_FloatArr bestSims;
  bestSims.size(candidatesA.size(), false);
  for (int32 q = 0; q < candidatesA.size(); ++q) bestSims[q] = baseA[candidatesA[q]].bestSimE;
  // order indexes into candidatesA, so the neighbours with the highest similarity are placed
  // first.
  const ebs_IntArr order = bestSims.indexArrSorted(ebs_DESCENDING);
  for (int32 k = 0; k < order.size(); ++k) {
    const int32 c = candidatesA[order[k]];
    vcr_CueInfo& record = baseA[c];
    const int32 b = record.bestIdxE;
    if (b < 0) continue;
    const int32 id = baseA[b].idE;
    if (id >= 0 && id != record.idE && !baseA.clusterRepelsIndexedInfo(id, c)) {
      record.idE = id;
      record.confidenceE = vcr_atMostOne(record.bestSimE) * record.confidenceE;
    }
  }
  const int32 ids = baseA.maxId() + 1;
  std::vector<int32> members(static_cast<size_t>(ids), 0);
  for (int32 i = 0; i < baseA.size(); ++i) {
    if (baseA[i].idE >= 0) ++members[baseA[i].idE];
  }
  std::vector<int32> renumbered(static_cast<size_t>(ids), -1);
  int32 clusters = 0;
  // Clusters with fewer than two members are dropped and the rest are numbered from 0; e.g. member
  // counts 3, 1, 0, 2 map 0 to 0 and 3 to 1, and the function returns 2.
  for (int32 k = 0; k < ids; ++k) {
    if (members[k] >= 2) renumbered[k] = clusters++;
  }
  for (int32 i = 0; i < baseA.size(); ++i) {
    vcr_CueInfo& record = baseA[i];
    record.idE = record.idE >= 0 ? renumbered[record.idE] : -1;
    if (record.idE == -1) record.confidenceE = 0.0f;
  }
  return clusters;
}

void vcr_assignRecords(vcr_CueInfoBase& baseA, const vcr_SimRows& rowsA, float thrA,
                       const std::function<int32(int32, ebs_IntArr&)>& growA) {
  ebs_IntArr ids;
  ids.size(baseA.size(), false);
  int32 fixed = 0;
  for (int32 i = 0; i < baseA.size(); ++i) {
    ids[i] = baseA[i].idE;
    fixed += baseA[i].idE > -1 ? 1 : 0;
  }
  // Sorting ids in descending order puts the assigned records first, with equal ids next to each
  // other, as vcr_takeFixedCluster needs.
  ebs_IntArr order = ids.indexArrSorted(ebs_DESCENDING);
  for (int32 q = 0; q < fixed; ++q) {
    baseA[order[q]].poolToClusterSimE = -1.0f;
    baseA[order[q]].confidenceE = 1.0f;
  }
  for (int32 q = fixed; q < order.size(); ++q) {
    vcr_takeFixedCluster(baseA, rowsA, thrA, order[q], order, fixed);
  }
  // growA receives the number of fixed records and the ordered indices, and returns the position
  // from which records stay unassigned.
  const int32 grown = growA(fixed, order);
  for (int32 q = grown; q < order.size(); ++q) baseA[order[q]].idE = -1;
}

void vcr_clusterDensities(vcr_CueInfoBase& baseA, const vcr_SimRows& rowsA, float thrA,
                          float maxThrA) {
  auto add = [&](int32 iA, int32 cA, float sA) {
    const float p = vcr_proximity(sA, thrA, maxThrA);
    baseA[iA].densityE += p;
    baseA[cA].densityE += p;
  };
  for (int32 i = 0; i < baseA.size(); ++i) {
    if (rowsA.held(i)) {
      for (int32 k = 0; k < rowsA.count(i); ++k) {
        // Only neighbours with a lower index are taken, so each pair in held rows counts once.
        if (rowsA.index(i, k) < i) add(i, rowsA.index(i, k), rowsA.sim(i, k));
      }
      continue;
    }
    for (int32 c = 0; c < i; ++c) {
      // Without a row, only earlier records of the same cluster are compared.
      if (baseA[c].idE == baseA[i].idE) add(i, c, rowsA.compute(i, c));
    }
  }
}

void vcr_representatives(const vcr_CueInfoBase& baseA, vcr_CueInfoBase& repsA, ebs_IntArr& recordsA,
                         const char* functionA) {
  const int32 ids = baseA.maxId() + 1;
  std::vector<int32> densest(static_cast<size_t>(ids), -1);
  for (int32 i = 0; i < baseA.size(); ++i) {
    const int32 k = baseA[i].idE;
    if (k < 0) continue;
    // With equal densities the lower index wins, since only a strictly greater density replaces
    // it.
    if (densest[k] < 0 || baseA[i].densityE > baseA[densest[k]].densityE) densest[k] = i;
  }
  std::vector<bool> representative(static_cast<size_t>(baseA.size()), false);
  for (int32 k = 0; k < ids; ++k) {
    // Every id from 0 to maxId must have a member, or an indexing failure is raised.
    if (densest[k] < 0) throw ert_Error("%s:\nindexing failure", functionA);
    representative[densest[k]] = true;
  }
  recordsA.size(ids, false);
  repsA.free();
  repsA.size(ids, false);
  repsA.relator(baseA.relator());
  int32 n = 0;
  // Representatives are collected in base index order, and recordsA[p] keeps the base record of
  // representative p; each copy is reset and left unassigned so that it can be clustered afresh.
  for (int32 i = 0; i < baseA.size(); ++i) {
    if (!representative[i]) continue;
    recordsA[n] = i;
    vcr_CueInfo& copy = repsA[n++];
    copy = baseA[i];
    copy.reset();
    copy.idE = -1;
  }
}

void vcr_joinClusters(vcr_CueInfoBase& baseA, const vcr_CueInfoBase& repsA,
                      const ebs_IntArr& recordsA) {
  const int32 ids = baseA.maxId() + 1;
  std::vector<int32> smallest(static_cast<size_t>(repsA.maxId() + 1), -1);
  for (int32 p = 0; p < repsA.size(); ++p) {
    const int32 c = repsA[p].idE;
    const int32 k = baseA[recordsA[p]].idE;
    // For each cluster of representatives, the smallest base id among its members becomes the
    // merged id.
    if (c >= 0 && (smallest[c] < 0 || k < smallest[c])) smallest[c] = k;
  }
  std::vector<int32> target(static_cast<size_t>(ids), 0);
  for (int32 k = 0; k < ids; ++k) target[k] = k;
  for (int32 p = 0; p < repsA.size(); ++p) {
    // Example: representatives of base clusters 1, 4 and 2 that share a cluster all map to 1;
    // clusters whose representative stayed unassigned keep their own id.
    if (repsA[p].idE >= 0) target[baseA[recordsA[p]].idE] = smallest[repsA[p].idE];
  }
  for (int32 i = 0; i < baseA.size(); ++i) {
    if (baseA[i].idE >= 0) baseA[i].idE = target[baseA[i].idE];
  }
}

void vcr_fallbackSubSet(const ebs_ObjectRef& fallbackA, const char* functionA,
                        const ebs_ObjectCollection& cueArrA, const evc_Relator& relatorA,
                        int32 sizeA, ebs_IntArr& idxArrA) {
  // An empty reference and an object of the wrong class both raise ert_Error naming functionA; the
  // second also names the object's class.
  if (fallbackA.empty()) {
    throw ert_Error(
        "%s:\nNo fallback clusterer was defined. Function is not available with this clusterer "
        "module.",
        functionA);
  }
  const evc_Clusterer* fallback =
      ebs_objectAs<evc_Clusterer>(*fallbackA.ptr(), evc_classIdArrG[0x16]);
  if (fallback == nullptr) {
    throw ert_Error("%s:\nInvalid fallback clusterer (%s)", functionA,
                    fallbackA.ptr()->pid().name());
  }
  fallback->createClusterSubSet(cueArrA, relatorA, sizeA, idxArrA);
}
