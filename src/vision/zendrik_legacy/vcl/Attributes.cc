/*
 * Gathers a face's measured properties from a data carrier into one keyed set of float values, and
 * turns a selection of attribute records into a float feature vector. vcl_getAllAttributes clears
 * the output set and fills it in a fixed order: pose angles, eye distance, light vector, age, then
 * the carrier's attribute slot. vcl_attrVec reads that set back through the selection records,
 * mapping or defaulting each value. vcl_toFloat and vcl_isNumber accept the same four numeric
 * object classes. The anonymous helpers resolve class rows by position in the shared registries
 * and compute 3D distances.
 */
#include "vision/zendrik_legacy/vcl/Attributes.h"

#include <cmath>

#include "vision/zendrik_legacy/ebs/ClassRegistry.h"
#include "vision/zendrik_legacy/ebs/NumberObj.h"
#include "vision/zendrik_legacy/ets/ClassRegistry.h"
#include "vision/zendrik_legacy/ets/VectorMap.h"
#include "vision/zendrik_legacy/vcl/ClassRows.h"
#include "vision/zendrik_legacy/vop/ScriptSclOp.h"

namespace {

// Each row is a fixed position in a shared class table, and ebs_objectAs and pid().is compare
// against it, so the index must follow that table's layout.
const ebs_ClassId& attrFloatObjRow() { return ebs_classIdArrG[0x19]; }
const ebs_ClassId& attrIntObjRow() { return ebs_classIdArrG[0x1A]; }
const ebs_ClassId& attrStringObjRow() { return ebs_classIdArrG[0x1B]; }
const ebs_ClassId& attrDoubleObjRow() { return ebs_classIdArrG[0x1F]; }
const ebs_ClassId& attrInt64ObjRow() { return ebs_classIdArrG[0x25]; }
const ebs_ClassId& attrFloatVecRow() { return ets_classIdArrG[0x14]; }
const ebs_ClassId& attrScalarOperatorRow() { return ets_classIdArrG[0x31]; }

// vcl_getAllAttributes writes these same strings as literals, so a renamed key must change in both
// places.
const char* const kBuiltInNames[] = {"tilt",    "pan",     "roll",    "eye-dist", "light-x",
                                     "light-y", "light-z", "light-a", "age"};

// The length of aA - bA, in double precision.
float attrDistance3D(const ets_Float3DVec& aA, const ets_Float3DVec& bA) {
  // Each coordinate is widened before subtracting, so the difference is taken in double; points
  // (3,4,0) and (0,0,0) give 5.
  const double dx = static_cast<double>(aA.xE) - bA.xE;
  const double dy = static_cast<double>(aA.yE) - bA.yE;
  const double dz = static_cast<double>(aA.zE) - bA.zE;
  return static_cast<float>(sqrt(dx * dx + dy * dy + dz * dz));
}

// The entry under the key when it holds an object, else null.
const ebs_Object* attrEntry(const ebs_ObjectSSet& setA, const char* keyA) {
  const ebs_String key(keyA);
  // An absent key gives a negative index and is checked first, so objectRef is only asked for keys
  // the set holds.
  if (setA.index(key) < 0) return nullptr;
  const ebs_ObjectRef& entry = setA.objectRef(key);
  return entry.empty() ? nullptr : entry.ptr();
}

}  // namespace

ebs_StringArr vcl_builtInAttributeNames() {
  ebs_StringList names;
  for (const char* name : kBuiltInNames) names.add(name);
  return ebs_StringArr(names);
}

