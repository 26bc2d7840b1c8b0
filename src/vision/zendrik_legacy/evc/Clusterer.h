// The clustering and search interfaces: clusterer and search-engine modules
// implement them, and the toolkit drives them without knowing their class.
//
// - evc_Clusterer (class id 0x15016, abstract): groups a collection of cues
//   into clusters (identities) under a relator and a similarity threshold.
//   The defaults report the most limited capability (one thread, no memory
//   limit, no external processor) or refuse with an error that asks for a
//   newer module. The collection forms of createClusters and
//   assignClusters run on the record-based forms, so a module that
//   implements those serves both.
// - evc_ClusterRelator (0x15017, abstract): compares a cue with a cluster
//   of cues, or two clusters.
// - evc_CueInfo (0x1501B): one cue's cluster assignment into and out of a
//   clusterer. Its ids are cluster ids plus one (0: none), where the plain
//   id arrays hold cluster ids (-1: none).
// - evc_CueInfoArr (0x1501C): the records of a collection, with the
//   conversions from and to plain id arrays and the id statistics.
// - evc_Searcher (0x15018, abstract): finds the gallery cues most similar
//   to a probe, with optional precomputed cluster data it saves and loads.
//
// Records (short version header 1.00): evc_CueInfo text "{", the lines "in
// cluster id =     ", "in repel id =       ", "in attract id =     ",
// "out cluster id =    " (int64) and "out confidence =    " (float) one
// level deeper, "}" (reading takes the keys in any order and keeps the
// fields a record omits); binary the four int64 and the float. The cue
// pointer is not stored. evc_CueInfoArr text "{", "size = " N and the N
// records, "}"; binary int32 N and the records.
#ifndef VISION_ZENDRIK_LEGACY_EVC_CLUSTERER_H_
#define VISION_ZENDRIK_LEGACY_EVC_CLUSTERER_H_

#include "vision/zendrik_legacy/ebs/IntArr.h"
#include "vision/zendrik_legacy/ebs/KeyedSet.h"
#include "vision/zendrik_legacy/esm/IOType.h"
#include "vision/zendrik_legacy/evc/Cue.h"

class ebs_Processor;
class evc_CueInfoArr;

class evc_Clusterer : public ebs_Object {
 public:
  evc_Clusterer() {}
  evc_Clusterer(const evc_Clusterer& clustererA) : ert_RefCounter(), ebs_Object(clustererA) {}
  ~evc_Clusterer() override {}

  // Accepts evc_Clusterer and its derived classes (copies nothing here).
  ebs_Object& operator=(const ebs_Object& objectA) override;
  const ebs_ClassId& pid() const override;

  // Copies nothing.
  virtual evc_Clusterer& operator=(const evc_Clusterer& clustererA);
  // Whether the three record-based operations are implemented (no here).
  virtual bool supportsNewInterface() const;
  // 1 thread; no memory limit (-1); memory use unknown (-1); minimum
  // efficiency 0 and efficiency unknown (-1) here.
  virtual int32 getThreads() const;
  virtual int64 getMemoryLimit() const;
  virtual int64 getMemoryUsed() const;
  virtual float getMinEfficiency() const;
  virtual float getEfficiency() const;
  // Adds named measurements to the set (none here).
  virtual void getSensors(ebs_ObjectSSet& sensorsA) const;
  // Here: below 2 threads changes nothing, more raise ert_Error; only -1
  // (no limit) is taken; no minimum efficiency is taken.
  virtual void setThreads(int32 threadsA);
  virtual void setMemoryLimit(int64 bytesA);
  virtual void setMinEfficiency(float efficiencyA);
  // Whether work can go to an external processor (no here: setProcessor
  // raises ert_Error).
  virtual bool supportsProcessor() const;
  virtual void setProcessor(ebs_Processor* processorPtrA);
  // Clusters of the collection's cues: idArrA holds each cue's cluster on
  // input (-1: none) and receives the clusters found; returns the
  // record-based form's result. A maximum cluster size of 0 or more is not
  // supported here.
  virtual int32 createClusters(const ebs_ObjectCollection& cueArrA, const evc_Relator& relatorA,
                               ebs_IntArr& idArrA, float thrA = -1,
                               int32 maxClusterSizeA = -1) const;
  // The same with assignClusters of the records.
  virtual int32 assignClusters(const ebs_ObjectCollection& cueArrA, const evc_Relator& relatorA,
                               ebs_IntArr& idArrA, float thrA) const;
  virtual void createClusterSubSet(const ebs_ObjectCollection& cueArrA,
                                   const evc_Relator& relatorA, int32 sizeA,
                                   ebs_IntArr& idxArrA) const = 0;
  // The record-based forms; not supported here.
  virtual int32 createClusters(const evc_Relator& relatorA, float thrA,
                               evc_CueInfoArr& cueInfoArrA) const;
  virtual int32 assignClusters(const evc_Relator& relatorA, float thrA,
                               evc_CueInfoArr& cueInfoArrA) const;
  virtual int32 mergeClusters(const evc_Relator& relatorA, float thrA,
                              evc_CueInfoArr& cueInfoArrA) const;
};

