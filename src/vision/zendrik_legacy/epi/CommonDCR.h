// The data carrier of the legacy processing pipeline.
//
// `epi_CommonDCR` (class 0xB002, base ebs_DataCarrier) is the one object that
// flows from module to module: a status word and a set of slots, each an
// object reference kept under a slot id (DCRID.h) in an ebs_ObjectSet.
//
// Status bits: 0x80000000 ready (the last module approved the carrier);
// 0x1000000 set by every constructor, written with the word, telling the
// current stream form from the old one.
//
// Sharing: copy construction and assignment from another carrier share its
// slot set (a module that writes a slot changes what every sharing carrier
// sees) and copy the status word; free() gives the carrier a new empty set;
// copy() and the assignment and construction from an ebs_Object copy the
// persistent slots deeply, keeping the target's other slots.
//
// Slot access: the set functions create or reuse the object in a slot (the
// id epi_UNUSED is refused); insert shares an object; the typed accessors
// check the slot's class with ebs_ClassId::is. Every accessor refuses a slot
// that holds no object or an object of another class than it reads, with
// ert_Error; an absent slot raises the set's "is not contained" error.
//
// Stream form: the class header, the status word (text "status = 0X..."),
// then the persistent slots as an ebs_ObjectSet record; temporary slots are
// never written. A status word without bit 0x1000000 announces slots under
// the old ids (OldDCRID.h), which reading renumbers.
//
// Memory blob: the carrier as one self-checking block that can cross a
// process or storage boundary: int32 total size, uint32 identifier
// 0xCDC0CDC1, uint32 sum of the payload bytes (as unsigned bytes, modulo
// 2^32), then the payload, the carrier's binary record (stream type 4). An
// empty carrier gives 38 bytes.
//
// A carrier is used by one thread at a time, together with every carrier
// that shares its slot set.
#ifndef VISION_ZENDRIK_LEGACY_EPI_COMMON_DCR_H_
#define VISION_ZENDRIK_LEGACY_EPI_COMMON_DCR_H_

#include "vision/zendrik_legacy/ebs/Job.h"
#include "vision/zendrik_legacy/ebs/ObjectSet.h"
#include "vision/zendrik_legacy/ebs/String.h"
#include "vision/zendrik_legacy/egp/SpatialGraph.h"
#include "vision/zendrik_legacy/egr/Graphics.h"
#include "vision/zendrik_legacy/eim/Image.h"
#include "vision/zendrik_legacy/eim/ImageInfo.h"
#include "vision/zendrik_legacy/eim/ImagePtr.h"
#include "vision/zendrik_legacy/epi/DCRID.h"
#include "vision/zendrik_legacy/epi/Enums.h"
#include "vision/zendrik_legacy/ets/Rect.h"

class evc_PreCue;

// The key of a class confidence in epi_CLASS_INFO.
typedef int32 epi_ObjectClassType;

class epi_CommonDCR : public ebs_DataCarrier {
 public:
  static constexpr uint32 READY_BIT = 0x80000000u;
  static constexpr uint32 CURRENT_IDS_BIT = 0x1000000u;

  // Status 0x1000000 and a new empty slot set.
  epi_CommonDCR();
  // Shares the other's slot set and copies its status word.
  epi_CommonDCR(const epi_CommonDCR& carrierA);
  // A deep copy of a carrier (operator=(const ebs_Object&)).
  explicit epi_CommonDCR(const ebs_Object& objectA);
  ~epi_CommonDCR() override {}

  // Shares the other's slot set and copies its status word.
  epi_CommonDCR& operator=(const epi_CommonDCR& carrierA);
  // As above for an epi_CommonDCR (or derived); else ert_Error.
  ebs_DataCarrier& operator=(const ebs_DataCarrier& carrierA) override;
  // copy() for an epi_CommonDCR (or derived); else ert_Error.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  // Reads the status word, then the slots into the shared set (the old form
  // through readOldFormat).
  esm_InStream& read(esm_InStream& inA) override;
  // The slots of a carrier written with old ids: the set reads itself and is
  // renumbered (epi_convertIdArr), bit 0x1000000 is set, an image record
  // gives epi_IMAGE_ID and epi_IMAGE_TAG their slots, and a main spatial
  // graph gives its copy to epi_TOOLKIT_GRAPH and its box over all nodes to
  // epi_TOOLKIT_BOUNDING_BOX.
  void readOldFormat(esm_InStream& inA);

  // The size of the blob writeToMem writes.
  int32 writeToMemSize() const;
  // Writes the blob into the caller's buffer and returns its size; a buffer
  // too small raises ert_Error before anything is written.
  int32 writeToMem(void* memPtrA, int32 memSizeInBytesA) const;
  // Restores the carrier from a blob and returns its size field. Size (at
  // least 12 and at most the buffer), identifier and checksum are checked
  // before the carrier changes; the payload is read from its own bytes only,
  // and may hold only plain data (images, graphs, clusters, records, arrays,
  // cues; no modules, no detectors, nothing that names a file). Bytes after
  // the blob are ignored. A damaged payload leaves the carrier partly read.
  int32 readFromMem(const void* memPtrA, int32 memSizeInBytesA);
  // The source's status word and copies of its persistent slots (slots of
  // this carrier that the source lacks stay); a carrier sharing the source's
  // set gets a new one first. Copying a carrier onto itself changes nothing.
  ebs_Object& copy(const ebs_Object& objectA) override;
  // A new empty slot set; the ready bit is cleared.
  void free() override;

