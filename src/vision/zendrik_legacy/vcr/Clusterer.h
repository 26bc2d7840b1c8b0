// The identity clusterers of the clustering module.
//
// Both group the templates of an evc_CueInfoArr into identities by density:
// every template gets a density (the sum of its proximities to the templates
// more similar to it than the threshold), the densest become seeds of new
// clusters and absorb their neighbours, and the clusters then grow one
// template at a time, always taking the unfixed template most similar to a
// fixed member. Repel and attract groups (CueInfo.h) hold throughout; a
// cluster needs two members. Each answers the three record-based operations
// of evc_Clusterer: create clusters among the unclustered templates
// (numbered above or between the existing ids), assign unclustered templates
// to the existing clusters, merge existing clusters whose densest members
// cluster together (the merged clusters keep the smallest id).
//
// - vcr_Clusterer (0x431006): builds a vcr_SimCache per call within its
//   memory limit and computes the similarities of rows that do not fit when
//   it needs them; an operation fails with -1 when fewer rows than "min
//   cache coverage" fit.
// - vcr_DistributedClusterer (0x43100C): obtains a complete table through a
//   vcr_DistributedClustererJob, run on the caller's thread or handed to an
//   external processor (setProcessor), and clusters on it; -1 when the
//   processor declines. Without repel groups growth takes the best of a
//   buffer of 64 candidates at a time.
//
// Records (short version header 1.00, text "{" "}" with keys in any order):
// vcr_Clusterer "min sim thr", "max sim thr" (float), "threads" (int32),
// "memory limit" (int64), "min cache coverage" (float), "cache" and
// "fallback clusterer" (references); vcr_DistributedClusterer the same
// without "memory limit" and "min cache coverage". The cache setting is a
// template of settings (a vcr_SimCache, respectively vcr_ClustererCache);
// the fallback clusterer serves createClusterSubSet.
#ifndef VISION_ZENDRIK_LEGACY_VCR_CLUSTERER_H_
#define VISION_ZENDRIK_LEGACY_VCR_CLUSTERER_H_

#include "vision/zendrik_legacy/ebs/Job.h"
#include "vision/zendrik_legacy/ebs/ObjectRef.h"
#include "vision/zendrik_legacy/evc/Clusterer.h"
#include "vision/zendrik_legacy/vcr/CueInfo.h"
#include "vision/zendrik_legacy/vcr/Job.h"
#include "vision/zendrik_legacy/vcr/SimCache.h"

class vcr_Clusterer : public evc_Clusterer {
 public:
  vcr_Clusterer() {}
  vcr_Clusterer(const vcr_Clusterer& clustererA);
  explicit vcr_Clusterer(const ebs_Object& objectA) { *this = objectA; }
  ~vcr_Clusterer() override {}

  // Accepts vcr_Clusterer only.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  // Releases the thread pool's threads.
  void free() override { threadPoolE.free(); }

  evc_Clusterer& operator=(const evc_Clusterer& clustererA) override;
  bool supportsNewInterface() const override { return true; }
  // Plain settings: threads, memory limit (bytes, -1 none), min cache
  // coverage as the minimum efficiency; the bytes of the last table; the
  // efficiency stays 0.
  int32 getThreads() const override { return threadsE; }
  int64 getMemoryLimit() const override { return memoryLimitE; }
  int64 getMemoryUsed() const override { return memoryUsedE; }
  float getMinEfficiency() const override { return minCacheCoverageE; }
  float getEfficiency() const override { return efficiencyE; }
  void setThreads(int32 threadsA) override { threadsE = threadsA; }
  void setMemoryLimit(int64 bytesA) override { memoryLimitE = bytesA; }
  void setMinEfficiency(float efficiencyA) override { minCacheCoverageE = efficiencyA; }
  using evc_Clusterer::assignClusters;
  using evc_Clusterer::createClusters;
  // The fallback clusterer's subset.
  void createClusterSubSet(const ebs_ObjectCollection& cueArrA, const evc_Relator& relatorA,
                           int32 sizeA, ebs_IntArr& idxArrA) const override;
  // The number of new clusters, of newly assigned templates, of clusters
  // merged away; -1 when too few table rows fit the memory limit.
  int32 createClusters(const evc_Relator& relatorA, float thrA,
                       evc_CueInfoArr& cueInfoArrA) const override;
  int32 assignClusters(const evc_Relator& relatorA, float thrA,
                       evc_CueInfoArr& cueInfoArrA) const override;
  int32 mergeClusters(const evc_Relator& relatorA, float thrA,
                      evc_CueInfoArr& cueInfoArrA) const override;

  // The seven stored settings (the references copied).
  virtual vcr_Clusterer& operator=(const vcr_Clusterer& clustererA);

  // The operations on a working set (ids are working cluster indexes):
  // the number of clusters, 0, 0; or -1.
  int32 createClusters(float thrA, vcr_CueInfoBase& baseA) const;
  int32 assignClusters(float thrA, vcr_CueInfoBase& baseA) const;
  int32 mergeClusters(float thrA, vcr_CueInfoBase& baseA) const;
  int32 growClusters(int32 startA, const vcr_SimCache& cacheA, float thrA, vcr_CueInfoBase& baseA,
                     ebs_IntArr& candidatesA) const;
  static float proximity(float simA, float thrA, float maxThrA);

  float minSimThr() const { return minSimThrE; }
  void minSimThr(float thrA) { minSimThrE = thrA; }
  float maxSimThr() const { return maxSimThrE; }
  void maxSimThr(float thrA) { maxSimThrE = thrA; }
  float minCacheCoverage() const { return minCacheCoverageE; }
  const ebs_ObjectRef& cache() const { return cacheE; }
  ebs_ObjectRef& cache() { return cacheE; }
  const ebs_ObjectRef& fallbackClusterer() const { return fallbackE; }
  ebs_ObjectRef& fallbackClusterer() { return fallbackE; }

