// The toolkit's handle of a clusterer module: a clusterer (evc_Clusterer)
// read from a module file or memory block that groups face templates into
// identity clusters, with the similarity of a vtk_Relator.
//
// The caller describes each template by a vtk_ClusterInfo record: the
// template (borrowed), the cluster, repel and attract ids it brings (0:
// none; cluster ids count from 1), and the cluster id and confidence the
// clusterer gives it. The three operations create clusters among the
// templates without one, assign templates to the existing clusters and
// merge clusters; they write only the two output fields of the records,
// and only after the clusterer has returned.
//
// Unlike the clustering of vtk_Relator, which uses the clusterer that a
// relator module carries, this handle uses a clusterer loaded on its own;
// its resource settings (threads, memory limit, efficiency) and an external
// job processor (vtk_Processor) pass through to it. Errors are vtk_Error
// whose text begins with the operation's signature; internal errors are
// wrapped as "<signature>:\n<internal message>\n".
#ifndef VISION_ZENDRIK_LEGACY_VTK_CLUSTERER_H_
#define VISION_ZENDRIK_LEGACY_VTK_CLUSTERER_H_

#include "vision/zendrik_legacy/vtk/Error.h"

class ebs_Object;
class ebs_ObjectRef;
class evc_Clusterer;
class vtk_Processor;
class vtk_Relator;

class vtk_ClusterInfo {
 public:
  // All fields zero, no template.
  vtk_ClusterInfo();
  vtk_ClusterInfo(const vtk_ClusterInfo& infoA);
  virtual ~vtk_ClusterInfo() {}

  // Copies all six fields.
  virtual vtk_ClusterInfo& operator=(const vtk_ClusterInfo& infoA);
  // Raises ert_Error (not vtk_Error) for a null template ("template pointer
  // is NULL") or one that fails the integrity test ("template is
  // inconsistent").
  void checkConsistency() const;

  const void* templatePtr;
  vtk_int64 inClusterId;
  vtk_int64 inRepelId;
  vtk_int64 inAttractId;
  vtk_int64 outClusterId;
  float outConfidence;
};

class vtk_Clusterer {
 public:
  // No clusterer.
  vtk_Clusterer();
  // A clone of the other's clusterer with its settings.
  vtk_Clusterer(const vtk_Clusterer& clustererA);
  virtual ~vtk_Clusterer();

  virtual vtk_Clusterer& operator=(const vtk_Clusterer& clustererA);

  // Reads the clusterer from the named file (no search path) or the block,
  // text or binary. The object read replaces the earlier one even when it
  // is refused (nothing, not a clusterer, or a clusterer without the
  // record-based operations); a read that fails keeps the earlier one.
  void read(const char* fileA);
  void read(const void* bufferPtrA, unsigned int bufferSizeA);

  // The clusterer's settings and measurements, passed through unchanged.
  int getThreads() const;
  vtk_int64 getMemoryLimit() const;
  vtk_int64 getMemoryUsed() const;
  float getMinEfficiency() const;
  float getEfficiency() const;
  bool supportsProcessor() const;
  void setThreads(int threadsA);
  void setMemoryLimit(vtk_int64 bytesA);
  void setMinEfficiency(float efficiencyA);
  // Hands an ebs_Processor (kept alive by the caller) to the clusterer, or
  // none for null; any other object is refused ("invalid processor").
  void setProcessorPlug(ebs_Object* plugA);
  // The processor's plug(), or none for null.
  void setProcessor(vtk_Processor* processorPtrA);

  // The clusterer's operations over sizeA records, under the relator in
  // force of relatorA and the threshold (below 0: the clusterer's own).
  // Every record is checked first. Returns the clusterer's result.
  int createClusters(const vtk_Relator& relatorA, float thresholdA, int sizeA,
                     vtk_ClusterInfo* infoArrA) const;
  int assignClusters(const vtk_Relator& relatorA, float thresholdA, int sizeA,
                     vtk_ClusterInfo* infoArrA) const;
  int mergeClusters(const vtk_Relator& relatorA, float thresholdA, int sizeA,
                    vtk_ClusterInfo* infoArrA) const;
  // checkConsistency() of the first sizeA records in order (none for 0 or
  // less); their errors pass unchanged.
  void checkConsistency(int sizeA, const vtk_ClusterInfo* infoArrA) const;

 private:
  enum Operation { CREATE, ASSIGN, MERGE };

  // The clusterer held, or vtk_Error.
  evc_Clusterer& clusterer(const char* signatureA) const;
  int run(Operation operationA, const char* signatureA, const vtk_Relator& relatorA,
          float thresholdA, int sizeA, vtk_ClusterInfo* infoArrA) const;
  // Takes the reference read, then raises the refusals.
  void take(ebs_ObjectRef& loadedA, const char* signatureA, const char* fileA);

  ebs_ObjectRef* refPtrE;
};

#endif  // VISION_ZENDRIK_LEGACY_VTK_CLUSTERER_H_
