/*
 * Holds a detection result as numbered slots in an object set plus a status word, and moves it
 * through object streams. A new carrier sets CURRENT_IDS_BIT. write puts out the base carrier part
 * and then the slots without the temporary ones. read takes the status back from the base part
 * first, then picks the current slot layout or readOldFormat by that bit. The typed accessors look
 * a slot up, check its class against a registry row and throw an ert_Error naming the function and
 * the held class on a mismatch. Image metadata setters write both a standalone slot and the main
 * image info, and the getters prefer the standalone slot.
 */
#include "vision/zendrik_legacy/epi/CommonDCR.h"

#include <cstring>

#include "vision/zendrik_legacy/ebs/ByteArr.h"
#include "vision/zendrik_legacy/ebs/ClassRegistry.h"
#include "vision/zendrik_legacy/ebs/CollectionTemplates.h"
#include "vision/zendrik_legacy/ebs/NumberObj.h"
#include "vision/zendrik_legacy/ebs/StringArr.h"
#include "vision/zendrik_legacy/ege/ClassRegistry.h"
#include "vision/zendrik_legacy/ege/Cluster2D.h"
#include "vision/zendrik_legacy/egp/ClassRegistry.h"
#include "vision/zendrik_legacy/eim/ClassRegistry.h"
#include "vision/zendrik_legacy/epi/ClassRegistry.h"
#include "vision/zendrik_legacy/epi/ClassRows.h"
#include "vision/zendrik_legacy/ets/ClassRegistry.h"
#include "vision/zendrik_legacy/evc/ClassRegistry.h"
#include "vision/zendrik_legacy/evc/IdCue.h"
#include "vision/zendrik_legacy/evc/PreCue.h"

namespace {

// Rows are taken by position in their libraries' tables. Position 0x002 of the epi table is
// epi_CommonDCR, id 0xB002.
const ebs_ClassId& carrierRow() { return epi_classIdArrG[0x002]; }
const ebs_ClassId& byteArrRow() { return ebs_classIdArrG[0x03]; }
const ebs_ClassId& floatObjRow() { return ebs_classIdArrG[0x19]; }
const ebs_ClassId& doubleObjRow() { return ebs_classIdArrG[0x1F]; }
const ebs_ClassId& imageInfoRow() { return eim_classIdArrG[0x00D]; }
const ebs_ClassId& floatRectRow() { return ets_classIdArrG[0x013]; }
const ebs_ClassId& idCueRow() { return evc_classIdArrG[0x009]; }
const ebs_ClassId& graphRow() { return egp_classIdArrG[0x004]; }
const ebs_ClassId& rawGraphRow() { return egp_classIdArrG[0x00C]; }
const ebs_ClassId& cluster2DRow() { return ege_classIdArrG[0x002]; }

// Removed by detectionReset, in this order.
constexpr uint32 kDetectionSlots[] = {
    epi_MAIN_SPATIAL_GRAPH, epi_TOOLKIT_GRAPH, epi_POSE_INFO,
    epi_CLASS_INFO,         epi_PRE_CUE,       epi_MAIN_VISUAL_CUE,
    epi_CLASS_TYPE,         epi_CLASS_VALUE,   epi_AGE,
    epi_LIGHT_INFO,         epi_LM_ID,         epi_ATTRIBUTES,
    epi_SURFACE_GRAPH,
};

// Gives a class name for error texts, with 'NULL' standing in for an empty slot.
const char* className(const ebs_ObjectRef& refA) {
  return refA.empty() ? "NULL" : refA.ptr()->pid().name();
}

}  // namespace

// Only freshly built carriers get the current-ids bit here; the copy constructor takes its status,
// bit included, from the source.
epi_CommonDCR::epi_CommonDCR() { rawInit(); }

epi_CommonDCR::epi_CommonDCR(const epi_CommonDCR& carrierA)
    : ert_RefCounter(), ebs_DataCarrier(), slotSetE(carrierA.slotSetE) {
  statusE = carrierA.statusE;
}