class evc_ClusterRelator : public ebs_Object {
 public:
  evc_ClusterRelator() {}
  evc_ClusterRelator(const evc_ClusterRelator& relatorA)
      : ert_RefCounter(), ebs_Object(relatorA) {}
  ~evc_ClusterRelator() override {}

  // Accepts evc_ClusterRelator and its derived classes (copies nothing
  // here).
  ebs_Object& operator=(const ebs_Object& objectA) override;
  // True for any evc_ClusterRelator (or derived class).
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;

  // Copies nothing.
  virtual evc_ClusterRelator& operator=(const evc_ClusterRelator& relatorA);
  // The similarity of two clusters of cues (of a cue to a cluster) under
  // the relator.
  virtual float compareClusters(const evc_Relator& relatorA, const ebs_ObjectCollection& cluster1A,
                                const ebs_ObjectCollection& cluster2A) const = 0;
  virtual float compareToCluster(const evc_Relator& relatorA, const evc_Cue& cueA,
                                 const ebs_ObjectCollection& clusterA) const = 0;
};

class evc_CueInfo : public ebs_Object {
 public:
  evc_CueInfo()
      : cuePtrE(nullptr),
        inClusterIdE(0),
        inRepelIdE(0),
        inAttractIdE(0),
        outClusterIdE(0),
        outConfidenceE(0.0f) {}
  evc_CueInfo(const evc_CueInfo& infoA);
  explicit evc_CueInfo(const ebs_Object& objectA);
  ~evc_CueInfo() override {}

  // Accepts evc_CueInfo and its derived classes.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  // True for any evc_CueInfo (or derived class).
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  // The cue pointer, the four ids and the confidence.
  virtual evc_CueInfo& operator=(const evc_CueInfo& infoA);

  // The cue the record describes (not owned).
  const ebs_Object* cuePtr() const { return cuePtrE; }
  void cuePtr(const ebs_Object* cuePtrA) { cuePtrE = cuePtrA; }
  int64 inClusterId() const { return inClusterIdE; }
  void inClusterId(int64 idA) { inClusterIdE = idA; }
  int64 inRepelId() const { return inRepelIdE; }
  void inRepelId(int64 idA) { inRepelIdE = idA; }
  int64 inAttractId() const { return inAttractIdE; }
  void inAttractId(int64 idA) { inAttractIdE = idA; }
  int64 outClusterId() const { return outClusterIdE; }
  void outClusterId(int64 idA) { outClusterIdE = idA; }
  float outConfidence() const { return outConfidenceE; }
  void outConfidence(float confidenceA) { outConfidenceE = confidenceA; }

