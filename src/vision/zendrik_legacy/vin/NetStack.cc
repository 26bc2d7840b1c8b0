/*
 * Both layer stacks share the helpers in the anonymous namespace, which are templated on the layer
 * type where the two differ. Each fwdMap runs layer 0 from the caller's window at fOffA into an
 * intermediate map, then each middle layer from origin to origin, then the last layer into the
 * caller's map at rOffA. The float stack keeps its intermediates locally, while the int8 stack
 * alternates two maps pushed on the caller's object stack. Reading checks a local layer list
 * before touching layerArrE, so a refused record leaves the stack as it was.
 */
#include "vision/zendrik_legacy/vin/NetStack.h"

#include <cfloat>

#include "vision/zendrik_legacy/ebs/BlockRecord.h"
#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/vin/ClassRows.h"
#include "vision/zendrik_legacy/vin/MapOps.h"
#include "vision/zendrik_legacy/vin/Records.h"

namespace {

// Layer iA of a checked layer array.
template <class Net>
const Net& layerAt(const ebs_ObjectArr& layersA, int32 indexA) {
  // The cast is unchecked: it is right only for a non-empty entry that is a Net, which checkLayers
  // verifies for every list that read accepts.
  return static_cast<const Net&>(*layersA[indexA].ptr());
}

// The first layer's field area or the last layer's result area.
template <class Net>
const vin_ImageSize& outerArea(const ebs_ObjectArr& layersA, bool fieldA, const char* functionA) {
  if (layersA.size() == 0) throw ert_Error("%s:\nnetwork is empty", functionA);
  // With three layers, fieldA true gives layer 0's fArea and false gives layer 2's rArea; middle
  // layers' areas never show outside.
  return fieldA ? layerAt<Net>(layersA, 0).fArea() : layerAt<Net>(layersA, layersA.size() - 1).rArea();
}

// Refuses an empty entry, an object that is not a network of rowA's kind,
// and a layer whose field area does not fit into the result area before it.
template <class Net>
void checkLayers(const ebs_ObjectArr& layersA, const ebs_ClassId& rowA, const char* functionA) {
  for (int32 i = 0; i < layersA.size(); ++i) {
    const ebs_Object* object = layersA[i].ptr();
    if (object == nullptr) throw ert_Error("%s:\nlayer %i is empty", functionA, i);
    // Both tests are needed: the class row decides the kind, and the dynamic_cast makes the later
    // static_cast in layerAt valid for this object.
    if (!object->pid().is(rowA) || dynamic_cast<const Net*>(object) == nullptr) {
      throw ert_Error("%s:\nlayer %i of class '%s' is not a %s", functionA, i,
                      object->pid().name(), rowA.name());
    }
    if (i == 0) continue;
    const vin_ImageSize& before = layerAt<Net>(layersA, i - 1).rArea();
    const vin_ImageSize& field = layerAt<Net>(layersA, i).fArea();
    // Width and height are compared separately: a result area of 10 x 8 before a field area of 10
    // x 9 is refused since 9 > 8, while a 6 x 6 field passes and fwdMap reads it at the origin of
    // the 10 x 8 map.
    if (field.wE > before.wE || field.hE > before.hE) {
      throw ert_Error(
          "%s:\nfield area (%i,%i) of layer %i does not fit into result area (%i,%i) of layer %i",
          functionA, field.wE, field.hE, i, before.wE, before.hE, i - 1);
    }
  }
}

// Shared by both stacks because their records differ only in the class header; readStack reads the
// same steps in the same order.
void writeStack(esm_OutStream& outA, const ebs_Object& stackA, const ebs_ObjectArr& layersA) {
  stackA.ebs_Object::write(outA);
  ebs_version(outA, stackA.pid(), vin_RECORD_VERSION, true);
  ebs_beginBlock(outA);
  ebs_writeField(outA, "layer arr = ", layersA);
  ebs_endBlock(outA);
}

// Reads the record into layersA, which is changed only when the layers pass
// the checks. With referencesA the text block may list the layers as bare
// references instead of "layer arr =".
template <class Net>
void readStack(esm_InStream& inA, ebs_Object& stackA, ebs_ObjectArr& layersA,
               const ebs_ClassId& rowA, bool referencesA, const char* functionA) {
  stackA.ebs_Object::read(inA);
  ebs_version(inA, stackA.pid(), vin_RECORD_VERSION, true);
  // Reading into this local array means a stream or check error leaves layersA unchanged.
  ebs_ObjectArr layers;
  if (!inA.ascii()) {
    layers.read(inA);
  } else if (!referencesA) {
    ebs_readBlock(inA, [&] { ebs_readBlockField(inA, "layer arr", layers); });
  } else {
    inA.check("{");
    // When the block does not start with the layer arr key, everything up to the closing brace is
    // read as layer references, and those objects become the layers.
    if (ebs_readBlockField(inA, "layer arr", layers)) {
      inA.check("}");
    } else {
      ebs_ObjectList references;
      vin_readReferencesToBrace(inA, references);
      layers.copy(references, ebs_SHARE);
    }
  }
  // The whole list is checked before it is stored, so a list that fails at any layer is dropped
  // entirely.
  checkLayers<Net>(layers, rowA, functionA);
  layersA.copy(layers, ebs_SHARE);
}

}  // namespace

