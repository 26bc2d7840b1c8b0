/*
 * Two image converters, one for background suppression and one for histogram equalization, share
 * the same pattern. Each takes an image and its image info from the data carrier under the in ids
 * and writes a fresh enhance byte image and info under the out ids. The input info is copied to
 * the output before any work. Unless the action is epi_ENFORCE, an image already flagged as done
 * for that step is left alone. Otherwise the region comes from the image section type, the step
 * runs, and the output info is flagged. Each record holds the module part, then a version shared
 * by both classes, the fields in one fixed order and an end marker.
 */
#include "vision/zendrik_legacy/epi/EnhanceCnv.h"

#include "vision/zendrik_legacy/eim/ByteImage.h"
#include "vision/zendrik_legacy/eim/ClassRegistry.h"
#include "vision/zendrik_legacy/eim/ImageInfo.h"
#include "vision/zendrik_legacy/eim/Warp.h"
#include "vision/zendrik_legacy/epi/ClassRegistry.h"
#include "vision/zendrik_legacy/epi/ConverterRecord.h"
#include "vision/zendrik_legacy/ets/Polygon.h"

namespace {

const ebs_ClassId& bckSupCnvRow() { return epi_classIdArrG[0x001]; }
const ebs_ClassId& hstEquCnvRow() { return epi_classIdArrG[0x00B]; }
const ebs_ClassId& enhanceByteImageRow() { return eim_classIdArrG[0x005]; }
const ebs_ClassId& enhanceImageInfoRow() { return eim_classIdArrG[0x00D]; }

// Version written and checked by both converters' records.
constexpr int32 kEnhanceCnvVersion = 200;

const char kBckSupInProcess[] = "void epi_BckSupCnv::inProcess() const";
const char kHstEquInProcess[] = "void epi_HstEquCnv::inProcess() const";

}  // namespace

// ---------------------------------------------------------------------------
// epi_BckSupCnv

epi_BckSupCnv::epi_BckSupCnv()
    : actionTypeE(epi_ENFORCE),
      imageSectionTypeE(epi_BOUNDING_POLYGON),
      inImageIdE(epi_MAIN_BYTE_IMAGE),
      inImageInfoIdE(epi_MAIN_IMAGE_INFO),
      outImageIdE(epi_MAIN_BYTE_IMAGE),
      outImageInfoIdE(epi_MAIN_IMAGE_INFO),
      subBoundingBoxE(0, 0, 1, 1) {
  // Set in the body because it is a base-class member, which cannot appear in this initialiser
  // list.
  processApprovedOnlyE = false;
}

// Delegates to the default constructor so every field starts initialised before the copy.
epi_BckSupCnv::epi_BckSupCnv(const epi_BckSupCnv& cnvA) : epi_BckSupCnv() { *this = cnvA; }

epi_BckSupCnv::epi_BckSupCnv(const ebs_Object& objectA) : epi_BckSupCnv() { *this = objectA; }

ebs_Object& epi_BckSupCnv::operator=(const ebs_Object& objectA) {
  // Refuses objects of any other class, naming this signature in the error.
  return ebs_assignAs<epi_BckSupCnv>(
      *this, objectA, bckSupCnvRow(), "ebs_Object& epi_BckSupCnv::operator=( const ebs_Object& objectA ) ");
}

epi_Module& epi_BckSupCnv::operator=(const epi_Module& moduleA) {
  operator=(static_cast<const ebs_Object&>(moduleA));
  return *this;
}

epi_BckSupCnv& epi_BckSupCnv::operator=(const epi_BckSupCnv& cnvA) {
  if (this == &cnvA) return *this;
  // The module part is copied first, then this converter's own settings.
  epi_Module::operator=(static_cast<const epi_Module&>(cnvA));
  actionTypeE = cnvA.actionTypeE;
  imageSectionTypeE = cnvA.imageSectionTypeE;
  bckSuppE = cnvA.bckSuppE;
  inImageIdE = cnvA.inImageIdE;
  inImageInfoIdE = cnvA.inImageInfoIdE;
  outImageIdE = cnvA.outImageIdE;
  outImageInfoIdE = cnvA.outImageInfoIdE;
  subBoundingBoxE = cnvA.subBoundingBoxE;
  return *this;
}

