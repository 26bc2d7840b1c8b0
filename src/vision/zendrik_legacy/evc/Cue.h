// The cue vocabulary of the legacy library: the interfaces through which
// face features are compared.
//
// - evc_Cue: the feature description of an image region or a whole face (a
//   jet, a quantised vector, a packed template, a graph of jets). It can be
//   compared with another cue, exported into a word template (Template.h)
//   and imported back.
// - evc_Relator: measures how similar two cues, or two exported templates,
//   are; its defaults forward to the cues' own operations and to the
//   template functions.
// - evc_CueCollection: an indexed set of cues that is itself a cue.
// - evc_Trafo: turns an image into a cue image.
// - evc_ArrRelator, evc_CueCollectionRelator, evc_DispSimRelator: small
//   relators on whole collections and on displacement estimation.
//
// Gabor jets, recognition templates, clusterers and searchers of other
// modules derive from these classes, so the order of the virtual operations
// and their default bodies are part of the interface: many defaults raise an
// ert_Error (or ert_NotImplementedError) naming the function and the class.
//
// The converting assignment operator=(const ebs_Object&) of every cue and
// relator accepts its own class and the classes derived from it and raises
// "cannot convert class" otherwise; operator=(const evc_Cue&) and
// operator=(const evc_Relator&) of a concrete class forward to it.
#ifndef VISION_ZENDRIK_LEGACY_EVC_CUE_H_
#define VISION_ZENDRIK_LEGACY_EVC_CUE_H_

#include "vision/zendrik_legacy/ebs/FloatArr.h"
#include "vision/zendrik_legacy/ebs/Object.h"
#include "vision/zendrik_legacy/ebs/ObjectCollection.h"
#include "vision/zendrik_legacy/ebs/String.h"
#include "vision/zendrik_legacy/ets/Float2DVec.h"
#include "vision/zendrik_legacy/ets/Float2DVecArr.h"
#include "vision/zendrik_legacy/ets/FloatVec.h"

class eim_Image;
class evc_Clusterer;
class evc_ClusterRelator;
class evc_CueImage;
class evc_CueImagePtr;
class evc_IdCue;
class evc_Relator;

class evc_Cue : public ebs_Object {
 public:
  evc_Cue() {}
  evc_Cue(const evc_Cue& cueA) : ert_RefCounter(), ebs_Object(cueA) {}
  ~evc_Cue() override {}

  // Accepts evc_Cue and its derived classes (copies nothing here).
  ebs_Object& operator=(const ebs_Object& objectA) override;
  const ebs_ClassId& pid() const override;

  // Copies nothing.
  virtual evc_Cue& operator=(const evc_Cue& cueA);
  // The format of the cue's values (0xFFFFFFFF: none).
  virtual uint32 formatId() const;
  // A quality score (-1 when the cue keeps none); setting one is not
  // available here.
  virtual float score() const;
  virtual void score(float scoreA);
  // The number of words exportArr writes (0 here).
  virtual int32 exportArrSize() const;
  // The cue as a word template (Template.h); returns the words written or
  // read. Not implemented here.
  virtual int32 exportArr(uint32* arrA, int32 arrSizeA) const;
  virtual int32 importArr(const uint32* arrA, int32 arrSizeA);
  // The similarity with another cue; not implemented here.
  virtual float sim(const evc_Cue& cueA) const;
  // The relator's similarity of this cue and cueA.
  virtual float sim(const evc_Cue& cueA, const evc_Relator& relatorA) const;
  // The similarity and, into vecA, the displacement against cueA; not
  // implemented here.
  virtual float disp(const evc_Cue& cueA, ets_Float2DVec& vecA) const;
  // A relation vector with cueA; not implemented here.
  virtual void vec(const evc_Cue& cueA, ets_FloatVec& vecA) const;
  // A transform making cue images of this cue's kind (an evc_Trafo), or an
  // empty pointer.
  virtual ebs_ObjectPtr createTrafo(int32 precisionA) const;
};

// A counted pointer to a cue.
class evc_CuePtr : public ert_TmplPtr<evc_Cue> {
 public:
  evc_CuePtr() {}
  ~evc_CuePtr() override {}
  using ert_TmplPtr<evc_Cue>::operator=;
  // Holds a new object of the class, which must derive from evc_Cue.
  evc_CuePtr& create(const ebs_ClassId& classIdA);
};

class evc_Relator : public ebs_Object {
 public:
  evc_Relator() {}
  evc_Relator(const evc_Relator& relatorA) : ert_RefCounter(), ebs_Object(relatorA) {}
  ~evc_Relator() override {}

  // Accepts evc_Relator and its derived classes.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  const ebs_ClassId& pid() const override;

