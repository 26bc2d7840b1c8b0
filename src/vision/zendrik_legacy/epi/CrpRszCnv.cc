/*
 * Implements the crop-and-resize converter: its fields choose the carrier slots and how a region
 * is derived, and inProcess runs one pass on the module's own carrier. That pass picks a region
 * source from the image section type and, when the action type is epi_FALLBACK, steps on through
 * graph, cluster, record and whole image. It then enlarges or centres the region, adjusts the
 * aspect ratio and resamples gray pixels into the output image. The rectangle returned by the
 * resample drives what follows: the tone-down of pixels from outside the image, the ROI slot, and
 * the mapping of record, graph and cluster into the output frame. write and read keep one field
 * order, and read skips the fields an older version lacks.
 */
#include "vision/zendrik_legacy/epi/CrpRszCnv.h"

#include <cmath>

#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ege/ClassRegistry.h"
#include "vision/zendrik_legacy/ege/Cluster2D.h"
#include "vision/zendrik_legacy/eim/ByteImage.h"
#include "vision/zendrik_legacy/eim/ClassRegistry.h"
#include "vision/zendrik_legacy/eim/ToneDownBckSpp.h"
#include "vision/zendrik_legacy/eim/Warp.h"
#include "vision/zendrik_legacy/epi/ClassRegistry.h"
#include "vision/zendrik_legacy/epi/ClassRows.h"
#include "vision/zendrik_legacy/epi/ConverterRecord.h"
#include "vision/zendrik_legacy/ets/Polygon.h"

namespace {

// Class rows of this converter and of the byte image, image info and cluster classes it creates in
// the carrier or checks there.
const ebs_ClassId& crpRszCnvRow() { return epi_classIdArrG[0x004]; }
const ebs_ClassId& cropByteImageRow() { return eim_classIdArrG[0x005]; }
const ebs_ClassId& cropImageInfoRow() { return eim_classIdArrG[0x00D]; }
const ebs_ClassId& cropClusterRow() { return ege_classIdArrG[0x002]; }

// Current record version; read compares older versions against it to decide which fields are
// present.
constexpr int32 kCrpRszCnvVersion = 203;

const char kCropInProcess[] = "void epi_CrpRszCnv::inProcess() const";

// The region sources in the order a fallback steps through them.
enum CropSource { GRAPH_SOURCE, CLUSTER_SOURCE, RECORD_SOURCE, WHOLE_IMAGE_SOURCE };

// Sizes come from corner differences, so they are zero or negative when a rectangle is empty or
// inverted.
float widthOf(const ets_FloatRect& rectA) { return rectA.vecMaxE.xE - rectA.vecMinE.xE; }
float heightOf(const ets_FloatRect& rectA) { return rectA.vecMaxE.yE - rectA.vecMinE.yE; }
// Midpoint of the two corners, for example (10, 20)-(30, 60) gives (20, 40).
ets_Float2DVec centreOf(const ets_FloatRect& rectA) {
  return ets_Float2DVec((rectA.vecMinE.xE + rectA.vecMaxE.xE) * 0.5f,
                        (rectA.vecMinE.yE + rectA.vecMaxE.yE) * 0.5f);
}

}  // namespace

epi_CrpRszCnv::epi_CrpRszCnv()
    : actionTypeE(epi_FALLBACK),
      imageSectionTypeE(epi_BOUNDING_BOX),
      groupIdMaskE(0xFFFFFFFFu),
      subBoundingBoxE(0, 0, 1, 1),
      widthE(128),
      heightE(128),
      inImageIdE(epi_MAIN_BYTE_IMAGE),
      inImageInfoIdE(epi_MAIN_IMAGE_INFO),
      inGraphIdE(epi_MAIN_SPATIAL_GRAPH),
      inPoiClusterIdE(epi_UNUSED),
      outImageIdE(epi_MAIN_BYTE_IMAGE),
      outImageInfoIdE(epi_MAIN_IMAGE_INFO),
      outGraphIdE(epi_MAIN_SPATIAL_GRAPH),
      outPoiClusterIdE(epi_UNUSED),
      lockAspectRatioE(true),
      srcWidthE(0),
      srcHeightE(0),
      cropOnlyE(false),
      objectSizeRatioE(0.7f) {
  processApprovedOnlyE = false;
}

