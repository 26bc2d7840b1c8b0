// Reads arbitrary bytes as a legacy object: the class header names the class,
// the class's create function makes the object, and the object reads its
// version header and body. Every class the toolkit registers is reachable,
// and a probe class of this program (library index 5, "eap_") reads a version
// header, an array, a block string, a number and a nested object, so that
// every step of object reading is exercised whichever classes are built.
//
// Every failure must be an ert_Error. An object that was read must write
// itself in binary form, read that back, and write the same bytes again.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "io_type_plan.h"
#include "legacy_fuzz_support.h"
#include "vision/zendrik_legacy/ebs/ClassId.h"
#include "vision/zendrik_legacy/ebs/ClassRegistry.h"
#include "vision/zendrik_legacy/ebs/Object.h"
#include "vision/zendrik_legacy/ebs/ObjectPtr.h"
#include "vision/zendrik_legacy/ebs/String.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/esm/ArrayForm.h"
#include "vision/zendrik_legacy/esm/InMemStream.h"
#include "vision/zendrik_legacy/esm/OutMemStream.h"
#include "vision/zendrik_legacy/vtk/Init.h"

namespace {

// Objects nest at most this deep.
constexpr int kMaxDepth = 8;

ebs_ObjectPtr readObject(esm_InStream& inA, int depthA);

const ebs_ClassId eap_classIdArrG[] = {
    ebs_ClassId(0x5000, "eap_NoClass", "eap_NoClass"),
    ebs_ClassId(0x5001, "eap_Probe", "ebs_Object"),
};

class eap_Probe : public ebs_Object {
 public:
  using ebs_Object::read;
  using ebs_Object::write;

  const ebs_ClassId& pid() const override { return eap_classIdArrG[1]; }

  esm_OutStream& write(esm_OutStream& outA) const override {
    ebs_Object::write(outA);
    ebs_version(outA, pid(), 101, false);
    esm_writeArr(outA, valuesE);
    nameE.writeBlock(outA);
    outA.write(countE);
    outA.write(childE.ptr() != nullptr);
    if (childE.ptr() != nullptr) childE->write(outA);
    return outA;
  }

  esm_InStream& read(esm_InStream& inA) override {
    ebs_Object::read(inA);
    int32 version = ebs_version(inA, pid(), 101, false);
    esm_readArr(inA, valuesE);
    nameE.readBlock(inA);
    // The binary block form ends at the first NUL: a name holding one could
    // not be written back.
    if (strlen(nameE.cStr()) != static_cast<size_t>(nameE.length())) {
      inA.parseError("esm_InStream& eap_Probe::read( esm_InStream& inA ): NUL in a name");
    }
    inA.read(countE);
    bool child = false;
    // Version 1.00 has no child.
    if (version >= 101) inA.read(child);
    childE = child ? readObject(inA, depthE + 1) : ebs_ObjectPtr();
    return inA;
  }

  int depthE = 0;

 private:
  ert_TmplArr<float> valuesE;
  ebs_String nameE;
  int32 countE = 0;
  ebs_ObjectPtr childE;
};

ebs_Object* eap_create(uint32 classIdA) {
  if (classIdA == 0x5001) return new eap_Probe();
  static const uint16 notCreatable[] = {0};
  ebs_refuseCreation("ebs_Object* eap_create( uint32 classIdA )", eap_classIdArrG, 2, notCreatable,
                     1, classIdA);
}

// The object whose class header comes next, read whole.
ebs_ObjectPtr readObject(esm_InStream& inA, int depthA) {
  if (depthA > kMaxDepth) throw ert_Error("objects nest too deep");
  ebs_ClassId header;
  header.peek(inA);
  if (header.id() == 0) {
    // No class this program knows: the header reader reports why.
    header.read(inA);
    throw ert_Error("no class");
  }
  ebs_ObjectPtr object;
  object.adopt(header.create());
  if (object->pid().is(eap_classIdArrG[1])) static_cast<eap_Probe&>(*object).depthE = depthA;
  object->read(inA);
  return object;
}

std::string binaryForm(const ebs_Object& objectA) {
  esm_OutMemStream out(esm_IO_BINARY);
  objectA.write(out);
  return std::string(static_cast<const char*>(out.memPtr()), static_cast<size_t>(out.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzStartOnce([] {
    vtk_init();
    ebs_registerLib(5, eap_classIdArrG, 2, &eap_create);
  });
  if (size < 1) return 0;
  const uint8_t plan = data[0];
  ebs_ObjectPtr object;
  try {
    esm_InMemStream in(data + 1, static_cast<int64>(size - 1), fuzzIOType(plan));
    if (plan & 0x80) {
      // The version header alone, of the class the header names.
      ebs_ClassId header;
      header.peek(in);
      header.read(in);
      ebs_version(in, header, 1000, (plan & 0x40) != 0);
      return 0;
    }
    object = readObject(in, 0);
  } catch (const ert_Error&) {
    return 0;
  }
  std::string first;
  try {
    first = binaryForm(*object);
  } catch (const ert_Error&) {
    // An object that refers to a file writes that file's content, and no
    // file is loaded here.
    return 0;
  }
  ebs_ObjectPtr back;
  try {
    esm_InMemStream in(first.data(), static_cast<int64>(first.size()), esm_IO_BINARY);
    back = readObject(in, 0);
  } catch (const ert_Error& error) {
    fprintf(stderr, "an object's binary form does not read back: %s\n", error.msg());
    abort();
  }
  if (binaryForm(*back) != first) {
    fprintf(stderr, "an object's binary form changes when read back\n");
    abort();
  }
  return 0;
}