  // Copies nothing.
  virtual evc_Relator& operator=(const evc_Relator& relatorA);
  // Whether the relator takes a cue of the class as first (second) cue: any
  // cue here.
  virtual bool cue1(const ebs_ClassId& classIdA) const;
  virtual bool cue2(const ebs_ClassId& classIdA) const;
  // The clusterer and cluster relator that come with the relator (none
  // here).
  virtual const evc_Clusterer* clustererPtr() const;
  virtual const evc_ClusterRelator* clusterRelatorPtr() const;
  // The format of the cues it compares (0xFFFFFFFF: any).
  virtual uint32 cueFormatId() const;
  // Whether sim may run on several threads at once (no here).
  virtual bool simIsThreadSafe() const;
  // The first cue's sim (disp, vec) with the second.
  virtual float sim(const evc_Cue& cue1A, const evc_Cue& cue2A) const;
  virtual float disp(const evc_Cue& cue1A, const evc_Cue& cue2A, ets_Float2DVec& vecA) const;
  // The similarity of two templates given with their sizes in words:
  // evc_sim here.
  virtual float sim(const uint32* arr1A, int32 arr1SizeA, const uint32* arr2A,
                    int32 arr2SizeA) const;
  virtual void vec(const evc_Cue& cue1A, const evc_Cue& cue2A, ets_FloatVec& vecA) const;
  // The stamp of the image a cue (a template) was made from: 0 here.
  virtual uint32 imageStamp(const evc_Cue& cueA) const;
  virtual uint32 imageStamp(const uint32* arrA, int32 arrSizeA) const;
  // 0 when the template is sound, else a failure code (10: the checksum
  // fails here); the template is not changed here. The one-argument form
  // takes the size from the template's own size word.
  virtual int32 repair(void* templatePtrA, int32 sizeA) const;
  virtual int32 repair(void* templatePtrA) const;
  // The integrity test with an optional report (Template.h).
  virtual bool isConsistent(const void* templatePtrA, ebs_String* reportPtrA) const;
  // Whether the relator needs a parent object before use (no here), and
  // the parent (ignored here).
  virtual bool needsParent() const;
  virtual void setParent(const ebs_Object* parentA);
};

class evc_CueCollection : public evc_Cue {
 public:
  evc_CueCollection() {}
  evc_CueCollection(const evc_CueCollection& collectionA)
      : ert_RefCounter(), evc_Cue(collectionA) {}
  ~evc_CueCollection() override {}

  ebs_Object& operator=(const ebs_Object& objectA) override = 0;
  const ebs_ClassId& pid() const override;
  using evc_Cue::operator=;

  // The mean similarity of element-wise pairs: with another collection the
  // first min(sizes) elements of both, with any other cue every element
  // against it; 0 without pairs.
  float sim(const evc_Cue& cueA) const override;
  using evc_Cue::sim;
  // The mean similarity and the mean displacement of the same pairs;
  // (0, 0) and 0 without pairs.
  float disp(const evc_Cue& cueA, ets_Float2DVec& vecA) const override;
  // Element 0's transform; an empty pointer for an empty collection.
  ebs_ObjectPtr createTrafo(int32 precisionA) const override;

  // Copies nothing.
  virtual evc_CueCollection& operator=(const evc_CueCollection& collectionA);
  virtual int32 size() const = 0;
  // Cue i (i below size()).
  virtual const evc_Cue& cue(int32 indexA) const = 0;
  // Element i's disp with collectionA's element i, for every own element:
  // the displacements into vecArrA, the similarities into simArrA;
  // collectionA must hold at least size() cues (else ert_RangeError).
  virtual ets_Float2DVecArr& dispArr(const evc_CueCollection& collectionA,
                                     ets_Float2DVecArr& vecArrA, ebs_FloatArr& simArrA) const;
};

// A counted pointer to a cue collection.
class evc_CueCollectionPtr : public ert_TmplPtr<evc_CueCollection> {
 public:
  evc_CueCollectionPtr() {}
  ~evc_CueCollectionPtr() override {}
  using ert_TmplPtr<evc_CueCollection>::operator=;
  // Shares the pointer's object, which must be a cue collection (a null
  // pointer empties this one).
  evc_CueCollectionPtr& operator=(const ebs_ObjectPtr& ptrA);
  evc_CueCollectionPtr& create(const ebs_ClassId& classIdA);
};

class evc_Trafo : public ebs_Object {
 public:
  evc_Trafo() {}
  evc_Trafo(const evc_Trafo& trafoA) : ert_RefCounter(), ebs_Object(trafoA) {}
  ~evc_Trafo() override {}

  // Accepts evc_Trafo and its derived classes.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  const ebs_ClassId& pid() const override;

