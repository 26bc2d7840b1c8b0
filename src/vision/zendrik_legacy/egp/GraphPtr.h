// How objects hold graphs of any graph class.
//
// - egp_GraphPtr: a counted pointer to an egp_Graph that creates, loads and
//   streams the graph polymorphically; it takes only graphs. Record: text
//   the graph's record (nothing when null); binary a bool and the record.
// - egp_GraphFRPtr: a graph pointer that also names the file holding the
//   graph. Its record is the file name and a line feed; the graph itself is
//   loaded by load(). A name read from a record resolves only inside the
//   data directories (see ObjectRef.h); a name the application sets resolves
//   along VORN_PATH. An empty file leaves no graph, the name kept.
//
// Class errors are raised before anything changes, and a load that fails
// leaves the pointer as it was.
#ifndef VISION_ZENDRIK_LEGACY_EGP_GRAPH_PTR_H_
#define VISION_ZENDRIK_LEGACY_EGP_GRAPH_PTR_H_

#include "vision/zendrik_legacy/ebs/ObjectRef.h"
#include "vision/zendrik_legacy/egp/Graph.h"

class egp_GraphPtr : public ert_TmplPtr<egp_Graph> {
 public:
  egp_GraphPtr() {}
  egp_GraphPtr(const egp_GraphPtr& ptrA) : ert_TmplPtr<egp_Graph>(ptrA) {}
  ~egp_GraphPtr() override {}

  egp_GraphPtr& operator=(const egp_GraphPtr& ptrA) {
    ert_TmplPtr<egp_Graph>::operator=(ptrA);
    return *this;
  }
  // Shares the graph (null allowed).
  egp_GraphPtr& operator=(egp_Graph* graphA) {
    ert_TmplPtr<egp_Graph>::operator=(graphA);
    return *this;
  }
  // Shares the pointer's graph; null gives null; another class raises
  // ert_Error.
  egp_GraphPtr& operator=(const ebs_ObjectPtr& objectPtrA);
  // Shares the file pointer's graph, loading it first when it is only
  // named; a pointer with neither object nor name gives null.
  egp_GraphPtr& operator=(const ebs_ObjectFRPtr& objectFRPtrA);

  // A new graph of the class, which must be egp_Graph or derived from it.
  egp_GraphPtr& create(const ebs_ClassId& classIdA);
  // The object whose record follows, which must be a graph.
  esm_InStream& load(esm_InStream& inA);
  // The graph in the file of exactly that name (type detected).
  egp_GraphPtr& load(const char* fileA);

  virtual esm_OutStream& write(esm_OutStream& outA) const;
  // Releases the graph; text: loads a graph when a graph's class header
  // follows (else nothing is consumed); binary: a bool, then the graph.
  virtual esm_InStream& read(esm_InStream& inA);
};

class egp_GraphFRPtr : public ebs_TmplFileRefPtr<egp_Graph> {
 public:
  egp_GraphFRPtr() {}
  egp_GraphFRPtr(const egp_GraphFRPtr& ptrA) : ebs_TmplFileRefPtr<egp_Graph>(ptrA) {}
  explicit egp_GraphFRPtr(const egp_GraphPtr& ptrA) { objectE = ptrA.ptr(); }
  // A new graph of the class (egp_GraphPtr::create).
  explicit egp_GraphFRPtr(const ebs_ClassId& classIdA) { create(classIdA); }
  explicit egp_GraphFRPtr(const ebs_ObjectFRPtr& ptrA) { *this = ptrA; }
  explicit egp_GraphFRPtr(const ebs_ObjectPtr& ptrA) { *this = ptrA; }
  // The name (when not null), then the graph.
  egp_GraphFRPtr(egp_Graph& graphA, const char* fileA);
  egp_GraphFRPtr(egp_Graph* graphA, const char* fileA);
  explicit egp_GraphFRPtr(const ebs_String& fileA) { file(fileA); }
  explicit egp_GraphFRPtr(const char* fileA) { file(fileA); }
  ~egp_GraphFRPtr() override {}

  egp_GraphFRPtr& operator=(const egp_GraphFRPtr& ptrA) {
    ebs_TmplFileRefPtr<egp_Graph>::operator=(ptrA);
    return *this;
  }
  // Shares the file pointer's graph when it holds one (another class raises
  // ert_Error), else becomes null without loading; then takes its name.
  egp_GraphFRPtr& operator=(const ebs_ObjectFRPtr& objectFRPtrA);
  // Shares the pointer's graph (null gives null); the name stays.
  egp_GraphFRPtr& operator=(const ebs_ObjectPtr& objectPtrA);
  // A generic file pointer of the same name sharing the graph.
  operator ebs_ObjectFRPtr() const;

  // A new graph of the class replaces the held one; the name stays.
  const egp_GraphFRPtr& create(const ebs_ClassId& classIdA) const;
  using ebs_TmplFileRefPtr<egp_Graph>::load;
  // The graph whose record follows becomes the held one.
  esm_InStream& load(esm_InStream& inA) const override;
};

#endif  // VISION_ZENDRIK_LEGACY_EGP_GRAPH_PTR_H_