epi_CrpRszCnv::epi_CrpRszCnv(const epi_CrpRszCnv& cnvA) : epi_CrpRszCnv() { *this = cnvA; }

epi_CrpRszCnv::epi_CrpRszCnv(const ebs_Object& objectA) : epi_CrpRszCnv() { *this = objectA; }

ebs_Object& epi_CrpRszCnv::operator=(const ebs_Object& objectA) {
  return ebs_assignAs<epi_CrpRszCnv>(
      *this, objectA, crpRszCnvRow(), "ebs_Object& epi_CrpRszCnv::operator=( const ebs_Object& objectA ) ");
}

epi_Module& epi_CrpRszCnv::operator=(const epi_Module& moduleA) {
  operator=(static_cast<const ebs_Object&>(moduleA));
  return *this;
}

epi_CrpRszCnv& epi_CrpRszCnv::operator=(const epi_CrpRszCnv& cnvA) {
  // Guards self-assignment, then assigns the base and every field, including the private ratio.
  if (this == &cnvA) return *this;
  epi_Module::operator=(static_cast<const epi_Module&>(cnvA));
  actionTypeE = cnvA.actionTypeE;
  imageSectionTypeE = cnvA.imageSectionTypeE;
  groupIdMaskE = cnvA.groupIdMaskE;
  subBoundingBoxE = cnvA.subBoundingBoxE;
  widthE = cnvA.widthE;
  heightE = cnvA.heightE;
  objectSizeRatioE = cnvA.objectSizeRatioE;
  inImageIdE = cnvA.inImageIdE;
  inImageInfoIdE = cnvA.inImageInfoIdE;
  inGraphIdE = cnvA.inGraphIdE;
  inPoiClusterIdE = cnvA.inPoiClusterIdE;
  outImageIdE = cnvA.outImageIdE;
  outImageInfoIdE = cnvA.outImageInfoIdE;
  outGraphIdE = cnvA.outGraphIdE;
  outPoiClusterIdE = cnvA.outPoiClusterIdE;
  lockAspectRatioE = cnvA.lockAspectRatioE;
  srcWidthE = cnvA.srcWidthE;
  srcHeightE = cnvA.srcHeightE;
  cropOnlyE = cnvA.cropOnlyE;
  return *this;
}

const ebs_ClassId& epi_CrpRszCnv::pid() const { return crpRszCnvRow(); }

void epi_CrpRszCnv::objectSizeRatio(float ratioA) {
  // Written as !(ratio > 0), so NaN is refused as well as zero and negative values.
  if (!(ratioA > 0)) {
    throw ert_Error("void epi_CrpRszCnv::objectSizeRatio( float ratioA ): ratio %g is not positive",
                    static_cast<double>(ratioA));
  }
  objectSizeRatioE = ratioA;
}

esm_OutStream& epi_CrpRszCnv::write(esm_OutStream& outA) const {
  epi_Module::write(outA);
  epi_writeConverterVersion(outA, pid(), kCrpRszCnvVersion);
  // The labels carry padding for text alignment; read passes the same labels without it.
  epi_writeEnumField(outA, "action type =           ", actionTypeE);
  epi_writeEnumField(outA, "image section type =    ", imageSectionTypeE);
  ebs_writeField(outA, "group id mask =         ", groupIdMaskE);
  epi_writeRectField(outA, "sub bounding box:", subBoundingBoxE);
  ebs_writeField(outA, "width =              ", widthE);
  ebs_writeField(outA, "height =             ", heightE);
  ebs_writeField(outA, "object size ratio =  ", objectSizeRatioE);
  epi_writeEnumField(outA, "in image id =        ", inImageIdE);
  epi_writeEnumField(outA, "in image info id =   ", inImageInfoIdE);
  epi_writeEnumField(outA, "in graph id =        ", inGraphIdE);
  epi_writeEnumField(outA, "in poi cluster id =  ", inPoiClusterIdE);
  epi_writeEnumField(outA, "out image id =       ", outImageIdE);
  epi_writeEnumField(outA, "out image info id =  ", outImageInfoIdE);
  epi_writeEnumField(outA, "out graph id =       ", outGraphIdE);
  epi_writeEnumField(outA, "out poi cluster id = ", outPoiClusterIdE);
  ebs_writeField(outA, "lock aspect ratio =  ", lockAspectRatioE);
  ebs_writeField(outA, "src width =  ", srcWidthE);
  ebs_writeField(outA, "src height = ", srcHeightE);
  ebs_writeField(outA, "crop only =          ", cropOnlyE);
  epi_writeConverterEnd(outA, pid());
  return outA;
}