const ebs_ClassId& epi_BckSupCnv::pid() const { return bckSupCnvRow(); }

// read() below must take these fields in the same order and with the same labels, without the
// padding.
esm_OutStream& epi_BckSupCnv::write(esm_OutStream& outA) const {
  epi_Module::write(outA);
  epi_writeConverterVersion(outA, pid(), kEnhanceCnvVersion);
  epi_writeEnumField(outA, "action type =        ", actionTypeE);
  epi_writeEnumField(outA, "image section type = ", imageSectionTypeE);
  // ASCII only; read() checks for the same line, so the two texts must stay equal.
  if (outA.ascii()) outA.write("background suppression:\n");
  bckSuppE.write(outA);
  epi_writeEnumField(outA, "in image id =       ", inImageIdE);
  epi_writeEnumField(outA, "in image info id =  ", inImageInfoIdE);
  epi_writeEnumField(outA, "out image id =      ", outImageIdE);
  epi_writeEnumField(outA, "out image info id = ", outImageInfoIdE);
  epi_writeRectField(outA, "sub bounding box:", subBoundingBoxE);
  epi_writeConverterEnd(outA, pid());
  return outA;
}

esm_InStream& epi_BckSupCnv::read(esm_InStream& inA) {
  epi_Module::read(inA);
  epi_readConverterVersion(inA, pid(), kEnhanceCnvVersion);
  epi_readEnumField(inA, "action type =", actionTypeE);
  epi_readEnumField(inA, "image section type =", imageSectionTypeE);
  if (inA.ascii()) inA.check("background suppression:");
  bckSuppE.read(inA);
  epi_readEnumField(inA, "in image id =", inImageIdE);
  epi_readEnumField(inA, "in image info id =", inImageInfoIdE);
  epi_readEnumField(inA, "out image id =", outImageIdE);
  epi_readEnumField(inA, "out image info id =", outImageInfoIdE);
  epi_readRectField(inA, "sub bounding box:", subBoundingBoxE);
  epi_readConverterEnd(inA);
  return inA;
}

void epi_BckSupCnv::inProcess() const {
  epi_CommonDCR& carrier = outDCR();
  // heldImage is not read again. Holding it while set() fills the output slot, whose id defaults
  // to the input's, keeps `input` referring to a live object.
  const ebs_ObjectPtr heldImage = carrier.held(inImageIdE);
  const eim_Image& input = carrier.image(inImageIdE);
  ebs_ObjectPtr heldInfo;
  eim_ImageInfo defaultInfo;
  const eim_ImageInfo* inInfo = &defaultInfo;
  // With epi_UNUSED, a default-constructed info serves as input.
  if (inImageInfoIdE != epi_UNUSED) {
    heldInfo = carrier.held(inImageInfoIdE);
    inInfo = &carrier.imageInfo(inImageInfoIdE);
  }
  eim_Image& output = dynamic_cast<eim_Image&>(carrier.set(outImageIdE, enhanceByteImageRow()));
  eim_ImageInfo unstoredInfo;
  eim_ImageInfo* outInfo = &unstoredInfo;
  // With epi_UNUSED, the output info goes to a local object and is discarded.
  if (outImageInfoIdE != epi_UNUSED) {
    outInfo = &dynamic_cast<eim_ImageInfo&>(carrier.set(outImageInfoIdE, enhanceImageInfoRow()));
  }
  *outInfo = *inInfo;
  // Skips an image already flagged as suppressed unless the action is epi_ENFORCE.
  if (actionTypeE != epi_ENFORCE && inInfo->backgroundSuppressionE) return;

  ets_IntPolygon polygon;
  switch (imageSectionTypeE) {
    case epi_BOUNDING_BOX:
      // The section is the sub box of the info's bounding box.
      polygon = ets_IntPolygon(eim_subBoundingBox(inInfo->boundingBoxE, subBoundingBoxE));
      break;
    case epi_WHOLE_IMAGE:
      // The section is the sub box of the whole image's rectangle.
      polygon = ets_IntPolygon(
          eim_subBoundingBox(ets_IntRect(0, 0, input.width(), input.height()), subBoundingBoxE));
      break;
    case epi_BOUNDING_POLYGON:
      polygon = ets_IntPolygon(inInfo->boundingPolygonE);
      // An empty polygon throws, since there is no region to keep.
      if (polygon.size() < 1) throw ert_Error("%s: no bounding polygon available", kBckSupInProcess);
      break;
    default:
      throw ert_Error("%s: unhandled image section type %s", kBckSupInProcess,
                      epi_name(imageSectionTypeE));
  }
  bckSuppE.suppress(input, polygon, output);
  // Flagged only after suppress() returns, so a throw leaves the flag as it was copied from the
  // input.
  outInfo->backgroundSuppressionE = true;
}