  // Sets bit 0x1000000; nothing else.
  void rawInit();
  bool ready() const { return (statusE.bits() & READY_BIT) != 0; }
  void ready(bool readyA) { statusE.set(READY_BIT, readyA); }
  // The status word as stored (status() reports bit 0x40000000 altered).
  uint32 statusWord() const { return statusE.bits(); }

  // The slot set (shared with the carriers that share it).
  ebs_ObjectSet& slotSet() const { return *slotSetE; }
  bool contains(uint32 dcrIdA) const { return slotSetE->contains(static_cast<int32>(dcrIdA)); }
  // Removes the slot; an absent one is ignored.
  void remove(uint32 dcrIdA) { slotSetE->remove(static_cast<int32>(dcrIdA)); }

  // The slot's reference, inserted empty when absent.
  ebs_ObjectRef& set(uint32 dcrIdA);
  // An object of exactly this class in the slot: the held one when its class
  // id is classIdA's, else a new one replacing it (inside the shared set).
  ebs_Object& set(uint32 dcrIdA, const ebs_ClassId& classIdA);
  // set(id, objectA.pid()), then objectA assigned into it.
  ebs_Object& set(uint32 dcrIdA, const ebs_Object& objectA);
  // A new slot sharing ptrA's object; an existing slot raises the set's
  // "already in use" error.
  ebs_ObjectRef& insert(uint32 dcrIdA, const ebs_ObjectPtr& ptrA);
  // The slot's object, of any class.
  const ebs_Object& object(uint32 dcrIdA) const;
  ebs_Object& object(uint32 dcrIdA);
  // The slot's object held by a counted pointer (the slot must hold one, as
  // for object()), so that it outlives a later replacement of the slot.
  ebs_ObjectPtr held(uint32 dcrIdA) const;

  // The slot's object as an image or an acquisition record (or derived).
  const eim_Image& image(uint32 dcrIdA) const;
  eim_Image& image(uint32 dcrIdA);
  const eim_ImageInfo& imageInfo(uint32 dcrIdA) const;
  eim_ImageInfo& imageInfo(uint32 dcrIdA);
  // The slot's object as a graph or a spatial graph (or derived).
  const egp_Graph& graph(uint32 dcrIdA) const;
  egp_Graph& graph(uint32 dcrIdA);
  const egp_SpatialGraph& spatialGraph(uint32 dcrIdA) const;
  egp_SpatialGraph& spatialGraph(uint32 dcrIdA);

  // The slot's object as a pre-cue (or derived).
  const evc_PreCue& preCue(uint32 dcrIdA) const;

  // The nodes of the graph in epi_MAIN_SPATIAL_GRAPH (0 without the slot).
  int32 numberOfNodes() const;
  // x and y of the node at indexA (ert_RangeError outside the nodes).
  ets_Float2DVec nodePosition(int32 indexA) const;

  // Scalars of the detection: a slot of their own wins over the record in
  // epi_MAIN_IMAGE_INFO; without either the getters raise ert_Error. The
  // setters write both places (creating the record when it is missing).
  int32 imageID() const;
  void imageID(int32 idA);
  // The record's image number only.
  int32 imageNr() const;
  void imageNr(int32 numberA);
  const ebs_String& imageTag() const;
  void imageTag(const ebs_String& tagA);
  float confidence() const;
  void confidence(float confidenceA);
  double acquisitionTime() const;
  void acquisitionTime(double timeA);
  // The face box in epi_TOOLKIT_BOUNDING_BOX; ert_Error without it.
  const ets_FloatRect& boundingBox() const;
  // epi_TRACK_ID's value (an ebs_IntObj), -1 without the slot.
  int32 trackID() const;
  // The ebs_FloatObj under the key in the ebs_ObjectSet of epi_CLASS_INFO;
  // -1 without the slot or the key.
  float classConfidence(epi_ObjectClassType classTypeA) const;

  // Caller's bytes in epi_USER_DATA (an ebs_ByteArr); putUserData sets the
  // ready bit. getUserData copies at most sizeA bytes and returns how many
  // (0 without the slot).
  void putUserData(const void* dataA, uint32 sizeA);
  uint32 getUserData(void* dataA, uint32 sizeA) const;

  // Removes the per-detection slots from a slot set (absent ones skipped).
  static void detectionReset(ebs_ObjectSet& setA);