  // Copies nothing.
  virtual evc_Trafo& operator=(const evc_Trafo& trafoA);
  virtual bool operator==(const evc_Trafo& trafoA) const = 0;
  using ebs_Object::operator==;
  // The class of the cue images it makes.
  virtual const ebs_ClassId& cueImagePid() const = 0;
  virtual void transform(const eim_Image& imageA, evc_CueImage& cueImageA) const = 0;
  // A new cue image of class cueImagePid(), transformed from imageA.
  evc_CueImagePtr cueImagePtr(const eim_Image& imageA) const;
};

// A counted pointer to a transform.
class evc_TrafoPtr : public ert_TmplPtr<evc_Trafo> {
 public:
  evc_TrafoPtr() {}
  ~evc_TrafoPtr() override {}
  using ert_TmplPtr<evc_Trafo>::operator=;
  evc_TrafoPtr& operator=(const ebs_ObjectPtr& ptrA);
  evc_TrafoPtr& create(const ebs_ClassId& classIdA);
};

// Compares one cue with every element of a collection.
class evc_ArrRelator : public ebs_Object {
 public:
  evc_ArrRelator() {}
  evc_ArrRelator(const evc_ArrRelator& relatorA) : ert_RefCounter(), ebs_Object(relatorA) {}
  explicit evc_ArrRelator(const ebs_Object& objectA) { *this = objectA; }
  ~evc_ArrRelator() override {}

  ebs_Object& operator=(const ebs_Object& objectA) override;
  // True for any evc_ArrRelator (or derived class).
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  // The class header and the version 1.00 (number only); no fields.
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  // Copies nothing.
  virtual evc_ArrRelator& operator=(const evc_ArrRelator& relatorA);
  // simArrA[i] = cueA's sim with element i of the collection (each element
  // must be a cue).
  virtual void sim(const evc_Cue& cueA, const ebs_ObjectCollection& collectionA,
                   ebs_FloatArr& simArrA) const;
};

class evc_CueCollectionRelator : public evc_Relator {
 public:
  evc_CueCollectionRelator() {}
  evc_CueCollectionRelator(const evc_CueCollectionRelator& relatorA)
      : ert_RefCounter(), evc_Relator(relatorA) {}
  explicit evc_CueCollectionRelator(const ebs_Object& objectA) { *this = objectA; }
  ~evc_CueCollectionRelator() override {}

  ebs_Object& operator=(const ebs_Object& objectA) override;
  evc_Relator& operator=(const evc_Relator& relatorA) override;
  const ebs_ClassId& pid() const override;

  // Copies nothing.
  virtual evc_CueCollectionRelator& operator=(const evc_CueCollectionRelator& relatorA);
  // simArrA[i] = cueA's sim with the collection's cue i; returns simArrA.
  virtual ebs_FloatArr& simArr(const evc_Cue& cueA, const evc_CueCollection& collectionA,
                               ebs_FloatArr& simArrA) const;
  // The same; the second collection is not used.
  virtual ebs_FloatArr& simArr(const evc_Cue& cueA, const evc_CueCollection& collectionA,
                               const evc_CueCollection& collection2A,
                               ebs_FloatArr& simArrA) const;
  // Not available here.
  virtual ebs_FloatArr& simArrIgnoreId(const evc_IdCue& cueA, const evc_CueCollection& collectionA,
                                       ebs_FloatArr& simArrA) const;
  // simArr of the cue and the first collection.
  virtual ebs_FloatArr& simArrIgnoreId(const evc_IdCue& cueA, const evc_CueCollection& collectionA,
                                       const evc_CueCollection& collection2A,
                                       ebs_FloatArr& simArrA) const;
};

// A relator whose similarity is the one its displacement estimate returns.
class evc_DispSimRelator : public evc_Relator {
 public:
  evc_DispSimRelator() {}
  evc_DispSimRelator(const evc_DispSimRelator& relatorA)
      : ert_RefCounter(), evc_Relator(relatorA) {}
  explicit evc_DispSimRelator(const ebs_Object& objectA) { *this = objectA; }
  ~evc_DispSimRelator() override {}

  ebs_Object& operator=(const ebs_Object& objectA) override;
  evc_Relator& operator=(const evc_Relator& relatorA) override;
  const ebs_ClassId& pid() const override;

  // The similarity of this relator's own disp of the two cues.
  float sim(const evc_Cue& cue1A, const evc_Cue& cue2A) const override;
  using evc_Relator::sim;
  // The first cue's disp with the second.
  float disp(const evc_Cue& cue1A, const evc_Cue& cue2A, ets_Float2DVec& vecA) const override;

  // Copies nothing.
  virtual evc_DispSimRelator& operator=(const evc_DispSimRelator& relatorA);
};

#endif  // VISION_ZENDRIK_LEGACY_EVC_CUE_H_
