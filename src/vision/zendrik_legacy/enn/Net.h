// The network interface of the NeuralNet module.
//
// - enn_Net (class id 0xD003): the abstract network through which every
//   caller evaluates and trains a network without knowing its class. inObjA
//   is one input vector (an ebs_FloatArr) for recall, activity and learn, and
//   a sample set for batchLearn (one input vector per sample); references are
//   the wanted outputs, weights one weight per sample, and the learn
//   parameter a record of LearnParam.h. Operations a class does not provide
//   raise an ert_Error that names the object's class. The record is the class
//   header and the version "1.01"; every network writes it before its own.
// - enn_Node (0xD001): one neuron seen as a network with one output.
// - enn_Layer (0xD002): a layer of nodes between two vectors.
// - Typed counted pointers (enn_NetPtr, enn_NodePtr, enn_LayerPtr) that take
//   only their class or a derived one and load whatever network class a
//   stream holds.
// - enn_getElement and enn_ccError: the sample access and the weighted
//   classification error that trainers share.
// - enn_ActivatorType: the activator kinds that older records name.
//
// Equality of networks, nodes and layers is by class only: two networks of
// one class compare equal whatever their weights.
#ifndef VISION_ZENDRIK_LEGACY_ENN_NET_H_
#define VISION_ZENDRIK_LEGACY_ENN_NET_H_

#include "vision/zendrik_legacy/ebs/FloatArr.h"
#include "vision/zendrik_legacy/ebs/FloatArrArr.h"
#include "vision/zendrik_legacy/ebs/Object.h"
#include "vision/zendrik_legacy/ebs/ObjectCollection.h"
#include "vision/zendrik_legacy/ebs/String.h"
#include "vision/zendrik_legacy/enn/ClassRegistry.h"
#include "vision/zendrik_legacy/esm/InStream.h"

class egr_Graphics;
class enn_LearnParam;

class enn_Net : public ebs_Object {
 public:
  enn_Net() {}
  enn_Net(const enn_Net& netA) : ert_RefCounter(), ebs_Object(netA) {}
  ~enn_Net() override {}

  // Copies nothing.
  enn_Net& operator=(const enn_Net&) { return *this; }
  // Accepts enn_Net and its derived classes; changes nothing.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  // The same class id.
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  // The class header and the version number alone (1.01). Reading takes
  // versions up to 1.01; a record of 1.00 carries a tag string, which is
  // dropped.
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  // 1, 2: the lengths of the input and the output vector.
  virtual int32 inNodes() const = 0;
  virtual int32 outNodes() const = 0;
  // 3, 4: draws the network at (x, y) (in the area of the given size); not
  // available here.
  virtual void paint(const egr_Graphics& graphicsA, int32 xA, int32 yA) const;
  virtual void paint(const egr_Graphics& graphicsA, int32 xA, int32 yA, int32 widthA,
                     int32 heightA) const;
  // 5: the outputs for one input vector, owned by the network and valid
  // until its next call; not available here.
  virtual const ebs_FloatArr& recall(const ebs_Object& inObjA) const;
  // 6: output 0 of recall (ert_Error when recall gives no output).
  virtual float activity(const ebs_Object& inObjA) const;
  // 7, 8: one training step towards the references; returns the outputs
  // (the output) before the step. Not available here.
  virtual const ebs_FloatArr& learn(const ebs_Object& inObjA, const ebs_FloatArr& refArrA,
                                    const enn_LearnParam& learnParamA);
  virtual float learn(const ebs_Object& inObjA, float refActivityA,
                      const enn_LearnParam& learnParamA);
  // 9, 10: the weighted forms (11, 12) with the weight 1/n for each of the n
  // samples; return the training error.
  virtual float batchLearn(const ebs_Object& inObjA, const ebs_FloatArrArr& refArrArrA,
                           const ebs_Object& learnParamA);
  virtual float batchLearn(const ebs_Object& inObjA, const ebs_FloatArr& refActivityArrA,
                           const ebs_Object& learnParamA);
  // 11, 12: training over a weighted sample set; not available here.
  virtual float batchLearn(const ebs_Object& inObjA, const ebs_FloatArrArr& refArrArrA,
                           const ebs_FloatArr& weightArrA, const ebs_Object& learnParamA);
  virtual float batchLearn(const ebs_Object& inObjA, const ebs_FloatArr& refActivityArrA,
                           const ebs_FloatArr& weightArrA, const ebs_Object& learnParamA);
};

class enn_Node : public enn_Net {
 public:
  enn_Node() {}
  enn_Node(const enn_Node& nodeA) : ert_RefCounter(), enn_Net(nodeA) {}
  ~enn_Node() override {}

  enn_Node& operator=(const enn_Node&) { return *this; }
  // Accepts enn_Node and its derived classes; changes nothing.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  const ebs_ClassId& pid() const override;
  // The class header only.
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  using ebs_Object::read;
  using ebs_Object::write;

  void paint(const egr_Graphics& graphicsA, int32 xA, int32 yA) const override;
  void paint(const egr_Graphics& graphicsA, int32 xA, int32 yA, int32 widthA,
             int32 heightA) const override;
  using enn_Net::activity;
  // 13: the node's output for the input vector.
  virtual float activity(const ebs_FloatArr& inArrA) const = 0;
};

class enn_Layer : public ebs_Object {
 public:
  enn_Layer() {}
  enn_Layer(const enn_Layer& layerA) : ert_RefCounter(), ebs_Object(layerA) {}
  ~enn_Layer() override {}