// ---------------------------------------------------------------------------
// epi_HstEquCnv

epi_HstEquCnv::epi_HstEquCnv()
    : actionTypeE(epi_ENFORCE),
      imageSectionTypeE(epi_BOUNDING_BOX),
      inImageIdE(epi_MAIN_BYTE_IMAGE),
      inImageInfoIdE(epi_MAIN_IMAGE_INFO),
      outImageIdE(epi_MAIN_BYTE_IMAGE),
      outImageInfoIdE(epi_MAIN_IMAGE_INFO) {
  // A base-class member, so it is set in the body.
  processApprovedOnlyE = false;
}

epi_HstEquCnv::epi_HstEquCnv(const epi_HstEquCnv& cnvA) : epi_HstEquCnv() { *this = cnvA; }

epi_HstEquCnv::epi_HstEquCnv(const ebs_Object& objectA) : epi_HstEquCnv() { *this = objectA; }

ebs_Object& epi_HstEquCnv::operator=(const ebs_Object& objectA) {
  return ebs_assignAs<epi_HstEquCnv>(
      *this, objectA, hstEquCnvRow(), "ebs_Object& epi_HstEquCnv::operator=( const ebs_Object& objectA ) ");
}

epi_Module& epi_HstEquCnv::operator=(const epi_Module& moduleA) {
  operator=(static_cast<const ebs_Object&>(moduleA));
  return *this;
}

epi_HstEquCnv& epi_HstEquCnv::operator=(const epi_HstEquCnv& cnvA) {
  if (this == &cnvA) return *this;
  epi_Module::operator=(static_cast<const epi_Module&>(cnvA));
  actionTypeE = cnvA.actionTypeE;
  imageSectionTypeE = cnvA.imageSectionTypeE;
  inImageIdE = cnvA.inImageIdE;
  inImageInfoIdE = cnvA.inImageInfoIdE;
  outImageIdE = cnvA.outImageIdE;
  outImageInfoIdE = cnvA.outImageInfoIdE;
  histEquE = cnvA.histEquE;
  return *this;
}

const ebs_ClassId& epi_HstEquCnv::pid() const { return hstEquCnvRow(); }

