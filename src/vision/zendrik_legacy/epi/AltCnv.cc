/*
 * Aligns carrier slot objects to a reference. fitted chooses a 2D fit from the classes of the
 * source object and the reference. inProcess composes that fit with the optional pre and post
 * transforms, stores the result and applies it to each listed slot pair. srcIdArrE and dstIdArrE
 * are parallel lists, and add, read and free change both together. write and read handle the
 * fields in the same order: text uses keyed lines and a terminated pair list, binary uses plain
 * values and two integer arrays.
 */
#include "vision/zendrik_legacy/epi/AltCnv.h"

#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ege/ClassRegistry.h"
#include "vision/zendrik_legacy/ege/Cluster2D.h"
#include "vision/zendrik_legacy/egp/Alignment.h"
#include "vision/zendrik_legacy/eim/ClassRegistry.h"
#include "vision/zendrik_legacy/eim/ImageInfo.h"
#include "vision/zendrik_legacy/epi/ClassRegistry.h"
#include "vision/zendrik_legacy/epi/ClassRows.h"
#include "vision/zendrik_legacy/epi/ConverterRecord.h"
#include "vision/zendrik_legacy/esm/ArrayForm.h"
#include "vision/zendrik_legacy/ets/ClassRegistry.h"
#include "vision/zendrik_legacy/ets/Float3DAlt.h"
#include "vision/zendrik_legacy/ets/Rect.h"

namespace {

// The class rows this file dispatches on, taken from the registries by index.
const ebs_ClassId& altCnvRow() { return epi_classIdArrG[0x01D]; }
const ebs_ClassId& altImageInfoRow() { return eim_classIdArrG[0x00D]; }
const ebs_ClassId& altClusterRow() { return ege_classIdArrG[0x002]; }
const ebs_ClassId& altRectRow() { return ets_classIdArrG[0x013]; }

constexpr int32 kAltCnvVersion = 100;
// Every bit set selects all nodes. It is the default group and the selection used on the whole
// reduced graph.
constexpr uint32 kAllNodes = 0xFFFFFFFFu;

const char kAltCnvRead[] = "esm_InStream& epi_AltCnv::read( esm_InStream& inA )";

// The reference's class among those the fit takes.
enum RefKind { REF_RECT, REF_GRAPH, REF_CLUSTER };

// The 2D transform that maps the source object onto the reference.
ets_Float2DAlt fitted(const ebs_Object& sourceA, const ebs_Object& referenceA, uint32 sourceIdA,
                      ebs_BitField groupBfA, ets_AltType altTypeA) {
  const ets_FloatRect* rect = ebs_objectAs<ets_FloatRect>(referenceA, altRectRow());
  const egp_SpatialGraph* graph = ebs_objectAs<egp_SpatialGraph>(referenceA, spatialGraphRow());
  const ege_Cluster2D* cluster = ebs_objectAs<ege_Cluster2D>(referenceA, altClusterRow());
  if (rect == nullptr && graph == nullptr && cluster == nullptr) {
    throw ert_Error(
        "inProcess(): 'dst ref obj ref' holds class '%s', which is not a rectangle, a spatial "
        "graph or a point cluster",
        referenceA.pid().name());
  }
  // If the reference matched more than one row, rectangle wins over graph and graph over cluster.
  const RefKind kind = rect != nullptr ? REF_RECT : graph != nullptr ? REF_GRAPH : REF_CLUSTER;
  egp_SpatialGraph reduced;
  // Only a graph reference is reduced, to the nodes groupBfA selects. The point and box fits below
  // use this reduced graph.
  if (kind == REF_GRAPH) reduced = graph->subGraph(groupBfA, nullptr);
  // The box of the reference, for the fits from a box.
  auto referenceBox = [&]() {
    if (kind == REF_RECT) return *rect;
    if (kind == REF_GRAPH) return reduced.boundingBoxXY(ebs_BitField(kAllNodes));
    return cluster->boundingBox();
  };

  ets_FloatRect sourceBox;
  // Source classes are tried in this order. Point sets return their own fit early, and the others
  // fall through to the box fit at the end.
  if (const eim_ImageInfo* info = ebs_objectAs<eim_ImageInfo>(sourceA, altImageInfoRow())) {
    sourceBox = info->boundingBoxE;
  } else if (const eim_Image* image = ebs_objectAs<eim_Image>(sourceA, imageRow())) {
    // An image's frame runs from the origin to its width and height; for example, 640 by 480 gives
    // the box (0, 0, 640, 480).
    sourceBox = ets_FloatRect(0, 0, static_cast<float>(image->width()),
                              static_cast<float>(image->height()));
  } else if (const ege_Cluster2D* points = ebs_objectAs<ege_Cluster2D>(sourceA, altClusterRow())) {
    // Cluster to graph fits onto the points of every node of the reduced graph. With a rectangle
    // reference, the cluster falls through to its own bounding box.
    if (kind == REF_GRAPH) return points->alt(reduced.clusterXY(ebs_BitField(kAllNodes)), altTypeA);
    if (kind == REF_CLUSTER) return points->alt(*cluster, altTypeA);
    sourceBox = points->boundingBox();
  } else if (const egp_SpatialGraph* nodes =
                 ebs_objectAs<egp_SpatialGraph>(sourceA, spatialGraphRow())) {
    // Graph to graph reduces both sides by the same group bits before egp_float2DAlt fits them.
    if (kind == REF_GRAPH) return egp_float2DAlt(nodes->subGraph(groupBfA, nullptr), reduced, altTypeA);
    if (kind == REF_CLUSTER) return nodes->clusterXY(groupBfA).alt(*cluster, altTypeA);
    // Graph to rectangle uses only the group's nodes to span the source box.
    sourceBox = nodes->boundingBoxXY(groupBfA);
  } else {
    throw ert_Error(
        "inProcess(): slot '%s' of 'src ref obj id' holds class '%s', which cannot be fitted to "
        "the '%s' of 'dst ref obj ref'",
        epi_name(static_cast<epi_DCRID>(sourceIdA)), sourceA.pid().name(),
        referenceA.pid().name());
  }
  // Box-to-box fit of the chosen source box onto the reference box.
  return sourceBox.alt(referenceBox(), altTypeA);
}

}  // namespace