// Goes through the checked ebs_Object assignment. Anything other than a carrier is refused, and a
// carrier is copied slot by slot without its temporary slots.
epi_CommonDCR::epi_CommonDCR(const ebs_Object& objectA) {
  rawInit();
  *this = objectA;
}

void epi_CommonDCR::rawInit() { statusE.set(CURRENT_IDS_BIT, true); }

// Unlike copy(), this assigns the slot set member and the status as they are, with no filtering of
// temporary slots.
epi_CommonDCR& epi_CommonDCR::operator=(const epi_CommonDCR& carrierA) {
  slotSetE = carrierA.slotSetE;
  statusE = carrierA.statusE;
  return *this;
}

// A data carrier of another class is refused; a carrier is handed to the typed assignment above.
ebs_DataCarrier& epi_CommonDCR::operator=(const ebs_DataCarrier& carrierA) {
  const epi_CommonDCR* carrier = ebs_objectAs<epi_CommonDCR>(carrierA, carrierRow());
  if (carrier == nullptr) {
    ebs_refuseConversion(
        "ebs_DataCarrier& epi_CommonDCR::operator=( const ebs_DataCarrier& dataCarrierA )",
        carrierA.pid(), carrierRow());
  }
  return *this = *carrier;
}

// The class is checked here, and copy() repeats the lookup to do the work.
ebs_Object& epi_CommonDCR::operator=(const ebs_Object& objectA) {
  if (ebs_objectAs<epi_CommonDCR>(objectA, carrierRow()) == nullptr) {
    ebs_refuseConversion("ebs_Object& epi_CommonDCR::operator=( const ebs_Object& objectA ) ",
                         objectA.pid(), carrierRow());
  }
  return copy(objectA);
}

const ebs_ClassId& epi_CommonDCR::pid() const { return carrierRow(); }

// The base class writes its part first, and that part holds the status word that read needs before
// the slots. The slots are streamed from a second set with the temporary ids removed.
esm_OutStream& epi_CommonDCR::write(esm_OutStream& outA) const {
  ebs_DataCarrier::write(outA);
  ebs_ObjectSet persistent;
  persistent.reference(*slotSetE);
  epi_removeTempObjects(persistent);
  persistent.write(outA);
  return outA;
}

// The status must be read before the slots because its CURRENT_IDS_BIT chooses between the two
// slot layouts. A blob in the old form arrives with that bit clear.
esm_InStream& epi_CommonDCR::read(esm_InStream& inA) {
  ebs_DataCarrier::read(inA);
  if ((statusE.bits() & CURRENT_IDS_BIT) == 0) {
    readOldFormat(inA);
  } else {
    slotSetE->read(inA);
  }
  return inA;
}

// Makes a deep copy. Each non-temporary slot gets an object of the source object's class, created
// or reused by set, and that object copies the source's content. An empty source slot becomes an
// empty slot.
ebs_Object& epi_CommonDCR::copy(const ebs_Object& objectA) {
  const epi_CommonDCR* source = ebs_objectAs<epi_CommonDCR>(objectA, carrierRow());
  if (source == nullptr) {
    throw ert_Error(
        "ebs_Object& epi_CommonDCR::copy( const ebs_Object& objectA ): cannot copy "
        "object '%s'",
        objectA.pid().name());
  }
  if (source == this) return *this;
  statusE = source->statusE;
  // When both carriers hold the same slot set object, this one lets go of it first, so the set
  // calls below do not write into the set being walked.
  if (slotSetE.ptr() == source->slotSetE.ptr()) slotSetE.free();
  const ebs_ObjectSet& slots = *source->slotSetE;
  for (int32 i = 0; i < slots.size(); ++i) {
    uint32 id = static_cast<uint32>(slots.ids()[i]);
    // Temporary slots are never copied.
    if (epi_temporary(id)) continue;
    const ebs_ObjectRef& from = slots.indexedObjectRef(i);
    if (from.empty()) {
      set(id).free();
    } else {
      set(id, from.ptr()->pid()).copy(*from.ptr());
    }
  }
  return *this;
}