// ---------------------------------------------------------------------------
// vin_NetStack

vin_NetStack::vin_NetStack(const vin_NetStack& stackA) : ert_RefCounter(), vin_Net(stackA) {
  *this = stackA;
}

vin_NetStack::vin_NetStack(const ebs_Object& objectA) { *this = objectA; }

ebs_Object& vin_NetStack::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, vin_netStackRow(),
                      "ebs_Object& vin_NetStack::operator=( const ebs_Object& objectA ) ");
}

const ebs_ClassId& vin_NetStack::pid() const { return vin_netStackRow(); }

esm_OutStream& vin_NetStack::write(esm_OutStream& outA) const {
  writeStack(outA, *this, layerArrE);
  return outA;
}

esm_InStream& vin_NetStack::read(esm_InStream& inA) {
  // True lets a text record list the layers as references; each layer must be of the vin_Net row.
  readStack<vin_Net>(inA, *this, layerArrE, vin_netRow(), true,
                     "esm_InStream& vin_NetStack::read( esm_InStream& inA )");
  return inA;
}

void vin_NetStack::free() { layerArrE.free(); }

vin_Net& vin_NetStack::operator=(const vin_Net& netA) {
  operator=(static_cast<const ebs_Object&>(netA));
  return *this;
}

const vin_ImageSize& vin_NetStack::fArea() const {
  return outerArea<vin_Net>(layerArrE, true, "const vin_ImageSize& vin_NetStack::fArea() const");
}

const vin_ImageSize& vin_NetStack::rArea() const {
  return outerArea<vin_Net>(layerArrE, false, "const vin_ImageSize& vin_NetStack::rArea() const");
}

void vin_NetStack::fwdMap(const vin_Offset& fOffA, const vin_Offset& rOffA, const vin_Image& fImgA,
                          vin_Image& rImgA) const {
  const int32 n = layers();
  if (n == 0) return;
  // The input bounds every map the layers ask for.
  vin_checkWindow(fImgA, fOffA, layer(0).fArea(),
                  "void vin_NetStack::fwdMap( const vin_Offset& fOffA, const vin_Offset& rOffA, "
                  "const vin_Image& fImgA, vin_Image& rImgA ) const");
  // A single layer needs no intermediate map and writes straight into the caller's window at
  // rOffA.
  if (n == 1) {
    layer(0).fwdMap(fOffA, rOffA, fImgA, rImgA);
    return;
  }
  const vin_Offset origin(0, 0);
  vin_Image before;
  // With three layers, layer 0 reads fImgA at fOffA into this cleared map. The loop then runs
  // layer 1 from before into a fresh cleared map of its result area, and layer 2 reads that map at
  // the origin and writes rImgA at rOffA.
  vin_Image result(layer(0).rArea(), 0.0f);
  layer(0).fwdMap(fOffA, origin, fImgA, result);
  for (int32 i = 1; i < n - 1; ++i) {
    // The copy is needed because result is re-initialised on the next line before layer i reads
    // its input.
    before = result;
    result.init(layer(i).rArea().wE, layer(i).rArea().hE, 0.0f);
    layer(i).fwdMap(origin, origin, before, result);
  }
  // The last layer reads at the origin, where checkLayers has made sure its field area fits.
  layer(n - 1).fwdMap(origin, rOffA, result, rImgA);
}

float vin_NetStack::minWeight() const {
  if (layers() == 0) return 0.0f;
  // Starting at FLT_MAX lets the first layer's minimum win; a NaN minimum never passes the
  // comparison, so only hasNan reports it.
  float result = FLT_MAX;
  for (int32 i = 0; i < layers(); ++i) {
    const float weight = layer(i).minWeight();
    if (weight < result) result = weight;
  }
  return result;
}

float vin_NetStack::maxWeight() const {
  if (layers() == 0) return 0.0f;
  // -FLT_MAX, not FLT_MIN, which is the smallest positive float and would hide maxima that are all
  // negative.
  float result = -FLT_MAX;
  for (int32 i = 0; i < layers(); ++i) {
    const float weight = layer(i).maxWeight();
    if (weight > result) result = weight;
  }
  return result;
}

bool vin_NetStack::hasNan() const {
  for (int32 i = 0; i < layers(); ++i) {
    if (layer(i).hasNan()) return true;
  }
  return false;
}

ebs_ObjectRef vin_NetStack::convertToInt8() const {
  // The reference creates a fresh int8 stack, and the twins are appended to it in layer order.
  ebs_ObjectRef result(vin_int8NetStackRow());
  vin_Int8NetStack& stack = dynamic_cast<vin_Int8NetStack&>(result.object(vin_int8NetStackRow()));
  for (int32 i = 0; i < layers(); ++i) {
    // A layer without an int8 form raises here, and the partly filled stack is dropped along with
    // result.
    ebs_ObjectRef twin = layer(i).convertToInt8();
    stack.addLayer(dynamic_cast<const vin_Int8Net&>(twin.object(vin_int8NetRow())));
  }
  return result;
}