// Defaults: main spatial graph as source, all nodes, a rigid fit, the result in the temporary slot
// and a 128 x 128 warp size.
epi_AltCnv::epi_AltCnv()
    : srcRefObjIdE(epi_MAIN_SPATIAL_GRAPH),
      groupBfE(kAllNodes),
      altTypeE(ets_RIGID),
      effAltIdE(epi_TEMP_ALT),
      widthE(128),
      heightE(128) {
  processApprovedOnlyE = false;
}

// Delegates to the default constructor, then copy assignment overwrites every field.
epi_AltCnv::epi_AltCnv(const epi_AltCnv& cnvA) : epi_AltCnv() { *this = cnvA; }

epi_AltCnv::epi_AltCnv(const ebs_Object& objectA) : epi_AltCnv() { *this = objectA; }

ebs_Object& epi_AltCnv::operator=(const ebs_Object& objectA) {
  return ebs_assignAs<epi_AltCnv>(*this, objectA, altCnvRow(),
                                  "ebs_Object& epi_AltCnv::operator=( const ebs_Object& objectA )");
}

epi_Module& epi_AltCnv::operator=(const epi_Module& moduleA) {
  // Routed through the ebs_Object overload, so a module of another class meets that overload's
  // class check.
  operator=(static_cast<const ebs_Object&>(moduleA));
  return *this;
}

epi_AltCnv& epi_AltCnv::operator=(const epi_AltCnv& cnvA) {
  if (this == &cnvA) return *this;
  epi_Module::operator=(static_cast<const epi_Module&>(cnvA));
  srcRefObjIdE = cnvA.srcRefObjIdE;
  dstRefObjRefE = cnvA.dstRefObjRefE;
  groupBfE = cnvA.groupBfE;
  altTypeE = cnvA.altTypeE;
  preAltRefE = cnvA.preAltRefE;
  postAltRefE = cnvA.postAltRefE;
  effAltIdE = cnvA.effAltIdE;
  srcIdArrE = cnvA.srcIdArrE;
  dstIdArrE = cnvA.dstIdArrE;
  widthE = cnvA.widthE;
  heightE = cnvA.heightE;
  return *this;
}

const ebs_ClassId& epi_AltCnv::pid() const { return altCnvRow(); }