// Drops every slot and clears the ready flag.
void epi_CommonDCR::free() {
  slotSetE.free();
  ready(false);
}

// This is the common path of both set overloads. epi_UNUSED is refused, and any other id gets its
// slot.
ebs_ObjectRef& epi_CommonDCR::slotRef(uint32 dcrIdA, const char* functionA) {
  if (dcrIdA == epi_UNUSED) throw ert_Error("%s: attempt to set drc id epi_UNUSED", functionA);
  return slotSetE->set(static_cast<int32>(dcrIdA));
}

ebs_ObjectRef& epi_CommonDCR::set(uint32 dcrIdA) {
  return slotRef(dcrIdA, "ebs_ObjectRef& epi_CommonDCR::set( uint32 dcrIdA )");
}

// An object already in the slot is kept when its class id equals the requested one, so repeated
// sets of one class reuse one object. An empty slot, or one holding any other class, gets a newly
// created object.
ebs_Object& epi_CommonDCR::set(uint32 dcrIdA, const ebs_ClassId& classIdA) {
  ebs_ObjectRef& slot =
      slotRef(dcrIdA, "ebs_Object& epi_CommonDCR::set( uint32 dcrIDA, ebs_ClassId pidA )");
  if (slot.empty() || slot.ptr()->pid().id() != classIdA.id()) {
    ebs_ObjectPtr created;
    created.create(classIdA);
    slot.objectPtr(created);
  }
  return *slot.ptr();
}

// The slot object takes the value through its own assignment.
ebs_Object& epi_CommonDCR::set(uint32 dcrIdA, const ebs_Object& objectA) {
  return set(dcrIdA, objectA.pid()) = objectA;
}

// Unlike set, this goes through the set's insert and puts the given pointer into the slot, so no
// object is created or copied here.
ebs_ObjectRef& epi_CommonDCR::insert(uint32 dcrIdA, const ebs_ObjectPtr& ptrA) {
  ebs_ObjectRef& slot = slotSetE->insert(static_cast<int32>(dcrIdA));
  slot.objectPtr(ptrA);
  return slot;
}

// A missing or empty slot is reported by ebs_heldObject with the id and this function's name.
const ebs_Object& epi_CommonDCR::object(uint32 dcrIdA) const {
  return ebs_heldObject(slotSetE->objectRef(static_cast<int32>(dcrIdA)), static_cast<int32>(dcrIdA),
                        "const ebs_Object& epi_CommonDCR::object( uint32 dcrIdA ) const");
}

ebs_Object& epi_CommonDCR::object(uint32 dcrIdA) {
  return ebs_heldObject(slotSetE->objectRef(static_cast<int32>(dcrIdA)), static_cast<int32>(dcrIdA),
                        "ebs_Object& epi_CommonDCR::object( uint32 dcrIdA )");
}

// The call to object() is there only for its check, so a missing slot fails the same way before
// the pointer is taken.
ebs_ObjectPtr epi_CommonDCR::held(uint32 dcrIdA) const {
  object(dcrIdA);
  return slotSetE->objectRef(static_cast<int32>(dcrIdA)).objectPtr();
}

// Returns null for an empty slot, or when ebs_objectAs does not accept the held object for the
// row.
template <class T>
const T* epi_CommonDCR::slotAs(uint32 dcrIdA, const ebs_ClassId& classIdA) const {
  const ebs_ObjectRef& slot = slotSetE->objectRef(static_cast<int32>(dcrIdA));
  return slot.empty() ? nullptr : ebs_objectAs<T>(*slot.ptr(), classIdA);
}

// Throws with the held class name, or NULL for an empty slot.
template <class T>
const T& epi_CommonDCR::checkedObject(uint32 dcrIdA, const ebs_ClassId& classIdA,
                                      const char* functionA) const {
  const T* object = slotAs<T>(dcrIdA, classIdA);
  if (object == nullptr) {
    throw ert_Error("%s: inproper object pid '%s' does not match", functionA,
                    className(slotSetE->objectRef(static_cast<int32>(dcrIdA))));
  }
  return *object;
}