esm_InStream& epi_CrpRszCnv::read(esm_InStream& inA) {
  epi_Module::read(inA);
  // The version read here decides below which optional fields follow.
  const int32 version = epi_readConverterVersion(inA, pid(), kCrpRszCnvVersion);
  epi_readEnumField(inA, "action type =", actionTypeE);
  epi_readEnumField(inA, "image section type =", imageSectionTypeE);
  ebs_readField(inA, "group id mask =", groupIdMaskE);
  epi_readRectField(inA, "sub bounding box:", subBoundingBoxE);
  int32 width = 0;
  int32 height = 0;
  ebs_readField(inA, "width =", width);
  ebs_readField(inA, "height =", height);
  // Width and height are read into locals and checked before they are stored in the fields.
  if (width <= 0 || height <= 0) {
    inA.parseError("esm_InStream& epi_CrpRszCnv::read( esm_InStream& inA ): width %i and height %i "
                   "are not both positive",
                   width, height);
  }
  widthE = width;
  heightE = height;
  float ratio = 0;
  ebs_readField(inA, "object size ratio =", ratio);
  // Same test as the setter, so NaN is refused here too.
  if (!(ratio > 0)) {
    inA.parseError("esm_InStream& epi_CrpRszCnv::read( esm_InStream& inA ): object size ratio %g "
                   "is not positive",
                   static_cast<double>(ratio));
  }
  objectSizeRatioE = ratio;
  epi_readEnumField(inA, "in image id =", inImageIdE);
  epi_readEnumField(inA, "in image info id =", inImageInfoIdE);
  epi_readEnumField(inA, "in graph id =", inGraphIdE);
  // The cluster slots start with version 2.02; an older record leaves the current values
  // (epi_UNUSED after construction).
  if (version > 201) epi_readEnumField(inA, "in poi cluster id =", inPoiClusterIdE);
  epi_readEnumField(inA, "out image id =", outImageIdE);
  epi_readEnumField(inA, "out image info id =", outImageInfoIdE);
  epi_readEnumField(inA, "out graph id =", outGraphIdE);
  if (version > 201) epi_readEnumField(inA, "out poi cluster id =", outPoiClusterIdE);
  // The lock was added in 2.01; an older record always locks the aspect ratio.
  if (version >= 201) {
    ebs_readField(inA, "lock aspect ratio =", lockAspectRatioE);
  } else {
    lockAspectRatioE = true;
  }
  // Source sizes start with 2.03; an older record leaves the current values, which are 0 after
  // construction and so turn the feature off.
  if (version > 202) {
    ebs_readField(inA, "src width =", srcWidthE);
    ebs_readField(inA, "src height =", srcHeightE);
  }
  // Crop only starts with 2.02; an older record leaves the current value.
  if (version > 201) ebs_readField(inA, "crop only =", cropOnlyE);
  epi_readConverterEnd(inA);
  return inA;
}