esm_OutStream& epi_AltCnv::write(esm_OutStream& outA) const {
  epi_Module::write(outA);
  epi_writeConverterVersion(outA, pid(), kAltCnvVersion);
  epi_writeEnumField(outA, "src ref obj id =     ", srcRefObjIdE);
  ebs_writeField(outA, "dst ref obj ref =    ", dstRefObjRefE);
  ebs_writeField(outA, "group bf =           ", groupBfE);
  // Text writes the alt type through its stream operator; binary writes it as an int32, which read
  // range-checks.
  if (outA.ascii()) {
    outA.write("alt type =           ");
    outA << altTypeE;
    outA.write('\n');
  } else {
    outA.write(static_cast<int32>(altTypeE));
  }
  ebs_writeField(outA, "pre alt ref =        ", preAltRefE);
  ebs_writeField(outA, "post alt ref =       ", postAltRefE);
  epi_writeEnumField(outA, "eff alt id =         ", effAltIdE);
  // Text lists one pair per line by slot name and closes the list with end_of_list, which read's
  // loop waits for.
  if (outA.ascii()) {
    outA.write("transform following objects:\n");
    for (int32 i = 0; i < srcIdArrE.size(); ++i) {
      outA << static_cast<epi_DCRID>(srcIdArrE[i]);
      outA.write(" to ");
      outA << static_cast<epi_DCRID>(dstIdArrE[i]);
      outA.write('\n');
    }
    outA.write("end_of_list\n");
  } else {
    // Binary stores the two lists as separate arrays, and read refuses them if their lengths
    // differ.
    srcIdArrE.writeData(outA);
    dstIdArrE.writeData(outA);
  }
  ebs_writeField(outA, "width =           ", widthE);
  ebs_writeField(outA, "height =          ", heightE);
  epi_writeConverterEnd(outA, pid());
  return outA;
}

esm_InStream& epi_AltCnv::read(esm_InStream& inA) {
  epi_Module::read(inA);
  epi_readConverterVersion(inA, pid(), kAltCnvVersion);
  epi_readEnumField(inA, "src ref obj id =", srcRefObjIdE);
  ebs_readField(inA, "dst ref obj ref =", dstRefObjRefE);
  ebs_readField(inA, "group bf =", groupBfE);
  if (inA.ascii()) {
    inA.check("alt type =");
    inA >> altTypeE;
  } else {
    int32 altType = 0;
    inA.read(altType);
    // Binary values outside ets_IDENTITY..ets_RIGID_MIRROR_L2 are refused; the text path relies on
    // the stream operator.
    if (altType < ets_IDENTITY || altType > ets_RIGID_MIRROR_L2) {
      inA.parseError("%s: undefined alt type %i", kAltCnvRead, altType);
    }
    altTypeE = static_cast<ets_AltType>(altType);
  }
  ebs_readField(inA, "pre alt ref =", preAltRefE);
  ebs_readField(inA, "post alt ref =", postAltRefE);
  epi_readEnumField(inA, "eff alt id =", effAltIdE);
  if (inA.ascii()) {
    inA.check("transform following objects:");
    // Each round skips whitespace, stops at end_of_list, fails at end of input, or else reads one
    // "source to target" pair.
    for (;;) {
      esm_cws(inA);
      if (inA.take("end_of_list")) break;
      if (inA._eof()) inA.parseError("%s: 'end_of_list' expected", kAltCnvRead);
      epi_DCRID source;
      epi_DCRID target;
      inA >> source;
      inA.check("to");
      inA >> target;
      // Pairs are appended to any already held, so reading into a filled converter extends its
      // list.
      add(source, target);
    }
  } else {
    ebs_IntArr sources;
    ebs_IntArr targets;
    sources.readData(inA);
    targets.readData(inA);
    // The lengths are compared before appending, to keep the two lists parallel.
    if (sources.size() != targets.size()) {
      inA.parseError("%s: %i source slots but %i target slots", kAltCnvRead, sources.size(),
                     targets.size());
    }
    srcIdArrE.add(sources);
    dstIdArrE.add(targets);
  }
  ebs_readField(inA, "width =", widthE);
  ebs_readField(inA, "height =", heightE);
  epi_readConverterEnd(inA);
  return inA;
}

void epi_AltCnv::collectivate() {
  dstRefObjRefE.objectFRPtr().collectivate();
  if (!preAltRefE.empty()) preAltRefE.ptr()->collectivate();
  if (!postAltRefE.empty()) postAltRefE.ptr()->collectivate();
}

void epi_AltCnv::free() {
  epi_Module::free();
  dstRefObjRefE.free();
  preAltRefE.free();
  postAltRefE.free();
  srcIdArrE.size(0, false);
  dstIdArrE.size(0, false);
}

void epi_AltCnv::add(uint32 sourceA, uint32 targetA) {
  // Both lists grow together. Ids are stored as int32 and cast back to uint32 in inProcess, so the
  // value round-trips.
  srcIdArrE.add(static_cast<int32>(sourceA));
  dstIdArrE.add(static_cast<int32>(targetA));
}