const eim_Image& epi_CommonDCR::image(uint32 dcrIdA) const {
  return checkedObject<eim_Image>(dcrIdA, imageRow(),
                                  "const eim_Image& epi_CommonDCR::image( uint32 dcrIDA ) const");
}

// The non-const overloads share the const check and cast the constness off its result.
eim_Image& epi_CommonDCR::image(uint32 dcrIdA) {
  return const_cast<eim_Image&>(checkedObject<eim_Image>(
      dcrIdA, imageRow(), "eim_Image& epi_CommonDCR::image( uint32 dcrIDA )"));
}

const eim_ImageInfo& epi_CommonDCR::imageInfo(uint32 dcrIdA) const {
  return checkedObject<eim_ImageInfo>(
      dcrIdA, imageInfoRow(),
      "const eim_ImageInfo& epi_CommonDCR::imageInfo( uint32 dcrIDA ) const");
}

eim_ImageInfo& epi_CommonDCR::imageInfo(uint32 dcrIdA) {
  return const_cast<eim_ImageInfo&>(checkedObject<eim_ImageInfo>(
      dcrIdA, imageInfoRow(), "eim_ImageInfo& epi_CommonDCR::imageInfo( uint32 dcrIDA )"));
}

const egp_Graph& epi_CommonDCR::graph(uint32 dcrIdA) const {
  return checkedObject<egp_Graph>(dcrIdA, graphRow(),
                                  "const egp_Graph& epi_CommonDCR::graph( uint32 dcrIDA ) const");
}

egp_Graph& epi_CommonDCR::graph(uint32 dcrIdA) {
  return const_cast<egp_Graph&>(checkedObject<egp_Graph>(
      dcrIdA, graphRow(), "egp_Graph& epi_CommonDCR::graph( uint32 dcrIDA )"));
}

const egp_SpatialGraph& epi_CommonDCR::spatialGraph(uint32 dcrIdA) const {
  return checkedObject<egp_SpatialGraph>(
      dcrIdA, spatialGraphRow(),
      "const egp_SpatialGraph& epi_CommonDCR::spatialGraph( uint32 dcrIDA ) const");
}

egp_SpatialGraph& epi_CommonDCR::spatialGraph(uint32 dcrIdA) {
  return const_cast<egp_SpatialGraph&>(checkedObject<egp_SpatialGraph>(
      dcrIdA, spatialGraphRow(), "egp_SpatialGraph& epi_CommonDCR::spatialGraph( uint32 dcrIDA )"));
}

const evc_PreCue& epi_CommonDCR::preCue(uint32 dcrIdA) const {
  const evc_PreCue* cue = slotAs<evc_PreCue>(dcrIdA, preCueRow());
  if (cue == nullptr) {
    throw ert_Error(
        "const evc_PreCue& epi_CommonDCR::preCue( uint32 dcrIdA ) constobject pid '%s' does not "
        "match evc_PreCue",
        className(slotSetE->objectRef(static_cast<int32>(dcrIdA))));
  }
  return *cue;
}

// Returns zero when there is no main spatial graph slot. The slot is checked against the plain
// graph row, not the spatial one.
int32 epi_CommonDCR::numberOfNodes() const {
  if (!contains(epi_MAIN_SPATIAL_GRAPH)) return 0;
  return checkedObject<egp_Graph>(epi_MAIN_SPATIAL_GRAPH, graphRow(),
                                  "int32 epi_CommonDCR::numberOfNodes() const")
      .numberOfNodes();
}

// The range message gives the last valid index, so with 4 nodes an index of 4 reports [0,3]. The
// position lookup checks the spatial graph row, which is stricter than numberOfNodes' check, and
// drops the third coordinate.
ets_Float2DVec epi_CommonDCR::nodePosition(int32 indexA) const {
  static const char kFunction[] =
      "ets_Float2DVec epi_CommonDCR::nodePosition( int32 indexA ) const";
  int32 nodes = numberOfNodes();
  if (nodes == 0) throw ert_Error("%s: no nodes available", kFunction);
  if (indexA < 0 || indexA >= nodes) {
    throw ert_RangeError("%s: indexA = %i is out of range [0,%i]", kFunction, indexA, nodes - 1);
  }
  const ets_Float3DVec& position =
      checkedObject<egp_SpatialGraph>(epi_MAIN_SPATIAL_GRAPH, spatialGraphRow(), kFunction)
          .position(indexA);
  return ets_Float2DVec(position.xE, position.yE);
}