  enn_Layer& operator=(const enn_Layer&) { return *this; }
  // Accepts enn_Layer and its derived classes; changes nothing.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  // The same class id.
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;
  void free() override {}

  // 1, 2: the lengths of the input and the output vector.
  virtual int32 inNodes() const = 0;
  virtual int32 outNodes() const = 0;
  // 3, 4: not available here.
  virtual void paint(const egr_Graphics& graphicsA, int32 xA, int32 yA) const;
  virtual void paint(const egr_Graphics& graphicsA, int32 xA, int32 yA, int32 widthA,
                     int32 heightA) const;
  // 5: the outputs for the input vector, owned by the layer.
  virtual const ebs_FloatArr& recall(const ebs_FloatArr& inArrA) const = 0;
};

// A counted pointer to an object of class T (row rowA of the module's class
// table) or of a class derived from it; nameA is the pointer class's name,
// which its errors carry. Pointers of abstract classes (creatableA) create
// objects of a class given by id and load the class a stream names; the
// others load a new T.
template <class T, int32 RowA, const char* NameA, bool CreatableA>
class enn_TmplPtr : public ert_TmplPtr<T> {
 public:
  enn_TmplPtr() {}
  ~enn_TmplPtr() override {}
  using ert_TmplPtr<T>::operator=;

  // Shares the object, which must be a T; an empty pointer empties this one.
  enn_TmplPtr& operator=(const ebs_ObjectPtr& objectPtrA) {
    ebs_assignTypedPtr(*this, objectPtrA, enn_classIdArrG[RowA], NameA);
    return *this;
  }

  // A new object of the class, which must be T or derived from it.
  enn_TmplPtr& create(const ebs_ClassId& classIdA) {
    static_assert(CreatableA, "only pointers of abstract classes create by id");
    const ebs_ClassId& row = enn_classIdArrG[RowA];
    if (!classIdA.is(row)) {
      throw ert_Error(
          "%s::create( const ebs_ClassId& classIdA ): request to create a class '%s' that is "
          "not derived from %s",
          NameA, classIdA.name(), row.name());
    }
    ebs_ObjectPtr object;
    object.adopt(classIdA.create());
    return *this = object;
  }

  // The object whose record follows, which then reads itself.
  enn_TmplPtr& load(esm_InStream& inA) {
    if constexpr (CreatableA) {
      ebs_ClassId header;
      header.peek(inA);
      create(header);
    } else {
      this->adopt(new T());
    }
    this->ptr()->read(inA);
    return *this;
  }

  // The object in the file (text or binary detected).
  enn_TmplPtr& load(const char* pathA) {
    ert_TmplPtr<esm_InStream> in = esm_inStreamOpen(pathA, esm_IO_AUTO);
    return load(*in);
  }
};

inline constexpr char enn_netPtrName[] = "enn_NetPtr";
inline constexpr char enn_nodePtrName[] = "enn_NodePtr";
inline constexpr char enn_layerPtrName[] = "enn_LayerPtr";

class enn_NetPtr : public enn_TmplPtr<enn_Net, 3, enn_netPtrName, true> {
 public:
  using enn_TmplPtr::operator=;
};
class enn_NodePtr : public enn_TmplPtr<enn_Node, 1, enn_nodePtrName, true> {
 public:
  using enn_TmplPtr::operator=;
};
class enn_LayerPtr : public enn_TmplPtr<enn_Layer, 2, enn_layerPtrName, true> {
 public:
  using enn_TmplPtr::operator=;
};

// Element indexA of a sample set, chosen by the set's exact class:
// ebs_FloatArrArr (its ebs_FloatArr), ebs_ObjectList (its object; the list's
// cursor moves there), ebs_ObjectArr (the object of its reference) or
// ets_FloatVecArr (its ets_FloatVec). Another class, or an index outside the
// set, raises ert_Error.
const ebs_Object& enn_getElement(const ebs_Object& arrA, int32 indexA);

// The summed weights of the samples that the network puts on the other side
// of thresholdA than their references (both compared strictly above the
// threshold), added in float in index order; 0 for no references. The
// weights must cover every reference (else ert_Error).
float enn_ccError(const enn_Net& netA, const ebs_Object& inObjA, const ebs_FloatArr& refArrA,
                  const ebs_FloatArr& weightArrA, float thresholdA);

// The activator kinds named by records of older versions; current networks
// always use the piecewise logistic.
enum enn_ActivatorType : int32 {
  enn_S_ACTIVATOR = 1,
  enn_Z_ACTIVATOR = 2,
};

// "enn_S_ACTIVATOR" and "enn_Z_ACTIVATOR"; another value raises ert_Error.
ebs_String enn_string(enn_ActivatorType typeA);
// The kind of exactly that name (case-sensitive); another raises ert_Error.
enn_ActivatorType enn_activatorType(ebs_String stringA);
// The name as plain characters (text and binary alike); one word read back.
esm_OutStream& operator<<(esm_OutStream& outA, enn_ActivatorType typeA);
esm_InStream& operator>>(esm_InStream& inA, enn_ActivatorType& typeA);
// Reads and drops the activator kind of an older record: in text the key
// "activator type =" and a name, in binary 4 bytes.
void enn_skipActivatorType(esm_InStream& inA);

#endif  // VISION_ZENDRIK_LEGACY_ENN_NET_H_