void epi_CrpRszCnv::inProcess() const {
  epi_CommonDCR& carrier = outDCR();
  // Both inputs are checked before anything is written to the carrier.
  if (!carrier.contains(inImageIdE)) {
    throw ert_Error("%s: input image '%s' not found in data carrier", kCropInProcess,
                    epi_name(inImageIdE));
  }
  if (!carrier.contains(inImageInfoIdE)) {
    throw ert_Error("%s: input image info '%s' not found in data carrier", kCropInProcess,
                    epi_name(inImageInfoIdE));
  }
  // A zero sub box would cut every region to nothing, so it is refused up front.
  if (ets_zero(subBoundingBoxE)) throw ert_Error("%s: sub bounding box is zero", kCropInProcess);

  const eim_Image& image = carrier.image(inImageIdE);
  const eim_ImageInfo& info = carrier.imageInfo(inImageInfoIdE);
  const ebs_ObjectPtr heldImage = carrier.held(inImageIdE);
  const ebs_ObjectPtr heldInfo = carrier.held(inImageInfoIdE);
  const int32 imageWidth = image.width();
  const int32 imageHeight = image.height();
  // The typed set gives a byte image in the output slot; with the default ids this is the input
  // image's own slot.
  eim_ByteImage& output = dynamic_cast<eim_ByteImage&>(carrier.set(outImageIdE, cropByteImageRow()));

  CropSource source;
  // Maps the section type to the first source to try; any other type is an error.
  switch (imageSectionTypeE) {
    case epi_GRAPH_BOUNDING_BOX:
      source = GRAPH_SOURCE;
      break;
    case epi_POI_BOUNDING_BOX:
      source = CLUSTER_SOURCE;
      break;
    case epi_BOUNDING_BOX:
      source = RECORD_SOURCE;
      break;
    case epi_WHOLE_IMAGE:
      source = WHOLE_IMAGE_SOURCE;
      break;
    default:
      throw ert_Error("%s: unhandled image section type '%s'", kCropInProcess,
                      epi_name(imageSectionTypeE));
  }
  const bool fallback = actionTypeE == epi_FALLBACK;
  const bool sourceSizes = srcWidthE > 0 && srcHeightE > 0;
  // The box of src width x src height of the image around a centre.
  auto sourceBox = [&](const ets_Float2DVec& centreA) {
    // Applies only when both source sizes are positive; 0.5 and 0.6 on a 640 x 480 image give a
    // 320 x 288 box around the source's centre.
    return ets_FloatRect(centreA, srcWidthE * static_cast<float>(imageWidth),
                         srcHeightE * static_cast<float>(imageHeight));
  };
  // With the default 0.7 the factor is about 1.43; the whole-image source resets it to 1.
  float factor = 1.0f / objectSizeRatioE;
  ets_FloatRect region;
  // With fallback, a failing source continues, which steps source to the next enumerator. The
  // whole-image branch at the end always breaks, so the loop ends.
  for (;; source = static_cast<CropSource>(source + 1)) {
    if (source == GRAPH_SOURCE) {
      if (!carrier.contains(inGraphIdE)) {
        if (fallback) continue;
        throw ert_Error("input graph '%s' not found in data carrier", epi_name(inGraphIdE));
      }
      const egp_SpatialGraph& graph = carrier.spatialGraph(inGraphIdE);
      ets_FloatRect box;
      if (sourceSizes) {
        // With source sizes the graph's centre over all nodes is used, not the group mask.
        box = sourceBox(ets_Float2DVec(graph.center(ebs_BitField(0xFFFFFFFFu))));
      } else {
        // Without source sizes, only the nodes selected by the group mask span the box.
        box = graph.boundingBoxXY(groupIdMaskE);
      }
      // The sub box cuts the box relatively, and a zero result counts as an unusable source.
      region = eim_subBoundingBox(box, subBoundingBoxE);
      if (!ets_zero(region)) break;
      if (fallback) continue;
      throw ert_Error("bounding box of selected graph is zero");
    }
    if (source == CLUSTER_SOURCE) {
      if (!carrier.contains(inPoiClusterIdE)) {
        if (fallback) continue;
        throw ert_Error("input poi cluster '%s' not found in data carrier",
                        epi_name(inPoiClusterIdE));
      }
      const ebs_Object& object = carrier.object(inPoiClusterIdE);
      // A cluster slot of another class is an error even with fallback.
      const ege_Cluster2D* cluster = ebs_objectAs<ege_Cluster2D>(object, cropClusterRow());
      if (cluster == nullptr) {
        throw ert_Error("input poi cluster '%s' of type '%s' is not a ege_Cluster2D",
                        epi_name(inPoiClusterIdE), object.pid().name());
      }
      ets_FloatRect box = sourceSizes ? sourceBox(cluster->center()) : cluster->boundingBox();
      region = eim_subBoundingBox(box, subBoundingBoxE);
      if (!ets_zero(region)) break;
      if (fallback) continue;
      throw ert_Error("bounding box of selected poi is zero");
    }
    if (source == RECORD_SOURCE) {
      // A zero record box means the record has no region. Unlike the graph and cluster cases, the
      // result after the sub box is not tested for zero.
      if (!ets_zero(info.boundingBoxE)) {
        const ets_FloatRect& box = info.boundingBoxE;
        region = eim_subBoundingBox(sourceSizes ? sourceBox(centreOf(box)) : box, subBoundingBoxE);
        break;
      }
      if (fallback) continue;
      throw ert_Error("bounding box of image info is zero");
    }
    const ets_IntRect whole(0, 0, imageWidth, imageHeight);
    if (sourceSizes) {
      // The centre uses integer halving, so a width of 641 gives an x of 320.
      region = eim_subBoundingBox(
          sourceBox(ets_Float2DVec(static_cast<float>((whole.vecMinE.xE + whole.vecMaxE.xE) >> 1),
                                   static_cast<float>((whole.vecMinE.yE + whole.vecMaxE.yE) >> 1))),
          subBoundingBoxE);
    } else {
      region = ets_FloatRect(eim_subBoundingBox(whole, subBoundingBoxE));
    }
    factor = 1.0f;
    break;
  }

  ets_FloatRect crop;
  if (cropOnlyE) {
    const ets_Float2DVec centre = centreOf(region);
    // Crop only ignores the factor and places a width x height window whose corner is truncated
    // toward zero. For example, centre (100.6, 80.2) with 128 x 128 gives (36, 16) to (164, 144).
    const double x0 = std::trunc(static_cast<double>(centre.xE) - widthE / 2.0);
    const double y0 = std::trunc(static_cast<double>(centre.yE) - heightE / 2.0);
    crop = ets_FloatRect(static_cast<float>(x0), static_cast<float>(y0),
                         static_cast<float>(x0 + widthE), static_cast<float>(y0 + heightE));
  } else {
    crop = region * factor;
  }
  // The size fields are public and can be set without read's check, so they are tested again
  // before they are used as divisors and output sizes.
  if (heightE <= 0) {
    throw ert_Error("%s: heightE = %i is smaller or equal zero", kCropInProcess, heightE);
  }
  if (widthE <= 0) {
    throw ert_Error("%s: widthE = %i is smaller or equal zero", kCropInProcess, widthE);
  }
  // A crop with no height or width (or NaN) becomes a 10 x 10 box around its centre; only the
  // height case warns.
  if (!(heightOf(crop) > 0)) {
    ert_warning("epi_CrpRszCnv::inProcess(): height of region of interest is zero");
    crop = ets_FloatRect(centreOf(crop), 10, 10);
  }
  if (!(widthOf(crop) > 0)) crop = ets_FloatRect(centreOf(crop), 10, 10);
  // The lock only grows a side. A 100 x 50 crop for a 128 x 128 output has dy*w 6400 below dx*h
  // 12800, so the height becomes 128*100/128 = 100.
  if (lockAspectRatioE) {
    const float dx = widthOf(crop);
    const float dy = heightOf(crop);
    const float width = static_cast<float>(widthE);
    const float height = static_cast<float>(heightE);
    if (dy * width > dx * height) {
      crop = ets_FloatRect(centreOf(crop), dy * width / height, dy);
    } else if (dx * height > dy * width) {
      crop = ets_FloatRect(centreOf(crop), dx, height * dx / width);
    }
  }

  ets_IntRect section;
  // Rounds the float crop to the integer pixel section that is resampled.
  section.import(crop, ebs_ROUND);
  // The gray output resamples gray pixels: another image gives its gray copy.
  eim_ByteImage grayInput;
  const eim_Image* pixels = &image;
  // pixels points either at the input or at the local gray copy, which lives until inProcess
  // returns.
  if (!image.pid().is(cropByteImageRow())) {
    grayInput = image;
    pixels = &grayInput;
  }
  // The rectangle rescale returns replaces crop, so the ROI and the mapped record, graph and
  // cluster follow it.
  crop = ets_FloatRect(output.rescale(*pixels, section, widthE, heightE));

  ets_FloatRect inside;
  // The part of the crop that lies inside the source image.
  inside.intersection(ets_FloatRect(0, 0, static_cast<float>(imageWidth),
                                    static_cast<float>(imageHeight)),
                      crop);
  const ets_IntRect cropFrame(crop);
  // Only with some overlap is the inside part mapped into output coordinates; if it misses any
  // output border, the pixels outside its polygon are toned down.
  if (widthOf(inside) * heightOf(inside) > 0) {
    inside.rescale(inside, cropFrame, widthE, heightE);
    if (inside.vecMinE.xE > 0 || inside.vecMinE.yE > 0 ||
        static_cast<float>(output.width()) > inside.vecMaxE.xE ||
        static_cast<float>(output.height()) > inside.vecMaxE.yE) {
      eim_ToneDownBckSpp().suppress(output, ets_IntPolygon(inside));
    }
  }

  // The ROI is stored in the input image's coordinates.
  carrier.set(epi_MAIN_ROI, ets_FloatRectObj(crop));

  if (outImageInfoIdE != epi_UNUSED) {
    eim_ImageInfo& outInfo =
        dynamic_cast<eim_ImageInfo&>(carrier.set(outImageInfoIdE, cropImageInfoRow()));
    outInfo = info;
    // The record's box is mapped with the integer crop frame and its polygon with the float crop.
    outInfo.boundingBoxE.rescale(outInfo.boundingBoxE, cropFrame, widthE, heightE);
    outInfo.boundingPolygonE.rescale(outInfo.boundingPolygonE, crop, widthE, heightE);
  }

  // A graph is mapped only when both slots are used and the input is present; a missing graph is
  // not an error here.
  if (outGraphIdE != epi_UNUSED && inGraphIdE != epi_UNUSED && carrier.contains(inGraphIdE)) {
    const ebs_ObjectPtr graph = carrier.held(inGraphIdE);
    // Requires an exact class id match with the spatial graph row.
    if (graph->pid().id() != spatialGraphRow().id()) {
      throw ert_Error("input graph '%s' of type '%s' is not a spatial graph", epi_name(inGraphIdE),
                      graph->pid().name());
    }
    // The local copy keeps source and destination apart even when the in and out slots are the
    // same.
    const egp_SpatialGraph source(dynamic_cast<const egp_SpatialGraph&>(*graph));
    dynamic_cast<egp_SpatialGraph&>(carrier.set(outGraphIdE, spatialGraphRow()))
        .rescale(source, cropFrame, widthE, heightE);
  }

  if (outPoiClusterIdE != epi_UNUSED && inPoiClusterIdE != epi_UNUSED &&
      carrier.contains(inPoiClusterIdE)) {
    const ebs_ObjectPtr cluster = carrier.held(inPoiClusterIdE);
    const ege_Cluster2D* points = ebs_objectAs<ege_Cluster2D>(*cluster, cropClusterRow());
    if (points == nullptr) {
      throw ert_Error("input poi cluster '%s' of type '%s' is not a ege_Cluster2D",
                      epi_name(inPoiClusterIdE), cluster->pid().name());
    }
    // Copied for the same reason as the graph, before set can reuse the slot's object.
    const ege_Cluster2D source(*points);
    dynamic_cast<ege_Cluster2D&>(carrier.set(outPoiClusterIdE, cropClusterRow()))
        .rescale(source, crop, static_cast<float>(widthE), static_cast<float>(heightE));
  }
}