// Creates the main image info slot when it is missing and reuses it when it already holds an image
// info.
eim_ImageInfo& epi_CommonDCR::infoForWriting() {
  return dynamic_cast<eim_ImageInfo&>(set(epi_MAIN_IMAGE_INFO, imageInfoRow()));
}

// The standalone epi_IMAGE_ID slot wins over the id in the main image info.
int32 epi_CommonDCR::imageID() const {
  static const char kFunction[] = "int32 epi_CommonDCR::imageID() const";
  if (contains(epi_IMAGE_ID))
    return checkedObject<ebs_IntObj>(epi_IMAGE_ID, intObjRow(), kFunction).value();
  if (contains(epi_MAIN_IMAGE_INFO)) return imageInfo(epi_MAIN_IMAGE_INFO).idE;
  throw ert_Error("%s: no image id information found", kFunction);
}

// Keeps up to three copies in step: the image info, the epi_IMAGE_ID slot and, when the main
// visual cue is an evc_IdCue, the cue's id. A cue of any other class is left as it is.
void epi_CommonDCR::imageID(int32 idA) {
  infoForWriting().idE = idA;
  dynamic_cast<ebs_IntObj&>(set(epi_IMAGE_ID, intObjRow())).value(idA);
  if (!contains(epi_MAIN_VISUAL_CUE)) return;
  ebs_Object* cue = slotSetE->objectRef(epi_MAIN_VISUAL_CUE).ptr();
  if (cue == nullptr) return;
  if (evc_IdCue* idCue = const_cast<evc_IdCue*>(ebs_objectAs<evc_IdCue>(*cue, idCueRow()))) {
    idCue->id(idA);
  }
}

// Only the image info holds the number; no standalone slot is consulted.
int32 epi_CommonDCR::imageNr() const {
  if (contains(epi_MAIN_IMAGE_INFO)) return imageInfo(epi_MAIN_IMAGE_INFO).imageNumberE;
  throw ert_Error("int32 epi_CommonDCR::imageNr() const: no image info available");
}

void epi_CommonDCR::imageNr(int32 numberA) { infoForWriting().imageNumberE = numberA; }

// The epi_IMAGE_TAG slot wins over the tag in the main image info.
const ebs_String& epi_CommonDCR::imageTag() const {
  static const char kFunction[] = "const ebs_String& epi_CommonDCR::imageTag() const";
  if (contains(epi_IMAGE_TAG)) {
    return checkedObject<ebs_StringObj>(epi_IMAGE_TAG, stringObjRow(), kFunction).value();
  }
  if (contains(epi_MAIN_IMAGE_INFO)) return imageInfo(epi_MAIN_IMAGE_INFO).imageTagE;
  throw ert_Error("%s: no image tag information availabe", kFunction);
}

void epi_CommonDCR::imageTag(const ebs_String& tagA) {
  infoForWriting().imageTagE = tagA;
  dynamic_cast<ebs_StringObj&>(set(epi_IMAGE_TAG, stringObjRow())).value(tagA);
}

// The epi_CONFIDENCE slot wins; the info's value is converted to float.
float epi_CommonDCR::confidence() const {
  static const char kFunction[] = "float epi_CommonDCR::confidence() const";
  if (contains(epi_CONFIDENCE)) {
    return checkedObject<ebs_FloatObj>(epi_CONFIDENCE, floatObjRow(), kFunction).value();
  }
  if (contains(epi_MAIN_IMAGE_INFO)) {
    return static_cast<float>(imageInfo(epi_MAIN_IMAGE_INFO).confidenceE);
  }
  throw ert_Error("%s: no image info or confidence object available", kFunction);
}

