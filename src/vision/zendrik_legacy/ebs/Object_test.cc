/*
 * Registers a test library under index 5 with one probe class, then checks how the root ebs_Object
 * behaves. It covers equality by class id, which class headers a root read accepts, text and file
 * round trips, clone through the class registry, and reference counting. The probe writes the base
 * header, its version and one int32, and reads them back in the same order. SetUpTestSuite must
 * run before any test so that the registry can name and create eap_Probe.
 */
#include "vision/zendrik_legacy/ebs/Object.h"

#include <unistd.h>

#include <string>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/ClassRegistry.h"
#include "vision/zendrik_legacy/ebs/String.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/esm/Error.h"
#include "vision/zendrik_legacy/esm/InMemStream.h"
#include "vision/zendrik_legacy/esm/OutMemStream.h"

namespace object_test {
namespace {

using ::testing::HasSubstr;

// A library of the test under the unused library index 5 of branch 0 (code
// "ap"): a class with one field that reads and writes itself the usual way.
ebs_ClassId eap_classIdArrG[] = {
    ebs_ClassId(0x5000, "eap_NoClass", "eap_NoClass"),
    ebs_ClassId(0x5001, "eap_Probe", "ebs_Object"),
    ebs_ClassId(0x5002, "eap_Other", "ebs_Object"),
};

class eap_Probe : public ebs_Object {
 public:
  using ebs_Object::read;
  using ebs_Object::write;
  ebs_Object& operator=(const ebs_Object& srcA) override {
    if (!srcA.pid().is(pid())) {
      throw ert_Error("ebs_Object& eap_Probe::operator=( const ebs_Object& objectA ): cannot convert "
                      "class '%s&' into '%s&'",
                      srcA.pid().name(), pid().name());
    }
    valueE = static_cast<const eap_Probe&>(srcA).valueE;
    return *this;
  }
  // Two probes are equal only when the other object has the probe's class id and the same valueE.
  bool operator==(const ebs_Object& otherA) const override {
    return otherA.pid().is(pid()) && static_cast<const eap_Probe&>(otherA).valueE == valueE;
  }
  const ebs_ClassId& pid() const override { return eap_classIdArrG[1]; }
  // The base header, the version and the value must be written in the same order that read
  // consumes them.
  esm_OutStream& write(esm_OutStream& outA) const override {
    ebs_Object::write(outA);
    ebs_version(outA, pid(), 100, false);
    // Text streams get a "value = " label before the number; binary streams carry the bare int32.
    if (outA.ascii()) outA.write("value = ");
    outA.write(valueE);
    if (outA.ascii()) outA.write('\n');
    return outA;
  }
  esm_InStream& read(esm_InStream& inA) override {
    ebs_Object::read(inA);
    ebs_version(inA, pid(), 100, false);
    // The label is checked only in text, matching what write emits.
    if (inA.ascii()) inA.check("value =");
    inA.read(valueE);
    return inA;
  }
  int32 valueE = 0;
};

// Only id 0x5001 builds an object; every other id goes to ebs_refuseCreation.
ebs_Object* eap_create(uint32 classIdA) {
  if (classIdA == 0x5001) return new eap_Probe();
  // Indices 0 and 2 of eap_classIdArrG (eap_NoClass and eap_Other) are the rows passed as not
  // creatable.
  static const uint16 notCreatable[] = {0, 2};
  ebs_refuseCreation("ebs_Object* eap_create( uint32 classIdA )", eap_classIdArrG, 3, notCreatable, 2,
                     classIdA);
}

class ObjectTest : public testing::Test {
 protected:
  // ebs_init runs before the library is registered, and both happen once for the whole suite.
  static void SetUpTestSuite() {
    ebs_init();
    ebs_registerLib(5, eap_classIdArrG, 3, &eap_create);
  }
};

TEST_F(ObjectTest, RootEqualityComparesClassIds) {
  ebs_Object a;
  ebs_Object b;
  eap_Probe probe;
  EXPECT_TRUE(a == b);
  // The probe's class id differs from the root's, so the root comparison fails even though neither
  // holds data.
  EXPECT_FALSE(a == probe);
  EXPECT_STREQ(a.pid().name(), "ebs_Object");
  a.copy(b);
}

TEST_F(ObjectTest, ReadAcceptsObjectHeadersOnly) {
  struct Case {
    const char* text;
    // Each expected message includes the stream's line prefix and, for an unknown class, the
    // nested error from the class-id lookup.
    const char* error;  // null: accepted
  };
  const Case cases[] = {
      {"ebs_ObjectArr", nullptr},
      {"eap_Probe", nullptr},
      {"ebs_String",
       "ert_Error esm_InStream parse error in line 1:\nesm_InStream& ebs_Object(ebs_Object)::read( "
       "esm_InStream& inA ): reading file of class 'ebs_String' which is not an object\n"},
      {"zyx_Thing",
       "ert_Error esm_InStream parse error in line 1:\nesm_InStream& ebs_Object(ebs_Object)::read( "
       "esm_InStream& inA ): Error reading class id from file. Original error message:\nert_Error "
       "const ebs_ClassId& ebs_classId( const char* classNameA ): could not find branch of class name "
       "zyx_Thing\n"},
  };
  for (const Case& c : cases) {
    // Each case builds a fresh text stream that holds only the class name.
    esm_InMemStream in(c.text, static_cast<int64>(strlen(c.text)), esm_IO_ASCII);
    ebs_Object object;
    if (c.error == nullptr) {
      EXPECT_NO_THROW(object.read(in)) << c.text;
      continue;
    }
    try {
      object.read(in);
      // Reaching this line means a header that should be refused was read without an error.
      FAIL() << c.text;
    } catch (const ert_Error& error) {
      EXPECT_STREQ(error.msg(), c.error);
    }
  }
  // A binary header of a placeholder row is not an object either.
  const uint8 header[] = {0, 3, 0x00, 0x50, 0, 0};
  esm_InMemStream in(header, sizeof(header), esm_IO_AUTO);
  ebs_Object object;
  EXPECT_THROW(object.read(in), ert_Error);
}

TEST_F(ObjectTest, StringFormRoundTrips) {
  eap_Probe probe;
  probe.valueE = -17;
  ebs_String text;
  probe.write(text);
  // The class name appears twice, then the version as 1.00 for the version number 100 passed to
  // ebs_version.
  EXPECT_STREQ(text.cStr(), "eap_Probe eap_Probe version = 1.00\nvalue = -17\n");
  eap_Probe back;
  back.read(text);
  EXPECT_TRUE(back == probe);
}

TEST_F(ObjectTest, FileFormsRoundTrip) {
  char pattern[] = "/tmp/ebs_object_XXXXXX";
  // A fresh directory keeps concurrent runs from sharing the file.
  ASSERT_NE(mkdtemp(pattern), nullptr);
  std::string path = std::string(pattern) + "/probe.emd";
  eap_Probe probe;
  probe.valueE = 123456;
  for (esm_IOType type : {esm_IO_ASCII, esm_IO_BINARY}) {
    probe.write(path.c_str(), type);
    eap_Probe back;
    // No stream type is passed, so the same read call must handle the file in both text and binary
    // form.
    back.read(path.c_str());
    EXPECT_EQ(back.valueE, 123456);
  }
  unlink(path.c_str());
  rmdir(pattern);
  eap_Probe missing;
  // Once the file is gone, reading by name raises esm_NotFoundError rather than a plain ert_Error.
  EXPECT_THROW(missing.read(path.c_str()), esm_NotFoundError);
}

TEST_F(ObjectTest, CloneCreatesByClassIdAndCopies) {
  eap_Probe probe;
  probe.valueE = 9;
  ebs_ObjectPtr copy = probe.clone();
  // The new object is held only by the returned pointer, so its count is 1.
  EXPECT_EQ(copy->refCounter(), 1);
  EXPECT_TRUE(*copy == probe);
  EXPECT_NE(copy.ptr(), &probe);
  ebs_Object root;
  try {
    // The root class cannot be created through ebs_create, so clone raises an error instead of
    // returning an object.
    root.clone();
    FAIL();
  } catch (const ert_Error& error) {
    EXPECT_STREQ(error.msg(), "ert_Error ebs_Object* ebs_create( uint32 classIdA ): creation of class "
                              "'ebs_Object' is disabled or not implemented");
  }
  ebs_Object other;
  EXPECT_THROW(probe = other, ert_Error);
  EXPECT_EQ(probe.valueE, 9);
}

TEST_F(ObjectTest, PointersNeverDeleteObjectsOutsideTheHeap) {
  eap_Probe local;
  {
    ebs_ObjectPtr ptr(&local);
    EXPECT_EQ(local.refCounter(), 2);
  }
  // Releasing the pointer drops the count back to 1 without deleting the stack object.
  EXPECT_EQ(local.refCounter(), 1);
  // Deleting through either base runs the most derived destructor.
  ert_RefCounter* counted = new eap_Probe();
  delete counted;
}

}  // namespace
}  // namespace object_test