void vcl_getAllAttributes(const epi_CommonDCR& dcrA, ebs_ObjectSSet& outSetA,
                          vde_EulerConvention conventionA) {
  static const char kFunction[] =
      "void vcl_getAllAttributes( const epi_CommonDCR& dcrA, ebs_ObjectSSet& outSetA, "
      "vde_EulerConvention conventionA )";
  // The set is emptied first, so keys from an earlier call never survive into this one.
  outSetA.free();
  if (dcrA.contains(epi_MAIN_SPATIAL_GRAPH)) {
    const egp_SpatialGraph& graph = dcrA.spatialGraph(epi_MAIN_SPATIAL_GRAPH);
    const ets_Float3DVec pose = vde_poseVec(graph.principalMat(), conventionA);
    outSetA.setFloat(ebs_String("tilt"), pose.xE);
    outSetA.setFloat(ebs_String("pan"), pose.yE);
    outSetA.setFloat(ebs_String("roll"), pose.zE);
    // The positions are taken at the ids' places in the id list.
    const ebs_IntArr ids = graph.idArr(ebs_BitField(0xFFFFFFFFu));
    int32 eye0 = -1;
    int32 eye1 = -1;
    // Only the first index of each id is kept; later repeats of id 0 or 1 are ignored.
    for (int32 i = 0; i < ids.size(); ++i) {
      if (ids[i] == 0 && eye0 < 0) eye0 = i;
      if (ids[i] == 1 && eye1 < 0) eye1 = i;
    }
    // When either eye is missing, "eye-dist" is left out of the set rather than set to a sentinel.
    if (eye0 >= 0 && eye1 >= 0) {
      outSetA.setFloat(ebs_String("eye-dist"),
                       attrDistance3D(graph.position(eye0), graph.position(eye1)));
    }
  }
  if (dcrA.contains(epi_LIGHT_INFO)) {
    const ebs_ObjectRef& slot = dcrA.slotSet().objectRef(epi_LIGHT_INFO);
    const ets_FloatVec* light =
        slot.empty() ? nullptr : ebs_objectAs<ets_FloatVec>(*slot.ptr(), attrFloatVecRow());
    // Elements after the fourth are ignored; an empty slot or an object that is not an
    // ets_FloatVec leaves light null and takes the error path.
    if (light == nullptr || light->size() < 4) {
      throw ert_Error("%s:\ninvalid light vector", kFunction);
    }
    outSetA.setFloat(ebs_String("light-x"), (*light)[0]);
    outSetA.setFloat(ebs_String("light-y"), (*light)[1]);
    outSetA.setFloat(ebs_String("light-z"), (*light)[2]);
    outSetA.setFloat(ebs_String("light-a"), (*light)[3]);
  }
  if (dcrA.contains(epi_AGE)) {
    // An age slot that is not one of the four number classes makes vcl_toFloat throw, which aborts
    // the whole fill.
    outSetA.setFloat(ebs_String("age"), vcl_toFloat(dcrA.object(epi_AGE)));
  }
  if (dcrA.contains(epi_ATTRIBUTES)) {
    const ebs_ObjectRef& slot = dcrA.slotSet().objectRef(epi_ATTRIBUTES);
    const ebs_ObjectSSet* attributes =
        slot.empty() ? nullptr : ebs_objectAs<ebs_ObjectSSet>(*slot.ptr(), vcl_stringSetRow());
    // Inserting this set last is what lets a classifier's tag replace a built-in value under the
    // same key.
    if (attributes != nullptr) outSetA.insertSet(*attributes);
  }
}

float vcl_eyeDistance3D(const egp_SpatialGraph& graphA) {
  const ets_Float3DVec* eye0 = nullptr;
  const ets_Float3DVec* eye1 = nullptr;
  // The loop stops as soon as both ids have a position, so a repeat that comes after that point is
  // never read.
  for (int32 i = 0; i < graphA.numberOfNodes() && (eye0 == nullptr || eye1 == nullptr); ++i) {
    const int32 id = graphA.id(i);
    if (id == 0) eye0 = &graphA.position(i);
    if (id == 1) eye1 = &graphA.position(i);
  }
  // A real distance is never negative, so -1 cannot be mistaken for a measurement.
  if (eye0 == nullptr || eye1 == nullptr) return -1.0f;
  return attrDistance3D(*eye0, *eye1);
}