void epi_CommonDCR::confidence(float confidenceA) {
  infoForWriting().confidenceE = confidenceA;
  dynamic_cast<ebs_FloatObj&>(set(epi_CONFIDENCE, floatObjRow())).value(confidenceA);
}

// The standalone slot gives seconds as stored; the info holds an ebs_Time that is read back as
// seconds.
double epi_CommonDCR::acquisitionTime() const {
  static const char kFunction[] = "double epi_CommonDCR::acquisitionTime() const";
  if (contains(epi_ACQUISITION_TIME)) {
    return checkedObject<ebs_DoubleObj>(epi_ACQUISITION_TIME, doubleObjRow(), kFunction).value();
  }
  if (contains(epi_MAIN_IMAGE_INFO)) {
    return imageInfo(epi_MAIN_IMAGE_INFO).acquisitionTimeE.seconds();
  }
  throw ert_Error("%s: no image info or acquisition time object available", kFunction);
}

void epi_CommonDCR::acquisitionTime(double timeA) {
  dynamic_cast<ebs_DoubleObj&>(set(epi_ACQUISITION_TIME, doubleObjRow())).value(timeA);
  infoForWriting().acquisitionTimeE = ebs_Time(timeA);
}

// Only the toolkit bounding box slot is consulted, with no fall-back to the image info's box.
const ets_FloatRect& epi_CommonDCR::boundingBox() const {
  static const char kFunction[] = "const ets_FloatRect& epi_CommonDCR::boundingBox() const";
  if (!contains(epi_TOOLKIT_BOUNDING_BOX))
    throw ert_Error("%s: no bounding box available", kFunction);
  return checkedObject<ets_FloatRect>(epi_TOOLKIT_BOUNDING_BOX, floatRectRow(), kFunction);
}

// -1 stands for a carrier without a track id slot.
int32 epi_CommonDCR::trackID() const {
  if (!contains(epi_TRACK_ID)) return -1;
  return checkedObject<ebs_IntObj>(epi_TRACK_ID, intObjRow(),
                                   "int32 epi_CommonDCR::trackID() const")
      .value();
}

// epi_CLASS_INFO holds a nested object set keyed by class type, with one float object per entry.
// An absent slot or an absent class type gives -1, while a slot or entry of the wrong class
// throws.
float epi_CommonDCR::classConfidence(epi_ObjectClassType classTypeA) const {
  static const char kFunction[] =
      "float epi_CommonDCR::classConfidence( epi_ObjectClassId classTypeA )";
  if (!contains(epi_CLASS_INFO)) return -1.0f;
  const ebs_ObjectRef& slot = slotSetE->objectRef(epi_CLASS_INFO);
  const ebs_ObjectSet* classes =
      slot.empty() ? nullptr : ebs_objectAs<ebs_ObjectSet>(*slot.ptr(), objectSetRow());
  if (classes == nullptr) {
    throw ert_Error(
        "%s:\nThe associated object to epi_CLASS_INFO is '%s' but must be ebs_ObjectSet", kFunction,
        className(slot));
  }
  if (!classes->contains(classTypeA)) return -1.0f;
  const ebs_ObjectRef& entry = classes->objectRef(classTypeA);
  const ebs_FloatObj* value =
      entry.empty() ? nullptr : ebs_objectAs<ebs_FloatObj>(*entry.ptr(), floatObjRow());
  if (value == nullptr) {
    throw ert_Error("%s:\nInvalid object '%s' attached to requested class type", kFunction,
                    className(entry));
  }
  return value->value();
}

// The byte array's size is an int32, which sets the upper bound. A zero size leaves an empty array
// and skips memcpy, so dataA is not read. The carrier is marked ready afterwards.
void epi_CommonDCR::putUserData(const void* dataA, uint32 sizeA) {
  if (sizeA > 0x7FFFFFFFu) {
    throw ert_RangeError(
        "void epi_CommonDCR::putUserData( const void* dataPtrA, uint32 sizeA ): sizeA = %u is "
        "out of range [0,%i]",
        sizeA, 0x7FFFFFFF);
  }
  ebs_ByteArr& bytes = dynamic_cast<ebs_ByteArr&>(set(epi_USER_DATA, byteArrRow()));
  bytes.size(static_cast<int32>(sizeA), false);
  if (sizeA > 0) memcpy(bytes.arrPtr(), dataA, sizeA);
  ready(true);
}