 private:
  const ebs_Object* cuePtrE;
  int64 inClusterIdE;
  int64 inRepelIdE;
  int64 inAttractIdE;
  int64 outClusterIdE;
  float outConfidenceE;
};

class evc_CueInfoArr : public ert_TmplArr<evc_CueInfo>, public ebs_Object {
 public:
  evc_CueInfoArr() {}
  evc_CueInfoArr(const evc_CueInfoArr& arrA);
  // init() with the collection and the ids.
  evc_CueInfoArr(const ebs_ObjectCollection& cueArrA, const ebs_IntArr& idArrA);
  explicit evc_CueInfoArr(const ebs_Object& objectA);
  ~evc_CueInfoArr() override {}

  // Accepts evc_CueInfoArr and its derived classes.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  // True for any evc_CueInfoArr (or derived class).
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  // Destroys all records.
  void free() override;

  // The same number of records, assigned one by one.
  virtual evc_CueInfoArr& operator=(const evc_CueInfoArr& arrA);

  // One record per cue of the collection: its cue pointer and its in
  // cluster id from the id array.
  void init(const ebs_ObjectCollection& cueArrA, const ebs_IntArr& idArrA);
  // Record i's cue pointer is object i (a collection of another size
  // raises ert_Error).
  void convertCuePtrFrom(const ebs_ObjectCollection& cueArrA);
  // Record i's in cluster id is id i + 1 (an array of another size raises
  // ert_Error).
  void convertInClusterIdFrom(const ebs_IntArr& idArrA);
  // Id i is the low 32 bits of record i's out cluster id, minus 1; the id
  // array gets the records' count.
  void convertOutClusterIdTo(ebs_IntArr& idArrA) const;
  // The records that had no cluster and got one.
  int32 assignedCues() const;
  // The ascending indices of the records with (without) an in cluster id.
  void createIndexArrForValidInClusterId(ebs_IntArr& idxArrA) const;
  void createIndexArrForEmptyInClusterId(ebs_IntArr& idxArrA) const;
  // Each distinct in cluster (attract, repel) id, 0 included, with the
  // number of records holding it (an ebs_IntObj), keys ascending.
  ebs_ObjectISet inClusterIdFrq() const;
  ebs_ObjectISet inAttractIdFrq() const;
  ebs_ObjectISet inRepelIdFrq() const;
};

class evc_Searcher : public ebs_Object {
 public:
  evc_Searcher() {}
  evc_Searcher(const evc_Searcher& searcherA) : ert_RefCounter(), ebs_Object(searcherA) {}
  ~evc_Searcher() override {}

  // Accepts evc_Searcher and its derived classes (copies nothing here).
  ebs_Object& operator=(const ebs_Object& objectA) override;
  // True for any evc_Searcher (or derived class).
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;

  // Copies nothing.
  virtual evc_Searcher& operator=(const evc_Searcher& searcherA);
  // The gallery and the relator to search with; not implemented here.
  virtual void assign(const ebs_ObjectCollection& cueArrA, const evc_Relator& relatorA);
  // One step of building the search structure: true while steps remain;
  // the completed fraction into *fractionPtrA when given. Here: 1.0 and
  // false.
  virtual bool clusterStep(float* fractionPtrA);
  // The precomputed data (nothing here).
  virtual void saveClusterData(esm_OutStream& outA) const;
  virtual void loadClusterData(esm_InStream& inA);
  // Up to sizeA gallery cues most similar to the probe: their indices and
  // similarities; returns their number. Not implemented here.
  virtual int32 search(const evc_Cue& probeA, int32 sizeA, ebs_IntArr& idxArrA,
                       ebs_FloatArr& simArrA) const;

  // The same on a file (written in ioTypeA; read with type detection).
  void saveClusterData(const char* fileA, esm_IOType ioTypeA) const;
  void loadClusterData(const char* fileA);
};

#endif  // VISION_ZENDRIK_LEGACY_EVC_CLUSTERER_H_
