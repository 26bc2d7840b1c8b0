/*
 * Implements the two graph correction converters: copying and class-checked assignment, their
 * records, and the run on the carrier. Both read their inputs from outDCR(), check that every
 * required input exists, and only then fill output slots, so a missing input leaves the carrier
 * unchanged. Records go module base block, version, slot ids, end marker, and read takes the
 * fields in the same order that write puts them. The version read back for the topology converter
 * chooses between two forms of its graph references.
 */
#include "vision/zendrik_legacy/epi/GraphCnv.h"

#include <cmath>

#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/egp/Alignment.h"
#include "vision/zendrik_legacy/eim/ByteImage.h"
#include "vision/zendrik_legacy/eim/ClassRegistry.h"
#include "vision/zendrik_legacy/eim/ImageInfo.h"
#include "vision/zendrik_legacy/epi/ClassRegistry.h"
#include "vision/zendrik_legacy/epi/ClassRows.h"
#include "vision/zendrik_legacy/epi/ConverterRecord.h"

namespace {

// Class rows are looked up by index in the registries; pid() returns the first two, and set()
// creates outputs of the row it is given.
const ebs_ClassId& posCorCnvRow() { return epi_classIdArrG[0x013]; }
const ebs_ClassId& spcGrpCnvRow() { return epi_classIdArrG[0x016]; }
const ebs_ClassId& graphByteImageRow() { return eim_classIdArrG[0x005]; }
const ebs_ClassId& graphImageInfoRow() { return eim_classIdArrG[0x00D]; }

// Written as the record version; readGraphRef treats any version above 200 as the newer form.
constexpr int32 kPosCorCnvVersion = 200;
constexpr int32 kSpcGrpCnvVersion = 201;
// All 32 bits set; every graph call below gets this same mask.
constexpr uint32 kEveryNode = 0xFFFFFFFFu;
constexpr int32 kReadAccess = 4;

// Prefixes for the error texts, so messages name the method that failed.
const char kPosCorInProcess[] = "void epi_PosCorCnv::inProcess() const";
const char kSpcGrpInProcess[] = "void epi_SpcGrpCnv::inProcess() const";

// The reference's graph, loaded when only named: it must be accessible and
// exactly a spatial graph.
const egp_SpatialGraph& referencedGraph(const ebs_ObjectFRef& refA, const char* whatA) {
  // The access check comes before ptr(), so a reference that cannot be reached raises this error
  // instead of being loaded.
  if (!refA.accessible(kReadAccess)) throw ert_Error("%s: cannot access %s", kSpcGrpInProcess, whatA);
  const ebs_Object* object = refA.ptr();
  // An exact id match, so a class derived from the spatial graph is refused here even though the
  // cast below would take it; a null object is reported as type 'NULL'.
  if (object == nullptr || object->pid().id() != spatialGraphRow().id()) {
    throw ert_Error("%s: %s ( type '%s' ) has to be a spatial graph", kSpcGrpInProcess, whatA,
                    object == nullptr ? "NULL" : object->pid().name());
  }
  return dynamic_cast<const egp_SpatialGraph&>(*object);
}

// A graph reference of the record: from version 2.01 on "<key> =" and the
// reference, before it "<key>" and the older file-reference form.
void readGraphRef(esm_InStream& inA, const char* keyA, int32 versionA, ebs_ObjectFRef& refA) {
  // Version 2.01 records use the key with " =" and the current reference form.
  if (versionA > 200) {
    ebs_readField(inA, (std::string(keyA) + " =").c_str(), refA);
    return;
  }
  // Only text records carry the key; binary ones go straight to the reference.
  if (inA.ascii()) inA.check(keyA);
  // The older form is read into a file-reference pointer and then moved into the reference.
  ebs_ObjectFRPtr old;
  ebs_read_deprecated(inA, &old);
  refA.objectFRPtr(old);
}

}  // namespace

// ---------------------------------------------------------------------------
// epi_PosCorCnv