// Copies the smaller of the stored size and sizeA and returns that count: 10 stored bytes into a
// 4-byte buffer copies and returns 4. Without a user-data slot it returns 0 and leaves dataA
// untouched.
uint32 epi_CommonDCR::getUserData(void* dataA, uint32 sizeA) const {
  if (!contains(epi_USER_DATA)) return 0;
  const ebs_ByteArr& bytes = checkedObject<ebs_ByteArr>(
      epi_USER_DATA, byteArrRow(),
      "uint32 epi_CommonDCR::getUserData( void* dataPtrA, uint32 sizeA ) const");
  uint32 stored = static_cast<uint32>(bytes.size());
  uint32 count = stored < sizeA ? stored : sizeA;
  if (count > 0) memcpy(dataA, bytes.arrPtr(), count);
  return count;
}

// Clears the detection results from any set it is given, taking the ids in kDetectionSlots order.
void epi_CommonDCR::detectionReset(ebs_ObjectSet& setA) {
  for (uint32 id : kDetectionSlots) setA.remove(static_cast<int32>(id));
}

namespace {

// The first overlay slot present: the plain graph, the spatial graph or the
// point cluster; 0 for none.
uint32 overlaySlot(const epi_CommonDCR& carrierA) {
  // Order of priority: a plain graph hides the others, then the spatial graph, then the cluster.
  for (uint32 id : {epi_MAIN_PLAIN_GRAPH, epi_MAIN_SPATIAL_GRAPH, epi_MAIN_POI_CLUSTER}) {
    if (carrierA.contains(id)) return id;
  }
  return 0;
}

// A spatial-graph copy of a graph slot (a raw graph gives its topology).
egp_SpatialGraph spatialCopy(const egp_Graph& graphA) {
  // A graph that is neither spatial nor raw leaves the copy as a default spatial graph.
  egp_SpatialGraph copy;
  if (const egp_SpatialGraph* spatial = ebs_objectAs<egp_SpatialGraph>(graphA, spatialGraphRow())) {
    copy = *spatial;
  } else if (const egp_RawGraph* raw = ebs_objectAs<egp_RawGraph>(graphA, rawGraphRow())) {
    copy = *raw;
  }
  return copy;
}

// The error text names paint, the only caller here.
const ege_Cluster2D& clusterIn(const epi_CommonDCR& carrierA) {
  const ege_Cluster2D* cluster =
      ebs_objectAs<ege_Cluster2D>(carrierA.object(epi_MAIN_POI_CLUSTER), cluster2DRow());
  if (cluster == nullptr) {
    throw ert_Error(
        "void epi_CommonDCR::paint( const egr_Graphics& graphicsA, ... ) const: inproper object "
        "pid '%s' does not match",
        carrierA.object(epi_MAIN_POI_CLUSTER).pid().name());
  }
  return *cluster;
}

}  // namespace

// The overlay is drawn at the same offset as the image. The image info's box is drawn only when no
// overlay slot exists and the box is not zero.
void epi_CommonDCR::paint(const egr_Graphics& graphicsA, int32 xA, int32 yA) const {
  if (contains(epi_MAIN_BYTE_IMAGE)) image(epi_MAIN_BYTE_IMAGE).paint(graphicsA, xA, yA);
  uint32 overlay = overlaySlot(*this);
  if (overlay == epi_MAIN_POI_CLUSTER) {
    clusterIn(*this).paint(graphicsA, xA, yA);
  } else if (overlay != 0) {
    graph(overlay).paint(graphicsA, xA, yA);
  } else if (contains(epi_MAIN_IMAGE_INFO)) {
    const ets_FloatRect& box = imageInfo(epi_MAIN_IMAGE_INFO).boundingBoxE;
    if (!ets_zero(box)) drawRectangle(graphicsA, ets_IntRect(box) + ets_Int2DVec(xA, yA));
  }
}