void epi_AltCnv::inProcess() const {
  epi_CommonDCR& carrier = outDCR();
  ets_Float3DAlt alt;
  // The transform stays the identity when the source slot is missing, the reference is empty or
  // its pointer is null.
  alt.setIdentity();
  if (carrier.contains(srcRefObjIdE) && !dstRefObjRefE.empty()) {
    const ebs_Object* reference = dstRefObjRefE.ptr();
    if (reference != nullptr) {
      alt = fitted(carrier.object(srcRefObjIdE), *reference, srcRefObjIdE, groupBfE, altTypeE);
    }
  }
  // Pre goes on the right and post on the left. Since points are mapped as alt * point, pre acts
  // on a point first and post last.
  if (!preAltRefE.empty()) alt = alt * ets_Float3DAlt(*preAltRefE.ptr());
  if (!postAltRefE.empty()) alt = ets_Float3DAlt(*postAltRefE.ptr()) * alt;
  // With epi_UNUSED the transform is not stored, but it is still applied below.
  if (effAltIdE != epi_UNUSED) carrier.set(effAltIdE, alt);

  // Images, clusters and records take the 2D part; graphs below take the full 3D transform.
  const ets_Float2DAlt planar = alt.xy();
  ebs_ObjectPtr lastGraph;
  ebs_ObjectPtr lastInfo;
  for (int32 i = 0; i < srcIdArrE.size(); ++i) {
    const uint32 sourceId = static_cast<uint32>(srcIdArrE[i]);
    // Pairs whose source slot is absent are skipped without error.
    if (!carrier.contains(sourceId)) continue;
    const ebs_ObjectPtr source = carrier.slotSet().objectRef(static_cast<int32>(sourceId)).objectPtr();
    const ebs_Object& object = carrier.object(sourceId);
    // The target slot holds an object of the source's class. When it is the same object as the
    // source, the copy steps below are skipped and it is transformed in place.
    ebs_Object& target = carrier.set(static_cast<uint32>(dstIdArrE[i]), object.pid());
    const bool inPlace = &target == &object;
    if (const eim_Image* image = ebs_objectAs<eim_Image>(object, imageRow())) {
      dynamic_cast<eim_Image&>(target).warp(*image, planar, widthE, heightE);
    } else if (object.pid().is(spatialGraphRow())) {
      egp_SpatialGraph& graph = dynamic_cast<egp_SpatialGraph&>(target);
      if (!inPlace) graph = object;
      // Every node is mapped, not only the nodes the group selected for the fit.
      for (int32 n = 0; n < graph.numberOfNodes(); ++n) graph.position(n) = alt * graph.position(n);
      // Only the last graph and the last record in the list are kept for the step after the loop.
      lastGraph = &target;
    } else if (object.pid().is(altClusterRow())) {
      ege_Cluster2D& cluster = dynamic_cast<ege_Cluster2D&>(target);
      if (!inPlace) cluster = object;
      cluster.transform(planar);
    } else if (object.pid().is(altImageInfoRow())) {
      eim_ImageInfo& info = dynamic_cast<eim_ImageInfo&>(target);
      if (!inPlace) info = object;
      info.boundingBoxE.transform(planar);
      info.boundingPolygonE.transform(planar);
      lastInfo = &target;
    } else {
      throw ert_Error("inProcess(): object of id '%s' is '%s' and cannot be converted",
                      epi_name(static_cast<epi_DCRID>(sourceId)), object.pid().name());
    }
  }
  // When both a graph and a record were converted, the record's box and polygon are replaced by
  // the graph's own, overwriting the 2D-transformed ones.
  if (!lastGraph.null() && !lastInfo.null()) {
    const egp_SpatialGraph& graph = dynamic_cast<const egp_SpatialGraph&>(*lastGraph);
    eim_ImageInfo& info = dynamic_cast<eim_ImageInfo&>(*lastInfo);
    info.boundingBoxE = graph.boundingBoxXY(ebs_BitField(kAllNodes));
    info.boundingPolygonE = graph.boundingPolygonXY();
  }
}

epi_AltCnvPtr& epi_AltCnvPtr::operator=(const ebs_ObjectPtr& objectPtrA) {
  // A null pointer empties this one instead of failing the class check.
  if (objectPtrA.null()) {
    free();
    return *this;
  }
  epi_AltCnv* cnv = ebs_objectAs<epi_AltCnv>(*objectPtrA, altCnvRow());
  if (cnv == nullptr) {
    throw ert_Error(
        "epi_AltCnvPtr& epi_AltCnvPtr::operator=( const ebs_ObjectPtr& objectPtrA ): cannot "
        "convert class '%s*' to '%s*'",
        objectPtrA->pid().name(), altCnvRow().name());
  }
  epi_ModulePtr::operator=(cnv);
  return *this;
}

// A linear search of bA for each element keeps the order and repeats of aA. For example, a
// {1,2,2,3} with b {2,3} gives {2,2,3}.
ebs_IntArr epi_intersection(const ebs_IntArr& aA, const ebs_IntArr& bA) {
  ebs_IntArr result;
  for (int32 i = 0; i < aA.size(); ++i) {
    if (bA.contains(aA[i])) result.add(aA[i]);
  }
  return result;
}
