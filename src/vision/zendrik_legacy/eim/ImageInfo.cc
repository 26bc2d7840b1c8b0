/*
 * Implements the acquisition record. rawInit sets the field defaults that both the copying and the
 * converting constructor start from before assigning. The typed assignment and the comparison
 * cover every field, and write and read mirror each other field for field. In text each field is a
 * key followed by its value; in binary only the values follow, with the tag as a block placed
 * before the time. The record pointer shares only objects of the record's class row.
 */
#include "vision/zendrik_legacy/eim/ImageInfo.h"

#include "vision/zendrik_legacy/ebs/ArrTemplates.h"
#include "vision/zendrik_legacy/eim/ClassRegistry.h"

namespace {

// Row 0x0D of the class table: pid, the converting assignment, the comparison, the version check
// and the pointer assignments all use it.
const ebs_ClassId& infoRow() { return eim_classIdArrG[0x0D]; }

constexpr int32 kImageInfoVersion = 200;

// A text line "<key><value>" and its line feed; the binary value alone.
template <class T>
void writeField(esm_OutStream& outA, const char* keyA, const T& valueA) {
  // Only text streams carry the key and the closing line feed, so a binary record is the bare
  // values in the order of the calls.
  if (outA.ascii()) outA.write(keyA);
  outA.write(valueA);
  if (outA.ascii()) outA.write('\n');
}

template <class T>
void readField(esm_InStream& inA, const char* keyA, T& valueA) {
  // The keys checked here lack the padding spaces that write puts after them.
  if (inA.ascii()) inA.check(keyA);
  inA.read(valueA);
}

}  // namespace

eim_ImageInfo::eim_ImageInfo(const eim_ImageInfo& infoA) : ert_RefCounter(), ebs_Object(infoA) {
  // Every field gets its default before the assignment copies over it.
  rawInit();
  *this = infoA;
}

eim_ImageInfo::eim_ImageInfo(const ebs_Object& objectA) {
  rawInit();
  *this = objectA;
}

void eim_ImageInfo::rawInit() {
  idE = 0;
  sequenceNumberE = -1;
  sequenceCounterE = 0;
  imageNumberE = 0;
  ets_setZero(boundingBoxE);
  boundingPolygonE.free();
  cameraParamE.rawInit();
  imageTagE = "";
  principalMatE = ets_Float3DMat(1, 0, 0, 0, 1, 0, 0, 0, 1);
  acquisitionTimeE.set();
  confidenceE = 0.0;
  backgroundSuppressionE = false;
  histogramEqualizationE = false;
}

eim_ImageInfo& eim_ImageInfo::operator=(const eim_ImageInfo& infoA) {
  ebs_Object::operator=(infoA);
  idE = infoA.idE;
  sequenceNumberE = infoA.sequenceNumberE;
  sequenceCounterE = infoA.sequenceCounterE;
  imageNumberE = infoA.imageNumberE;
  boundingBoxE = infoA.boundingBoxE;
  boundingPolygonE = infoA.boundingPolygonE;
  cameraParamE = infoA.cameraParamE;
  if (this != &infoA) imageTagE = infoA.imageTagE;
  principalMatE = infoA.principalMatE;
  acquisitionTimeE = infoA.acquisitionTimeE;
  confidenceE = infoA.confidenceE;
  backgroundSuppressionE = infoA.backgroundSuppressionE;
  histogramEqualizationE = infoA.histogramEqualizationE;
  return *this;
}

ebs_Object& eim_ImageInfo::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, infoRow(),
                      "ebs_Object& eim_ImageInfo::operator=( const ebs_Object& objectA )");
}

bool eim_ImageInfo::operator==(const ebs_Object& objectA) const {
  const eim_ImageInfo* other = ebs_objectAs<eim_ImageInfo>(objectA, infoRow());
  // A failed cast means another class and gives false; the times compare by their seconds alone,
  // the confidence through ebs_nearlyEqual, and the other fields by their own ==.
  return other != nullptr && acquisitionTimeE.seconds() == other->acquisitionTimeE.seconds() &&
         idE == other->idE && sequenceNumberE == other->sequenceNumberE &&
         sequenceCounterE == other->sequenceCounterE && imageNumberE == other->imageNumberE &&
         boundingBoxE == other->boundingBoxE && boundingPolygonE == other->boundingPolygonE &&
         cameraParamE == other->cameraParamE && imageTagE == other->imageTagE &&
         principalMatE == other->principalMatE &&
         ebs_nearlyEqual(confidenceE, other->confidenceE) &&
         backgroundSuppressionE == other->backgroundSuppressionE &&
         histogramEqualizationE == other->histogramEqualizationE;
}