 private:
  // Builds the call's table with the operation's filter; false when its
  // coverage is below min cache coverage.
  bool buildCache(float thrA, const vcr_CueInfoBase& baseA, vcr_SimCache& cacheA,
                  bool skipBothClusteredA, bool skipUnequalClusterIdA, const char* functionA) const;
  int32 createOnCache(float thrA, vcr_CueInfoBase& baseA, const vcr_SimCache& cacheA) const;

  float minSimThrE = 0.7f;
  float maxSimThrE = 0.98f;
  int32 threadsE = 0;
  int64 memoryLimitE = -1;
  float minCacheCoverageE = 0.0f;
  ebs_ObjectRef cacheE;
  ebs_ObjectRef fallbackE;
  mutable vcr_ThreadPool threadPoolE;
  mutable int64 memoryUsedE = 0;
  float efficiencyE = 0.0f;
};

class vcr_DistributedClusterer : public evc_Clusterer {
 public:
  vcr_DistributedClusterer() {}
  vcr_DistributedClusterer(const vcr_DistributedClusterer& clustererA);
  explicit vcr_DistributedClusterer(const ebs_Object& objectA) { *this = objectA; }
  ~vcr_DistributedClusterer() override {}

  // Accepts vcr_DistributedClusterer only.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  evc_Clusterer& operator=(const evc_Clusterer& clustererA) override;
  bool supportsNewInterface() const override { return true; }
  // Threads handed to the job; 8 bytes per pair of the last table; both
  // efficiencies 1.
  int32 getThreads() const override { return threadsE; }
  void setThreads(int32 threadsA) override { threadsE = threadsA; }
  int64 getMemoryUsed() const override { return memoryUsedE; }
  float getMinEfficiency() const override { return 1.0f; }
  float getEfficiency() const override { return 1.0f; }
  // Jobs go to the processor when one is set (not owned; null: none).
  bool supportsProcessor() const override { return true; }
  void setProcessor(ebs_Processor* processorPtrA) override { processorPtrE = processorPtrA; }
  using evc_Clusterer::assignClusters;
  using evc_Clusterer::createClusters;
  void createClusterSubSet(const ebs_ObjectCollection& cueArrA, const evc_Relator& relatorA,
                           int32 sizeA, ebs_IntArr& idxArrA) const override;
  // As vcr_Clusterer's; -1 when no table was obtained.
  int32 createClusters(const evc_Relator& relatorA, float thrA,
                       evc_CueInfoArr& cueInfoArrA) const override;
  int32 assignClusters(const evc_Relator& relatorA, float thrA,
                       evc_CueInfoArr& cueInfoArrA) const override;
  int32 mergeClusters(const evc_Relator& relatorA, float thrA,
                      evc_CueInfoArr& cueInfoArrA) const override;

  // The processor pointer and the five stored settings.
  virtual vcr_DistributedClusterer& operator=(const vcr_DistributedClusterer& clustererA);
  // Do nothing.
  void lock() const {}
  void unlock() const {}

  // The complete symmetric table of the operation functionA for the working
  // set, through a job; false when the processor declines. A result of
  // another job or operation, or an incomplete one, raises ert_Error.
  bool createCache(float thrA, const vcr_CueInfoBase& baseA, const ebs_String& functionA,
                   vcr_ClustererCache& cacheA) const;
  // The operations on a working set and its complete symmetric table.
  int32 createClusters(float thrA, vcr_CueInfoBase& baseA, const vcr_ClustererCache& cacheA) const;
  int32 assignClusters(float thrA, vcr_CueInfoBase& baseA, const vcr_ClustererCache& cacheA) const;
  int32 mergeClusters(float thrA, vcr_CueInfoBase& baseA, const vcr_ClustererCache& cacheA) const;
  // Seeds sown from the candidates (moved to the front); their number.
  int32 sowClusters(const vcr_ClustererCache& cacheA, float thrA, vcr_CueInfoBase& baseA,
                    ebs_IntArr& candidatesA) const;
  int32 growClusters(int32 startA, const vcr_ClustererCache& cacheA, float thrA,
                     vcr_CueInfoBase& baseA, ebs_IntArr& candidatesA) const;
  int32 fastGrowClusters(int32 startA, const vcr_ClustererCache& cacheA, float thrA,
                         vcr_CueInfoBase& baseA, ebs_IntArr& candidatesA) const;
  static float proximity(float simA, float thrA, float maxThrA);

  float minSimThr() const { return minSimThrE; }
  void minSimThr(float thrA) { minSimThrE = thrA; }
  float maxSimThr() const { return maxSimThrE; }
  void maxSimThr(float thrA) { maxSimThrE = thrA; }
  const ebs_ObjectRef& cache() const { return cacheE; }
  ebs_ObjectRef& cache() { return cacheE; }
  const ebs_ObjectRef& fallbackClusterer() const { return fallbackE; }
  ebs_ObjectRef& fallbackClusterer() { return fallbackE; }
  ebs_Processor* processor() const { return processorPtrE; }

 private:
  float minSimThrE = 0.7f;
  float maxSimThrE = 0.98f;
  int32 threadsE = 0;
  ebs_ObjectRef cacheE;
  ebs_ObjectRef fallbackE;
  mutable vcr_ThreadPool threadPoolE;
  mutable int64 memoryUsedE = 0;
  ebs_Processor* processorPtrE = nullptr;
};

#endif  // VISION_ZENDRIK_LEGACY_VCR_CLUSTERER_H_