epi_PosCorCnv::epi_PosCorCnv()
    : inImageIdE(epi_MAIN_BYTE_IMAGE),
      inImageInfoIdE(epi_MAIN_IMAGE_INFO),
      inSpatialGraphIdE(epi_MAIN_SPATIAL_GRAPH),
      outImageIdE(epi_MAIN_BYTE_IMAGE),
      outImageInfoIdE(epi_MAIN_IMAGE_INFO),
      outSpatialGraphIdE(epi_MAIN_SPATIAL_GRAPH),
      lastRotationE(1, 0, 0, 0, 1, 0, 0, 0, 1) {
  processApprovedOnlyE = false;
}

// Delegates to the default constructor first, so lastCenterE and lastRotationE start from
// defaults; the assignment does not copy them.
epi_PosCorCnv::epi_PosCorCnv(const epi_PosCorCnv& cnvA) : epi_PosCorCnv() { *this = cnvA; }

// Goes through the object assignment, which checks the class of objectA.
epi_PosCorCnv::epi_PosCorCnv(const ebs_Object& objectA) : epi_PosCorCnv() { *this = objectA; }

ebs_Object& epi_PosCorCnv::operator=(const ebs_Object& objectA) {
  return ebs_assignAs<epi_PosCorCnv>(
      *this, objectA, posCorCnvRow(), "ebs_Object& epi_PosCorCnv::operator=( const ebs_Object& objectA ) ");
}

epi_Module& epi_PosCorCnv::operator=(const epi_Module& moduleA) {
  // Forwards to the object overload so that a module of another class goes through the same check.
  operator=(static_cast<const ebs_Object&>(moduleA));
  return *this;
}

// lastCenterE and lastRotationE are left out, so a copy reports its own last run, or the identity
// matrix before any run.
epi_PosCorCnv& epi_PosCorCnv::operator=(const epi_PosCorCnv& cnvA) {
  if (this == &cnvA) return *this;
  epi_Module::operator=(static_cast<const epi_Module&>(cnvA));
  inImageIdE = cnvA.inImageIdE;
  inImageInfoIdE = cnvA.inImageInfoIdE;
  inSpatialGraphIdE = cnvA.inSpatialGraphIdE;
  outImageIdE = cnvA.outImageIdE;
  outImageInfoIdE = cnvA.outImageInfoIdE;
  outSpatialGraphIdE = cnvA.outSpatialGraphIdE;
  return *this;
}

const ebs_ClassId& epi_PosCorCnv::pid() const { return posCorCnvRow(); }

// read below expects these fields in this same order.
esm_OutStream& epi_PosCorCnv::write(esm_OutStream& outA) const {
  epi_Module::write(outA);
  epi_writeConverterVersion(outA, pid(), kPosCorCnvVersion);
  epi_writeEnumField(outA, "in image id =           ", inImageIdE);
  epi_writeEnumField(outA, "in image info id =      ", inImageInfoIdE);
  epi_writeEnumField(outA, "in spatial graph id =   ", inSpatialGraphIdE);
  epi_writeEnumField(outA, "out image id =          ", outImageIdE);
  epi_writeEnumField(outA, "out image info id =     ", outImageInfoIdE);
  epi_writeEnumField(outA, "out spatial graph id =  ", outSpatialGraphIdE);
  epi_writeConverterEnd(outA, pid());
  return outA;
}

esm_InStream& epi_PosCorCnv::read(esm_InStream& inA) {
  epi_Module::read(inA);
  epi_readConverterVersion(inA, pid(), kPosCorCnvVersion);
  epi_readEnumField(inA, "in image id =", inImageIdE);
  epi_readEnumField(inA, "in image info id =", inImageInfoIdE);
  epi_readEnumField(inA, "in spatial graph id =", inSpatialGraphIdE);
  epi_readEnumField(inA, "out image id =", outImageIdE);
  epi_readEnumField(inA, "out image info id =", outImageInfoIdE);
  epi_readEnumField(inA, "out spatial graph id =", outSpatialGraphIdE);
  epi_readConverterEnd(inA);
  return inA;
}