// Nothing is drawn without the main byte image. The overlay is rescaled from the image's own
// frame, from 0,0 to its width and height, to the painted size. A zero frame ends the call after
// the image, so nothing is scaled from an empty frame.
void epi_CommonDCR::paint(const egr_Graphics& graphicsA, int32 xA, int32 yA, int32 widthA,
                          int32 heightA) const {
  if (!contains(epi_MAIN_BYTE_IMAGE)) return;
  const eim_Image& main = image(epi_MAIN_BYTE_IMAGE);
  main.paint(graphicsA, xA, yA, widthA, heightA);
  ets_IntRect frame(0, 0, main.width(), main.height());
  if (ets_zero(frame)) return;
  uint32 overlay = overlaySlot(*this);
  if (overlay == epi_MAIN_POI_CLUSTER) {
    ege_Cluster2D scaled;
    scaled.rescale(clusterIn(*this), ets_FloatRect(frame), static_cast<float>(widthA),
                   static_cast<float>(heightA));
    scaled.paint(graphicsA, xA, yA);
  } else if (overlay != 0) {
    egp_SpatialGraph scaled;
    // The overlay is turned into a spatial copy first, since rescale here takes a spatial graph.
    scaled.rescale(spatialCopy(graph(overlay)), frame, widthA, heightA);
    scaled.paint(graphicsA, xA, yA);
  } else if (contains(epi_MAIN_IMAGE_INFO)) {
    const ets_FloatRect& box = imageInfo(epi_MAIN_IMAGE_INFO).boundingBoxE;
    if (ets_zero(box)) return;
    ets_FloatRect scaled;
    scaled.rescale(box, frame, widthA, heightA);
    drawRectangle(graphicsA, ets_IntRect(scaled) + ets_Int2DVec(xA, yA));
  }
}

// Draws three rings grown by 0, 1 and 2 pixels around the rectangle, in red, white and red. A
// rectangle from (10,10) to (20,20) gets its outer ring from (8,8) to (22,22). The graphics is
// flushed once after all rings.
void epi_CommonDCR::drawRectangle(const egr_Graphics& graphicsA, const ets_IntRect& rectA) const {
  const int32 colours[3][3] = {{255, 0, 0}, {255, 255, 255}, {255, 0, 0}};
  for (int32 ring = 0; ring < 3; ++ring) {
    int32 x0 = rectA.vecMinE.xE - ring;
    int32 y0 = rectA.vecMinE.yE - ring;
    int32 x1 = rectA.vecMaxE.xE + ring;
    int32 y1 = rectA.vecMaxE.yE + ring;
    graphicsA.color(colours[ring][0], colours[ring][1], colours[ring][2]);
    graphicsA.drawLine(x0, y0, x1, y0);
    graphicsA.drawLine(x1, y0, x1, y1);
    graphicsA.drawLine(x1, y1, x0, y1);
    graphicsA.drawLine(x0, y1, x0, y0);
  }
  graphicsA.flush();
}

// Ids are collected first and removed afterwards, since removing while walking the indices would
// shift them and skip entries.
void epi_removeTempObjects(ebs_ObjectSet& setA) {
  ebs_IntArr temporary;
  for (int32 i = 0; i < setA.size(); ++i) {
    if (epi_temporary(static_cast<uint32>(setA.ids()[i]))) temporary.add(setA.ids()[i]);
  }
  for (int32 i = 0; i < temporary.size(); ++i) setA.remove(temporary[i]);
}

// Writes one line per slot, the id, a space and the class name (NULL for an empty slot), then
// syncs the stream.
void epi_status(const epi_CommonDCR& carrierA, esm_OutStream& outA) {
  const ebs_ObjectSet& slots = carrierA.slotSet();
  for (int32 i = 0; i < slots.size(); ++i) {
    outA.write(slots.ids()[i]);
    outA.write(' ');
    outA.write(className(slots.indexedObjectRef(i)));
    outA.write('\n');
  }
  outA.sync();
}