const ebs_ClassId& eim_ImageInfo::pid() const { return infoRow(); }

esm_OutStream& eim_ImageInfo::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  if (outA.ascii()) outA.write("version = ");
  ebs_Version(kImageInfoVersion).write(outA);
  // Text writes the time before the tag, binary the tag block before the time; read follows the
  // same split, so the two orders must change together.
  if (outA.ascii()) {
    outA.write("\nacquisition time = ");
    acquisitionTimeE.write(outA);
    outA.write("image tag =        ");
    imageTagE.write(outA);
    outA.write('\n');
  } else {
    imageTagE.writeBlock(outA);
    acquisitionTimeE.write(outA);
  }
  writeField(outA, "id =               ", idE);
  writeField(outA, "sequence number =  ", sequenceNumberE);
  writeField(outA, "sequence counter = ", sequenceCounterE);
  writeField(outA, "image number =     ", imageNumberE);
  if (outA.ascii()) outA.write("bounding box:\n");
  // The box goes through writeData, paired with readData in read; the polygon, camera and matrix
  // use their own write.
  boundingBoxE.writeData(outA);
  if (outA.ascii()) outA.write("\nbounding polygon =\n");
  boundingPolygonE.write(outA);
  if (outA.ascii()) outA.write("\ncamera param:\n");
  cameraParamE.write(outA);
  if (outA.ascii()) outA.write("principal matrix:\n");
  principalMatE.write(outA);
  if (outA.ascii()) outA.write('\n');
  writeField(outA, "confidence =  ", confidenceE);
  writeField(outA, "background suppression =  ", backgroundSuppressionE);
  writeField(outA, "histogram equalization =  ", histogramEqualizationE);
  return outA;
}

esm_InStream& eim_ImageInfo::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  if (inA.ascii()) inA.check("version =");
  // Reads the stored version with 2.00 and the record's row as arguments; the fields after it are
  // read in one layout whatever the version.
  ebs_Version(inA, ebs_Version(kImageInfoVersion), infoRow());
  if (inA.ascii()) {
    inA.check("acquisition time =");
    esm_spc(inA);
    acquisitionTimeE.read(inA);
    inA.check("image tag =");
    esm_spc(inA);
    // The tag is read as the rest of its line, matching the line feed write puts after it.
    imageTagE.readLine(inA);
  } else {
    imageTagE.readBlock(inA);
    acquisitionTimeE.read(inA);
  }
  readField(inA, "id =", idE);
  readField(inA, "sequence number =", sequenceNumberE);
  readField(inA, "sequence counter =", sequenceCounterE);
  readField(inA, "image number =", imageNumberE);
  if (inA.ascii()) inA.check("bounding box:");
  boundingBoxE.readData(inA);
  if (inA.ascii()) inA.check("bounding polygon =");
  boundingPolygonE.read(inA);
  if (inA.ascii()) inA.check("camera param:");
  cameraParamE.read(inA);
  if (inA.ascii()) inA.check("principal matrix:");
  principalMatE.read(inA);
  readField(inA, "confidence =", confidenceE);
  readField(inA, "background suppression =", backgroundSuppressionE);
  readField(inA, "histogram equalization =", histogramEqualizationE);
  return inA;
}

void eim_ImageInfo::free() {
  imageTagE = "";
  boundingPolygonE.free();
}

// Row 0x0D is passed to eim_shareObject, which handles the null and wrong-class cases.
eim_ImageInfoPtr& eim_ImageInfoPtr::operator=(const ebs_ObjectPtr& ptrA) {
  eim_shareObject(*this, ptrA, infoRow(),
                  "eim_ImageInfoPtr& eim_ImageInfoPtr::operator=( const ebs_ObjectPtr& objectPtrA )");
  return *this;
}

eim_ImageInfoPtr& eim_ImageInfoPtr::operator=(const ebs_ObjectFRPtr& ptrA) {
  eim_shareObject(
      *this, ptrA, infoRow(),
      "eim_ImageInfoPtr& eim_ImageInfoPtr::operator=( const ebs_ObjectFRPtr& objectFRPtrA )");
  return *this;
}