// All three inputs are checked before any output slot is set, so a missing input raises an error
// with the carrier unchanged.
void epi_PosCorCnv::inProcess() const {
  epi_CommonDCR& carrier = outDCR();
  if (!carrier.contains(inImageIdE)) {
    throw ert_Error("%s: input image '%s' not found in data carrier", kPosCorInProcess,
                    epi_name(inImageIdE));
  }
  if (!carrier.contains(inImageInfoIdE)) {
    throw ert_Error("%s: input image info '%s' not found in data carrier", kPosCorInProcess,
                    epi_name(inImageInfoIdE));
  }
  if (!carrier.contains(inSpatialGraphIdE)) {
    throw ert_Error("%s: input graph '%s' not found in data carrier", kPosCorInProcess,
                    epi_name(inSpatialGraphIdE));
  }
  // With the default ids each output slot is its input's slot; set() may hand back the input
  // object, and these held pointers keep the inputs alive for the whole run.
  const ebs_ObjectPtr heldImage = carrier.held(inImageIdE);
  const ebs_ObjectPtr heldInfo = carrier.held(inImageInfoIdE);
  const ebs_ObjectPtr heldGraph = carrier.held(inSpatialGraphIdE);
  const eim_Image& image = carrier.image(inImageIdE);
  const eim_ImageInfo& info = carrier.imageInfo(inImageInfoIdE);
  const egp_SpatialGraph& graph = carrier.spatialGraph(inSpatialGraphIdE);
  eim_ByteImage& outImage =
      dynamic_cast<eim_ByteImage&>(carrier.set(outImageIdE, graphByteImageRow()));
  eim_ImageInfo& outInfo =
      dynamic_cast<eim_ImageInfo&>(carrier.set(outImageInfoIdE, graphImageInfoRow()));
  egp_SpatialGraph& outGraph =
      dynamic_cast<egp_SpatialGraph&>(carrier.set(outSpatialGraphIdE, spatialGraphRow()));
  outInfo = info;

  // The centre is rounded to whole pixels with floor(v + 0.5): 12.5 gives 13, -0.5 gives 0 and
  // 3.49 gives 3. Its z value is kept as it is.
  ets_Float3DVec centre = graph.center(ebs_BitField(kEveryNode));
  const int32 x = static_cast<int32>(std::floor(static_cast<double>(centre.xE) + 0.5));
  const int32 y = static_cast<int32>(std::floor(static_cast<double>(centre.yE) + 0.5));
  centre.xE = static_cast<float>(x);
  centre.yE = static_cast<float>(y);
  lastCenterE = centre;
  // The stored rotation is set even when no rotation is done below.
  const float slant = egp_slant(graph);
  lastRotationE.setRotationZ(-slant);

  // For a 640 by 480 image, x must lie in 0..639 and y in 0..479.
  const bool inside = x >= 0 && x < image.width() && y >= 0 && y < image.height();
  // Slants with a magnitude below 1e-20 count as zero.
  if (std::fabs(slant) >= 1e-20f && inside) {
    // The output graph takes this copy of the input and is then turned by -slant about the same
    // rounded centre that the image is rotated about by +slant.
    const egp_SpatialGraph source(graph);
    outImage.rotate(image, slant, ets_Int2DVec(x, y));
    outGraph = source;
    outGraph.rotateZ(-slant, centre, ebs_BitField(kEveryNode));
  } else {
    // The address checks skip the copy when set() returned the input object itself.
    if (&outImage != &image) outImage = image;
    if (&outGraph != &graph) outGraph = graph;
  }
  // Box, polygon and principal matrix always come from the output graph, in both branches.
  outInfo.boundingBoxE = outGraph.boundingBoxXY(ebs_BitField(kEveryNode));
  outInfo.boundingPolygonE = outGraph.boundingPolygonXY();
  outInfo.principalMatE = outGraph.principalMat();
}

// ---------------------------------------------------------------------------
// epi_SpcGrpCnv

epi_SpcGrpCnv::epi_SpcGrpCnv()
    : inSpatialGraphIdE(epi_MAIN_SPATIAL_GRAPH),
      outSpatialGraphIdE(epi_MAIN_SPATIAL_GRAPH),
      outImageInfoIdE(epi_MAIN_IMAGE_INFO) {
  processApprovedOnlyE = false;
}

epi_SpcGrpCnv::epi_SpcGrpCnv(const epi_SpcGrpCnv& cnvA) : epi_SpcGrpCnv() { *this = cnvA; }

epi_SpcGrpCnv::epi_SpcGrpCnv(const ebs_Object& objectA) : epi_SpcGrpCnv() { *this = objectA; }

