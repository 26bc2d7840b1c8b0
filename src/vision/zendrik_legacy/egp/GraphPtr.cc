/*
 * Converts generic object pointers and file-reference pointers into pointers that may hold only
 * graphs. Each conversion checks the class through ebs_objectAs against the graph row, and on a
 * mismatch raises ert_Error naming the calling signature before the held pointer changes.
 * egp_GraphPtr loads by reading into a generic ebs_ObjectPtr and then assigning it, so reading and
 * the class check share one path. egp_GraphFRPtr keeps a file name next to the graph and loads
 * through egp_GraphPtr.
 */
#include "vision/zendrik_legacy/egp/GraphPtr.h"

#include "vision/zendrik_legacy/ebs/ObjectCollection.h"
#include "vision/zendrik_legacy/egp/ClassRegistry.h"
#include "vision/zendrik_legacy/egp/GraphRows.h"

namespace {

// The object as a graph, or the conversion error of functionA ("%s: <verb>
// '<class>&' into 'egp_Graph&'").
egp_Graph* graphOf(ebs_Object& objectA, const char* functionA, const char* verbA) {
  // A null result means the object's class is not a graph class; verbA supplies the verb in the
  // message.
  egp_Graph* graph = ebs_objectAs<egp_Graph>(objectA, graphRow());
  if (graph == nullptr) {
    throw ert_Error("%s: %s '%s&' into '%s&'", functionA, verbA, objectA.pid().name(),
                    graphRow().name());
  }
  return graph;
}

const char kCreateError[] =
    "egp_GraphPtr::create( const ebs_ClassId& classIdA ): request to create a class '%s' that is "
    "not derived from egp_Graph";

}  // namespace

// ---------------------------------------------------------------------------
// egp_GraphPtr

egp_GraphPtr& egp_GraphPtr::operator=(const ebs_ObjectPtr& objectPtrA) {
  // A null source empties this pointer instead of raising the conversion error.
  if (objectPtrA.null()) {
    free();
    return *this;
  }
  ptr(graphOf(*objectPtrA,
              "egp_GraphPtr& egp_GraphPtr::operator=( const ebs_ObjectPtr& objectPtrA )",
              "cannot convert"));
  return *this;
}

egp_GraphPtr& egp_GraphPtr::operator=(const ebs_ObjectFRPtr& objectFRPtrA) {
  // Only a pointer with neither an object nor a name becomes null; a named one is resolved through
  // object() before the class check.
  if (!objectFRPtrA.loaded() && !objectFRPtrA.named()) {
    free();
    return *this;
  }
  ebs_ObjectPtr object;
  object = objectFRPtrA.object();
  egp_Graph* graph = ebs_objectAs<egp_Graph>(*object, graphRow());
  // The error comes before ptr(), so this pointer keeps its old graph.
  if (graph == nullptr) {
    throw ert_Error(
        "egp_GraphPtr& egp_GraphPtr::operator=( const ebs_ObjectFRPtr& objectFRPtrA ): pointer "
        "references wrong class '%s'",
        object->pid().name());
  }
  ptr(graph);
  return *this;
}

egp_GraphPtr& egp_GraphPtr::create(const ebs_ClassId& classIdA) {
  ebs_createTypedPtr(*this, classIdA, graphRow(), kCreateError);
  return *this;
}

esm_InStream& egp_GraphPtr::load(esm_InStream& inA) {
  ebs_ObjectPtr loaded;
  // Reading through a generic pointer first means that a failing read, or a wrong class, throws
  // before *this is reassigned.
  loaded.load(inA);
  *this = loaded;
  return inA;
}

egp_GraphPtr& egp_GraphPtr::load(const char* fileA) {
  ert_TmplPtr<esm_InStream> in = esm_inStreamOpen(fileA, esm_IO_AUTO);
  load(*in);
  return *this;
}

esm_OutStream& egp_GraphPtr::write(esm_OutStream& outA) const {
  // Text records carry no presence flag; read() peeks for a graph header instead.
  if (!outA.ascii()) outA.write(!null());
  if (!null()) ptr()->write(outA);
  return outA;
}

esm_InStream& egp_GraphPtr::read(esm_InStream& inA) {
  // The pointer is freed first, so a stream that holds no graph leaves it null.
  free();
  if (inA.ascii()) {
    ebs_ClassId header;
    header.peek(inA);
    // A zero id, or a header of another class, loads nothing, and because the header was only
    // peeked, the stream is left where it was.
    if (header.id() != 0 && header.is(graphRow())) load(inA);
    return inA;
  }
  bool held = false;
  inA.read(held);
  if (held) load(inA);
  return inA;
}

// ---------------------------------------------------------------------------
// egp_GraphFRPtr

egp_GraphFRPtr::egp_GraphFRPtr(egp_Graph& graphA, const char* fileA) {
  if (fileA != nullptr) file(fileA);
  objectE = &graphA;
}

egp_GraphFRPtr::egp_GraphFRPtr(egp_Graph* graphA, const char* fileA) {
  if (fileA != nullptr) file(fileA);
  objectE = graphA;
}

egp_GraphFRPtr& egp_GraphFRPtr::operator=(const ebs_ObjectFRPtr& objectFRPtrA) {
  // An unloaded source is not loaded here; only its name is taken, and setFile copies that name
  // together with its data-name flag.
  if (objectFRPtrA.loaded()) {
    objectE = graphOf(*objectFRPtrA.ptr(),
                      "egp_GraphFRPtr& egp_GraphFRPtr::operator=( const ebs_ObjectFRPtr& "
                      "objectFRPtrA )",
                      "cannot convert");
  } else {
    objectE.free();
  }
  setFile(objectFRPtrA.file().cStr(), objectFRPtrA.dataName());
  return *this;
}

egp_GraphFRPtr& egp_GraphFRPtr::operator=(const ebs_ObjectPtr& objectPtrA) {
  if (objectPtrA.null()) {
    objectE.free();
    return *this;
  }
  objectE = graphOf(*objectPtrA,
                    "egp_GraphFRPtr& egp_GraphFRPtr::operator=( const ebs_ObjectPtr& objectPtrA )",
                    "connot convert");
  return *this;
}

egp_GraphFRPtr::operator ebs_ObjectFRPtr() const {
  ebs_ObjectFRPtr result;
  // A data-directory name goes through dataFile() with an empty second argument; any other name
  // goes through file().
  if (dataName()) {
    result.dataFile(fileE, "");
  } else {
    result.file(fileE);
  }
  result.ptr(objectE.ptr());
  return result;
}

const egp_GraphFRPtr& egp_GraphFRPtr::create(const ebs_ClassId& classIdA) const {
  // objectE is replaced from a const method, so the name stays as it was.
  ebs_createTypedPtr(objectE, classIdA, graphRow(), kCreateError);
  return *this;
}

esm_InStream& egp_GraphFRPtr::load(esm_InStream& inA) const {
  // Loading through egp_GraphPtr applies its graph class check before objectE is replaced.
  egp_GraphPtr graph;
  graph.load(inA);
  objectE = graph.ptr();
  return inA;
}