  // Copies camera planes into epi_MAIN_BYTE_IMAGE (reused when it holds a
  // byte image; rows contiguous) and, for the YUV formats, the chrominance
  // at full size into epi_MAIN_UV_IMAGE (4:2:0 samples cover 2 x 2 pixels;
  // NV21 samples are converted to the native range). epi_GRAY_BYTE removes
  // epi_MAIN_UV_IMAGE and ignores the chrominance arguments. A stride is the
  // byte distance from one sample (pixel stride, at least 1) or row (row
  // stride, at least the bytes a row spans) to the next. Sizes and
  // luminance strides are checked before anything changes; the format and
  // the chrominance planes after the luminance image was replaced. Neither
  // the ready bit nor another slot changes.
  void putImage(int32 widthA, int32 heightA, const uint8* yBufferPtrA, int32 yPixelStrideA,
                int32 yRowStrideA, const uint8* uBufferPtrA, int32 uPixelStrideA, int32 uRowStrideA,
                const uint8* vBufferPtrA, int32 vPixelStrideA, int32 vRowStrideA,
                epi_ImageFormatType typeA);
  // Without epi_PRE_CUE false. Otherwise the carrier gets a new slot set
  // holding the pre-cue's byte image, its graph (as the main spatial graph
  // and the toolkit graph) and its chrominance when it has one, and is
  // ready; another object in the slot raises ert_Error.
  bool convertPreCueIntoDetection();
  // Stores the pre-cue's byte image, chrominance and graph in their main
  // slots, removing the slots of the parts it does not have.
  void setMainImageGraph(const evc_PreCue& preCueA);

  // Draws the main image at (x, y) and over it the first of the plain graph,
  // the spatial graph, the point cluster and the image record's box.
  void paint(const egr_Graphics& graphicsA, int32 xA, int32 yA) const;
  // The same scaled into the rectangle; the overlays are mapped from the
  // image's frame (without an image only the image would be drawn).
  void paint(const egr_Graphics& graphicsA, int32 xA, int32 yA, int32 widthA, int32 heightA) const;
  // Red on the rectangle, white one pixel outside, red two pixels outside.
  void drawRectangle(const egr_Graphics& graphicsA, const ets_IntRect& rectA) const;

 private:
  // The slot's object when it is of classIdA (or derived); an empty slot or
  // another class raises "<functionA>: inproper object pid '%s' does not
  // match" ('NULL' for an empty slot).
  template <class T>
  const T& checkedObject(uint32 dcrIdA, const ebs_ClassId& classIdA, const char* functionA) const;
  // The slot's object when it is of classIdA (or derived), else null (an
  // empty slot too); an absent slot raises the slot set's error.
  template <class T>
  const T* slotAs(uint32 dcrIdA, const ebs_ClassId& classIdA) const;
  ebs_ObjectRef& slotRef(uint32 dcrIdA, const char* functionA);
  // The record in epi_MAIN_IMAGE_INFO, made when missing or of another class.
  eim_ImageInfo& infoForWriting();

  ebs_ObjectSetPtr slotSetE;
};

// The classes a carrier read from outside bytes may hold (its blob, and the
// toolkit's carrier files and pre-templates): no module, and only the data
// libraries' classes, and images, pre-cues and cues of any library.
bool epi_carrierDataClass(const ebs_ClassId& classIdA);
// Removes every temporary slot from the set.
void epi_removeTempObjects(ebs_ObjectSet& setA);
// Per slot in id order: the id, a blank, the object's class name ("NULL" for
// an empty slot) and a newline; then the stream is flushed.
void epi_status(const epi_CommonDCR& carrierA, esm_OutStream& outA);

// Image feeders. Each checks the image's class before it changes a slot,
// makes epi_IMAGE_TAG and epi_IMAGE_ID exist (keeping their values) and
// sets the ready bit. A byte image goes to epi_MAIN_BYTE_IMAGE and removes
// epi_MAIN_UV_IMAGE; a segmented image gives its luminance and chrominance
// images; a colour image is converted to a segmented one. Other classes
// raise ert_Error.
// Shares the pointed-to image (or its planes).
epi_CommonDCR& operator>>(const eim_ImagePtr& imagePtrA, epi_CommonDCR& commonDCRA);
// Stores a copy: the carrier never refers to the caller's image.
epi_CommonDCR& operator>>(const eim_Image& imageA, epi_CommonDCR& commonDCRA);
// Loads the image stored in the file (found along VORN_PATH).
epi_CommonDCR& operator>>(const char* fileA, epi_CommonDCR& commonDCRA);
// A copy in epi_PRE_CUE; refused while the carrier holds a main image. The
// ready bit stays.
epi_CommonDCR& operator>>(const evc_PreCue& preCueA, epi_CommonDCR& commonDCRA);
// A gray copy of any image.
epi_CommonDCR& epi_setMainByteImage(epi_CommonDCR& commonDCRA, const eim_Image& imageA);
// The image itself when it is a byte image, else a gray copy.
epi_CommonDCR& epi_setMainByteImage(epi_CommonDCR& commonDCRA, const eim_ImagePtr& imagePtrA);

#endif  // VISION_ZENDRIK_LEGACY_EPI_COMMON_DCR_H_