ebs_Object& epi_SpcGrpCnv::operator=(const ebs_Object& objectA) {
  return ebs_assignAs<epi_SpcGrpCnv>(
      *this, objectA, spcGrpCnvRow(), "ebs_Object& epi_SpcGrpCnv::operator=( const ebs_Object& objectA ) ");
}

epi_Module& epi_SpcGrpCnv::operator=(const epi_Module& moduleA) {
  operator=(static_cast<const ebs_Object&>(moduleA));
  return *this;
}

epi_SpcGrpCnv& epi_SpcGrpCnv::operator=(const epi_SpcGrpCnv& cnvA) {
  if (this == &cnvA) return *this;
  epi_Module::operator=(static_cast<const epi_Module&>(cnvA));
  inSpatialGraphIdE = cnvA.inSpatialGraphIdE;
  outSpatialGraphIdE = cnvA.outSpatialGraphIdE;
  outImageInfoIdE = cnvA.outImageInfoIdE;
  inputReferenceGraphE = cnvA.inputReferenceGraphE;
  outputGraphE = cnvA.outputGraphE;
  return *this;
}

const ebs_ClassId& epi_SpcGrpCnv::pid() const { return spcGrpCnvRow(); }

esm_OutStream& epi_SpcGrpCnv::write(esm_OutStream& outA) const {
  epi_Module::write(outA);
  epi_writeConverterVersion(outA, pid(), kSpcGrpCnvVersion);
  epi_writeEnumField(outA, "in spatial graph id =   ", inSpatialGraphIdE);
  epi_writeEnumField(outA, "out spatial graph id =  ", outSpatialGraphIdE);
  epi_writeEnumField(outA, "out image info id =     ", outImageInfoIdE);
  ebs_writeField(outA, "input reference graph = ", inputReferenceGraphE);
  ebs_writeField(outA, "output graph =          ", outputGraphE);
  epi_writeConverterEnd(outA, pid());
  return outA;
}

esm_InStream& epi_SpcGrpCnv::read(esm_InStream& inA) {
  epi_Module::read(inA);
  const int32 version = epi_readConverterVersion(inA, pid(), kSpcGrpCnvVersion);
  epi_readEnumField(inA, "in spatial graph id =", inSpatialGraphIdE);
  epi_readEnumField(inA, "out spatial graph id =", outSpatialGraphIdE);
  epi_readEnumField(inA, "out image info id =", outImageInfoIdE);
  readGraphRef(inA, "input reference graph", version, inputReferenceGraphE);
  readGraphRef(inA, "output graph", version, outputGraphE);
  epi_readConverterEnd(inA);
  return inA;
}

void epi_SpcGrpCnv::collectivate() {
  inputReferenceGraphE.objectFRPtr().collectivate();
  outputGraphE.objectFRPtr().collectivate();
}

// The input, template and reference are all checked before the output slot is set, so a failed
// check leaves the carrier unchanged.
void epi_SpcGrpCnv::inProcess() const {
  epi_CommonDCR& carrier = outDCR();
  if (!carrier.contains(inSpatialGraphIdE)) {
    throw ert_Error("%s: input graph '%s' not found in data carrier", kSpcGrpInProcess,
                    epi_name(inSpatialGraphIdE));
  }
  const egp_SpatialGraph& templateGraph = referencedGraph(outputGraphE, "output graph");
  const egp_SpatialGraph& reference = referencedGraph(inputReferenceGraphE, "input reference graph");
  // A copy, because the output slot may hold the input object, which warpSimilarXY overwrites
  // while it still reads the input.
  const egp_SpatialGraph input(carrier.spatialGraph(inSpatialGraphIdE));
  egp_SpatialGraph& output =
      dynamic_cast<egp_SpatialGraph&>(carrier.set(outSpatialGraphIdE, spatialGraphRow()));
  output.warpSimilarXY(templateGraph, reference, input, ebs_BitField(kEveryNode));
  output.principalMat(input.principalMat());
  // Without a record in that slot the run ends after the graph is written; unlike the slant
  // correction, no record is created here and no principal matrix is stored in it.
  if (!carrier.contains(outImageInfoIdE)) return;
  eim_ImageInfo& info = carrier.imageInfo(outImageInfoIdE);
  info.boundingBoxE = output.boundingBoxXY(ebs_BitField(kEveryNode));
  info.boundingPolygonE = output.boundingPolygonXY();
}