bool vcl_isNumber(const ebs_Object& objectA) {
  const ebs_ClassId& id = objectA.pid();
  // is() also accepts derived classes, so any subclass of these four counts as a number.
  return id.is(attrFloatObjRow()) || id.is(attrDoubleObjRow()) || id.is(attrIntObjRow()) ||
         id.is(attrInt64ObjRow());
}

float vcl_toFloat(const ebs_Object& objectA) {
  // A float is returned unchanged; the other three classes are narrowed, so an int64 of 16777217
  // comes back as 16777216.0f.
  if (auto number = ebs_objectAs<ebs_FloatObj>(objectA, attrFloatObjRow())) return number->value();
  if (auto number = ebs_objectAs<ebs_DoubleObj>(objectA, attrDoubleObjRow())) {
    return static_cast<float>(number->value());
  }
  if (auto number = ebs_objectAs<ebs_IntObj>(objectA, attrIntObjRow())) {
    return static_cast<float>(number->value());
  }
  if (auto number = ebs_objectAs<ebs_Int64Obj>(objectA, attrInt64ObjRow())) {
    return static_cast<float>(number->value());
  }
  throw ert_Error("%s:\nunhandled object '%s'\n", "float vcl_toFloat( const ebs_Object& objectA )",
                  objectA.pid().name());
}

ets_FloatVec vcl_attrVec(const ebs_ObjectSSet& attrSetA, const ebs_ObjectCollection& selectionA) {
  static const char kFunction[] =
      "ets_FloatVec vcl_attrVec( const ebs_ObjectSSet& attrSetA, const ebs_ObjectCollection& "
      "selectionA )";
  ets_FloatVec result;
  result.size(selectionA.size(), false);
  // Every element is zeroed first; each one is then overwritten at the end of its own iteration,
  // and any throw discards the vector.
  for (int32 i = 0; i < result.size(); ++i) result[i] = 0;
  for (int32 i = 0; i < selectionA.size(); ++i) {
    const ebs_ObjectPtr element = selectionA.objectPtr(i);
    const ebs_ObjectSSet* record =
        element.null() ? nullptr : ebs_objectAs<ebs_ObjectSSet>(*element, vcl_stringSetRow());
    if (record == nullptr)
      throw ert_Error("%s:\nselection '%i' must be ebs_ObjectSSet", kFunction, i);
    const ebs_String name = record->toString(ebs_String("type"));
    float value;
    // A key that is present but holds an empty reference counts as missing and falls through to
    // "default".
    if (attrSetA.index(name) >= 0 && !attrSetA.objectRef(name).empty()) {
      value = attrSetA.toFloat(name);
      // The map is applied only to a found attribute; a "default" value is always stored unmapped.
      if (const ebs_Object* map = attrEntry(*record, "map")) {
        if (auto op = ebs_objectAs<ets_ScalarOperator>(*map, attrScalarOperatorRow())) {
          value = op->map(value);
        } else if (auto text = ebs_objectAs<ebs_StringObj>(*map, attrStringObjRow())) {
          // The expression text is parsed into a new operator for every record on every call.
          value = vop_ScriptSclOp(*text).map(value);
        } else {
          throw ert_Error("%s:\nSelection '%i' (%s): 'map' contains invalid operator (%s)",
                          kFunction, i, name.cStr(), map->pid().name());
        }
      }
    } else if (attrEntry(*record, "default") != nullptr) {
      // "default" must be readable as a float; its presence is checked with attrEntry, which
      // treats an empty reference as absent.
      value = record->toFloat(ebs_String("default"));
    } else {
      throw ert_Error(
          "%s:\nSelection '%i': Required attribute '%s' not found.\nThere is pobably a missing "
          "module in the preceding pipeline.\n",
          kFunction, i, name.cStr());
    }
    result[i] = value;
  }
  return result;
}