esm_OutStream& epi_HstEquCnv::write(esm_OutStream& outA) const {
  epi_Module::write(outA);
  epi_writeConverterVersion(outA, pid(), kEnhanceCnvVersion);
  epi_writeEnumField(outA, "action type =           ", actionTypeE);
  epi_writeEnumField(outA, "image section type =    ", imageSectionTypeE);
  epi_writeEnumField(outA, "in image id =           ", inImageIdE);
  epi_writeEnumField(outA, "in image info id =      ", inImageInfoIdE);
  epi_writeEnumField(outA, "out image id =          ", outImageIdE);
  epi_writeEnumField(outA, "out image info id =     ", outImageInfoIdE);
  if (outA.ascii()) outA.write("histogram equalization:\n");
  histEquE.write(outA);
  if (outA.ascii()) outA.write('\n');
  epi_writeConverterEnd(outA, pid());
  return outA;
}

esm_InStream& epi_HstEquCnv::read(esm_InStream& inA) {
  epi_Module::read(inA);
  epi_readConverterVersion(inA, pid(), kEnhanceCnvVersion);
  epi_readEnumField(inA, "action type =", actionTypeE);
  epi_readEnumField(inA, "image section type =", imageSectionTypeE);
  epi_readEnumField(inA, "in image id =", inImageIdE);
  epi_readEnumField(inA, "in image info id =", inImageInfoIdE);
  epi_readEnumField(inA, "out image id =", outImageIdE);
  epi_readEnumField(inA, "out image info id =", outImageInfoIdE);
  if (inA.ascii()) inA.check("histogram equalization:");
  histEquE.read(inA);
  epi_readConverterEnd(inA);
  return inA;
}

void epi_HstEquCnv::inProcess() const {
  epi_CommonDCR& carrier = outDCR();
  // Unlike background suppression, both the input image and its info must be present, and there is
  // no epi_UNUSED fallback.
  if (!carrier.contains(inImageIdE)) {
    throw ert_Error("%s: input image '%s' not found in data carrier", kHstEquInProcess,
                    epi_name(inImageIdE));
  }
  if (!carrier.contains(inImageInfoIdE)) {
    throw ert_Error("%s: input image info '%s' not found in data carrier", kHstEquInProcess,
                    epi_name(inImageInfoIdE));
  }
  // Held for the same reason as in epi_BckSupCnv: the output slots may share the input ids and be
  // replaced by set().
  const ebs_ObjectPtr heldImage = carrier.held(inImageIdE);
  const ebs_ObjectPtr heldInfo = carrier.held(inImageInfoIdE);
  const eim_Image& input = carrier.image(inImageIdE);
  const eim_ImageInfo& inInfo = carrier.imageInfo(inImageInfoIdE);
  eim_Image& output = dynamic_cast<eim_Image&>(carrier.set(outImageIdE, enhanceByteImageRow()));
  eim_ImageInfo& outInfo =
      dynamic_cast<eim_ImageInfo&>(carrier.set(outImageInfoIdE, enhanceImageInfoRow()));
  // Copied before the skip check, so a skipped image keeps its input info under the output id.
  outInfo = inInfo;
  // Skips an image already flagged as equalized unless the action is epi_ENFORCE.
  if (actionTypeE != epi_ENFORCE && inInfo.histogramEqualizationE) return;

  switch (imageSectionTypeE) {
    case epi_BOUNDING_BOX:
      // The whole bounding box of the info is used, with no sub box, unlike background
      // suppression.
      histEquE.equalize(input, ets_IntRect(inInfo.boundingBoxE), output);
      break;
    case epi_WHOLE_IMAGE:
      histEquE.equalize(input, ets_IntRect(0, 0, input.width(), input.height()), output);
      break;
    case epi_BOUNDING_POLYGON:
      if (inInfo.boundingPolygonE.size() < 1) {
        throw ert_Error("%s: no bounding polygon available", kHstEquInProcess);
      }
      // The polygon is passed directly and must hold at least one point.
      histEquE.equalize(input, inInfo.boundingPolygonE, output);
      break;
    default:
      throw ert_Error("%s: unhandled image section type %s", kHstEquInProcess,
                      epi_name(imageSectionTypeE));
  }
  // Set only after equalize() returns without throwing.
  outInfo.histogramEqualizationE = true;
}