vin_NetStack& vin_NetStack::operator=(const vin_NetStack& stackA) {
  if (this != &stackA) layerArrE = stackA.layerArrE;
  return *this;
}

const vin_Net& vin_NetStack::layer(int32 indexA) const {
  return layerAt<vin_Net>(layerArrE, indexA);
}

void vin_NetStack::addLayer(const vin_Net& layerA) { layerArrE.add() = layerA; }

// ---------------------------------------------------------------------------
// vin_Int8NetStack

vin_Int8NetStack::vin_Int8NetStack(const vin_Int8NetStack& stackA)
    : ert_RefCounter(), vin_Int8Net(stackA) {
  *this = stackA;
}

vin_Int8NetStack::vin_Int8NetStack(const ebs_Object& objectA) { *this = objectA; }

ebs_Object& vin_Int8NetStack::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, vin_int8NetStackRow(),
                      "ebs_Object& vin_Int8NetStack::operator=( const ebs_Object& objectA ) ");
}

const ebs_ClassId& vin_Int8NetStack::pid() const { return vin_int8NetStackRow(); }

esm_OutStream& vin_Int8NetStack::write(esm_OutStream& outA) const {
  writeStack(outA, *this, layerArrE);
  return outA;
}

esm_InStream& vin_Int8NetStack::read(esm_InStream& inA) {
  // False: the int8 text record is read only in the layer arr block form.
  readStack<vin_Int8Net>(inA, *this, layerArrE, vin_int8NetRow(), false,
                         "esm_InStream& vin_Int8NetStack::read( esm_InStream& inA )");
  return inA;
}

void vin_Int8NetStack::free() { layerArrE.free(); }

vin_Int8Net& vin_Int8NetStack::operator=(const vin_Int8Net& netA) {
  operator=(static_cast<const ebs_Object&>(netA));
  return *this;
}

const vin_ImageSize& vin_Int8NetStack::fArea() const {
  return outerArea<vin_Int8Net>(layerArrE, true,
                                "const vin_ImageSize& vin_Int8NetStack::fArea() const");
}

const vin_ImageSize& vin_Int8NetStack::rArea() const {
  return outerArea<vin_Int8Net>(layerArrE, false,
                                "const vin_ImageSize& vin_Int8NetStack::rArea() const");
}

void vin_Int8NetStack::fwdMap(const vin_Offset& fOffA, const vin_Offset& rOffA,
                              const vin_Int8Image& fImgA, vin_Int8Image& rImgA,
                              ebs_ObjectStack& stackA) const {
  const int32 n = layers();
  if (n == 0) return;
  vin_checkWindow(fImgA, fOffA, layer(0).fArea(),
                  "void vin_Int8NetStack::fwdMap( const vin_Offset& fOffA, const vin_Offset& "
                  "rOffA, const vin_Int8Image& fImgA, vin_Int8Image& rImgA, ebs_ObjectStack& "
                  "stackA ) const");
  if (n == 1) {
    layer(0).fwdMap(fOffA, rOffA, fImgA, rImgA, stackA);
    return;
  }
  const vin_Offset origin(0, 0);
  // Both scratch maps are pushed before any layer runs. Each layer gets stackA and pops what it
  // pushes, so pop(2) at the end removes exactly a and b.
  vin_Int8Image& a = dynamic_cast<vin_Int8Image&>(stackA.push(vin_int8ImageRow()));
  vin_Int8Image& b = dynamic_cast<vin_Int8Image&>(stackA.push(vin_int8ImageRow()));
  // Scratch maps are only sized, not cleared, because each layer writes the window of its whole
  // result area.
  b.size(layer(0).rArea());
  layer(0).fwdMap(fOffA, origin, fImgA, b, stackA);
  for (int32 i = 1; i < n - 1; ++i) {
    // Odd layers read b and write a, and even layers read a and write b. With n = 4, layer 0
    // writes b, layer 1 writes a, layer 2 writes b, and the last call reads b because n % 2 == 0.
    vin_Int8Image& in = i % 2 == 1 ? b : a;
    vin_Int8Image& out = i % 2 == 1 ? a : b;
    out.size(layer(i).rArea());
    layer(i).fwdMap(origin, origin, in, out, stackA);
  }
  layer(n - 1).fwdMap(origin, rOffA, n % 2 == 1 ? a : b, rImgA, stackA);
  stackA.pop(2);
}

vin_Int8NetStack& vin_Int8NetStack::operator=(const vin_Int8NetStack& stackA) {
  if (this != &stackA) layerArrE = stackA.layerArrE;
  return *this;
}

const vin_Int8Net& vin_Int8NetStack::layer(int32 indexA) const {
  return layerAt<vin_Int8Net>(layerArrE, indexA);
}

void vin_Int8NetStack::addLayer(const vin_Int8Net& layerA) { layerArrE.add() = layerA; }
