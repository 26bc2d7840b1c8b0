/*
 * Tests the class registry and the class headers: lookups by id and name before and after
 * ebs_init, registration of a library table with base linking, the text and binary forms of a
 * class header under peek and read, version headers, and the two pseudo-random sequences. A global
 * environment records the lookups made before anything starts the registry. Each test then calls
 * ebs_init, which runs its start-up only once per process, so the registry stays filled across
 * tests. The registration test plants the eap table under library 5, and a second registration of
 * it is refused.
 */
#include "vision/zendrik_legacy/ebs/ClassId.h"

#include <string>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/ClassRegistry.h"
#include "vision/zendrik_legacy/ebs/Random.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/esm/InMemStream.h"
#include "vision/zendrik_legacy/esm/OutMemStream.h"

namespace class_id_test {
namespace {

using ::testing::HasSubstr;

// A library of the test, planted under library index 5 of branch 0 (code
// "ap"), which has no class table of its own.
ebs_ClassId eap_classIdArrG[] = {
    ebs_ClassId(0x5000, "eap_NoClass", "eap_NoClass"),
    ebs_ClassId(0x5001, "eap_Later", "eap_Base"),  // base further down
    ebs_ClassId(0x5002, "eap_Base", "ebs_Object"),
    ebs_ClassId(0x5003, "eap_Root", "dcr_NoClass"),
};

// Creation function handed to ebs_registerLib with the eap table: it has no case of its own and
// passes every id to ebs_refuseCreation, with row 0 as the only row marked never creatable.
ebs_Object* eap_create(uint32 classIdA) {
  static const uint16 notCreatable[] = {0};
  ebs_refuseCreation("ebs_Object* eap_create( uint32 classIdA )", eap_classIdArrG, 4, notCreatable, 1,
                     classIdA);
}

// The lookups before anything starts the registry, and the number of classes
// right after its first start: taken before the first test, as every test
// starts the registry and one plants a library of its own.
class FirstStart : public testing::Environment {
 public:
  // Runs once before the first test, because the environment is added during static
  // initialisation; the three lookups must come before ebs_init to see the empty registry.
  void SetUp() override {
    validE = ebs_validClassId(0x00B);
    existingE = ebs_existing("ebs_Object", nullptr);
    try {
      // Looking up a valid id before registration is expected to throw; only ert_RangeError sets
      // the flag, and any other exception is swallowed so it leaves the flag false.
      ebs_classId(0x00B);
    } catch (const ert_RangeError&) {
      rangeErrorE = true;
    } catch (...) {
    }
    // This is the first start, so the class count taken next is the registry as ebs_init alone
    // fills it, before any test plants the eap table.
    ebs_init();
    classesE = ebs_totalNumberOfClasses();
  }

  // Both start true so that a SetUp that never runs makes the first test fail.
  bool validE = true;
  bool existingE = true;
  bool rangeErrorE = false;  // ebs_classId raised ert_RangeError
  int32 classesE = 0;
};

// gtest takes ownership of the environment, so the pointer is kept only to read the recorded
// fields in the tests.
FirstStart* const firstStartG = new FirstStart();
testing::Environment* const firstStartEnvironmentG = testing::AddGlobalTestEnvironment(firstStartG);

TEST(RegistryTest, LookupsBeforeAndAfterRegistration) {
  EXPECT_FALSE(firstStartG->validE);
  EXPECT_FALSE(firstStartG->existingE);
  EXPECT_TRUE(firstStartG->rangeErrorE);
  // A second ebs_init is a no-op through its once-guard; it is called anyway so the test does not
  // depend on running after the environment.
  ebs_init();
  EXPECT_TRUE(ebs_validClassId(0x00B));
  EXPECT_EQ(ebs_totalNumberOfLibraries(), 32);
  // 48 is the row count of the basic table, which ClassRegistry.cc also pins with a static_assert.
  EXPECT_EQ(firstStartG->classesE, 48);
  uint32 id = 77;
  EXPECT_TRUE(ebs_existing("ebs_Object", &id));
  EXPECT_EQ(id, 0x00Bu);
  EXPECT_FALSE(ebs_existing("ebs_NoClass", &id));
  EXPECT_FALSE(ebs_existing("removed", &id));
  EXPECT_FALSE(ebs_existing("ets_FloatVec", &id));  // library found, no table
  EXPECT_EQ(id, 0x00Bu);
  EXPECT_EQ(ebs_classId("ebs_NoClass").id(), 0u);
  EXPECT_STREQ(ebs_name(1), "VisualSensing");
  EXPECT_EQ(ebs_branchType("ObjectRec"), 14u);
  EXPECT_THROW(ebs_branchType("Nothing"), ert_Error);
}

// Each name fails at a different stage of the name lookup (branch, library tag, class in library,
// library without a table), and each error message names the function that gave up.
TEST(RegistryTest, NameLookupErrors) {
  ebs_init();
  struct Case {
    const char* name;
    const char* message;
  };
  const Case cases[] = {
      {"removed",
       "ert_Error const ebs_ClassId& ebs_classId( const char* classNameA ): could not find branch of "
       "class name removed"},
      {"eqq_Thing",
       "ert_Error const ebs_LibId& ebs_BranchId::libId( const char* tagA ) const: could not find "
       "libary with tag 'qq' in branch 'Kernel'"},
      {"ebs_Nothing",
       "ert_Error const ebs_ClassId& ebs_LibId::libId( const char* nameA ) const: could not find class "
       "'ebs_Nothing' in library 'Basic'"},
      {"ets_FloatVec",
       "ert_Error const ebs_ClassId& ebs_LibId::libId( const char* nameA ) const: could not find class "
       "'ets_FloatVec' in library 'Tensor'"},
  };
  for (const Case& c : cases) {
    try {
      ebs_classId(c.name);
      FAIL() << c.name;
    } catch (const ert_Error& error) {
      EXPECT_STREQ(error.msg(), c.message);
    }
  }
}

// The eap table lists eap_Later before its base eap_Base, and eap_Later still resolves up to
// ebs_Object. That shows bases are linked after the whole table is known, not row by row.
TEST(RegistryTest, RegistrationLinksBasesAndRefusesRepeats) {
  ebs_init();
  ebs_registerLib(5, eap_classIdArrG, 4, &eap_create);
  EXPECT_TRUE(ebs_classId("eap_Later").is("ebs_Object"));
  EXPECT_TRUE(ebs_classId("eap_Later").is(0x5002));
  // The base name dcr_NoClass yields no base pointer, so eap_Root is a root outside the ebs_Object
  // tree.
  EXPECT_EQ(ebs_classId("eap_Root").base(), nullptr);
  EXPECT_TRUE(ebs_classId("eap_Root").is(0x5003));
  EXPECT_FALSE(ebs_classId("eap_Root").is("ebs_Object"));
  try {
    ebs_registerLib(5, eap_classIdArrG, 4, &eap_create);
    FAIL();
  } catch (const ert_Error& error) {
    EXPECT_THAT(error.msg(), HasSubstr("attempt to initialize library 'Application' in branch "
                                       "'Kernel' twice"));
  }
  try {
    // Library indices run from 0 to 31, so 32 is the first value refused.
    ebs_registerLib(32, eap_classIdArrG, 4, &eap_create);
    FAIL();
  } catch (const ert_Error& error) {
    EXPECT_THAT(error.msg(), HasSubstr("lib index number '32' is out of range [0, 31]"));
  }
  // The id 0x6002 sits at position 1, but its low part is 2, so registration refuses it because
  // position and id disagree.
  static ebs_ClassId misplaced[] = {ebs_ClassId(0x6000, "eit_NoClass", "eit_NoClass"),
                                    ebs_ClassId(0x6002, "eit_Wrong", "ebs_Object")};
  try {
    ebs_registerLib(6, misplaced, 2, nullptr);
    FAIL();
  } catch (const ert_Error& error) {
    EXPECT_THAT(error.msg(), HasSubstr("masked class id number '2' of class 'eit_Wrong' and class "
                                       "registration position '1' does not match"));
  }
  // The base name euc_Missing is in no registered table, so linking euc_Orphan fails.
  static ebs_ClassId orphan[] = {ebs_ClassId(0x8000, "euc_NoClass", "euc_NoClass"),
                                 ebs_ClassId(0x8001, "euc_Orphan", "euc_Missing")};
  try {
    ebs_registerLib(8, orphan, 2, nullptr);
    FAIL();
  } catch (const ert_Error& error) {
    EXPECT_THAT(error.msg(), HasSubstr("attempt to initialize class 'euc_Orphan': could not find "
                                       "base class 'euc_Missing'"));
  }
  EXPECT_THROW(ebs_registerBranch(15, ebs_libIdArrG, 1), ert_Error);
  EXPECT_THROW(ebs_registerBranch(0, ebs_libIdArrG, 32), ert_Error);
}

// The text form writes the class name followed by a space. The binary form writes two leading
// bytes and then the id in little-endian order: 0x16 is ebs_ObjectArr.
TEST(ClassHeaderTest, WrittenForms) {
  ebs_init();
  esm_OutMemStream text(esm_IO_ASCII);
  ebs_classIdArrG[ebs_OBJECT_ROW].write(text);
  EXPECT_EQ(ebs_bytesOf(text), "ebs_Object ");
  esm_OutMemStream binary(esm_IO_BINARY);
  ebs_classId("ebs_ObjectArr").write(binary);
  EXPECT_EQ(ebs_bytesOf(binary), std::string("\x00\x03\x16\x00\x00\x00", 6));
}

// Each case is peeked and then read from the same stream, so peek must leave the position
// untouched for read to see the same header. In text the leading comment and whitespace are
// skipped, and in binary both leading byte pairs 00 03 and 00 04 are accepted.
TEST(ClassHeaderTest, ReadAndPeek) {
  ebs_init();
  struct Case {
    std::string bytes;
    esm_IOType type;
    const char* name;
  };
  const Case cases[] = {
      {"  # comment\n ebs_ObjectArr size", esm_IO_ASCII, "ebs_ObjectArr"},
      {std::string("\x00\x03\x0b\x00\x00\x00", 6), esm_IO_AUTO, "ebs_Object"},
      {std::string("\x00\x04\x0b\x00\x00\x00", 6), esm_IO_AUTO, "ebs_Object"},
      // Older form: branch 0, an ignored value, library 0, index 22.
      {std::string("\x01\x00\x00\x07\x00\x00\x00\x16\x00", 9), esm_IO_AUTO, "ebs_ObjectArr"},
  };
  for (const Case& c : cases) {
    esm_InMemStream in(c.bytes.data(), static_cast<int64>(c.bytes.size()), c.type);
    ebs_ClassId peeked;
    peeked.peek(in);
    EXPECT_STREQ(peeked.name(), c.name);
    ebs_ClassId read;
    read.read(in);
    EXPECT_STREQ(read.name(), c.name);
    EXPECT_EQ(read.id(), peeked.id());
  }
}

// Each header holds an id the registry cannot resolve. The ids in the new form are 0xFFFFFFFF,
// 0x1000 (library 1 of branch 0, not registered), 0x30 (48, one past the basic table) and 0.
TEST(ClassHeaderTest, InvalidIdsAreRefusedBeforeAnyLookup) {
  ebs_init();
  const std::string headers[] = {
      std::string("\x00\x03\xff\xff\xff\xff", 6),  // branch beyond the table
      std::string("\x00\x03\x00\x10\x00\x00", 6),  // an unregistered library
      std::string("\x00\x03\x30\x00\x00\x00", 6),  // an index beyond the table
      std::string("\x00\x03\x00\x00\x00\x00", 6),  // id 0
      std::string("\x02\x00\x00\x00\x00\xff\x7f\x01\x00", 9),  // old form, library out of range
      std::string("\x03\xff\xff\x00\x00\x00\x00\x01\x00", 9),  // old form, negative branch
  };
  for (const std::string& header : headers) {
    esm_InMemStream in(header.data(), static_cast<int64>(header.size()), esm_IO_AUTO);
    ebs_ClassId peeked;
    peeked.peek(in);
    // Peek reports a failure as id 0 and rewinds to the start, instead of throwing.
    EXPECT_EQ(peeked.id(), 0u);
    EXPECT_EQ(in.tellg(), 0);
    ebs_ClassId id;
    try {
      id.read(in);
      FAIL();
    } catch (const ert_Error& error) {
      EXPECT_THAT(error.msg(), HasSubstr("esm_InStream& ebs_ClassId::read( esm_InStream& inA ): "
                                         "binary detection failed (invalid id value)"));
    }
  }
  // A leading byte that matches neither header form fails detection without the "invalid id value"
  // note.
  const std::string unknownForm("\x07\x00\x00", 3);
  esm_InMemStream in(unknownForm.data(), 3, esm_IO_BINARY);
  ebs_ClassId id;
  try {
    id.read(in);
    FAIL();
  } catch (const ert_Error& error) {
    EXPECT_STREQ(error.msg(), "ert_Error esm_InStream parse error:\nesm_InStream& ebs_ClassId::read( "
                              "esm_InStream& inA ): binary detection failed\n");
  }
}

// An unknown name in text also peeks as id 0 under the ebs_NoClass name, while read of the same
// stream throws.
TEST(ClassHeaderTest, PeekOfAnUnknownNameLeavesIt) {
  ebs_init();
  const std::string text = "ebs_Unknown x";
  esm_InMemStream in(text.data(), static_cast<int64>(text.size()), esm_IO_ASCII);
  ebs_ClassId id;
  id.peek(in);
  EXPECT_EQ(id.id(), 0u);
  EXPECT_STREQ(id.name(), "ebs_NoClass");
  EXPECT_THROW(id.read(in), ert_Error);
}

// The version is an integer written in text as hundredths ("1.01" for 101) and in binary as four
// little-endian bytes (0x65 is 101). The short form drops the class name and "version =".
TEST(VersionHeaderTest, FormsAndNewerData) {
  ebs_init();
  const ebs_ClassId& object = ebs_classIdArrG[ebs_OBJECT_ROW];
  esm_OutMemStream text(esm_IO_ASCII);
  ebs_version(text, object, 101, false);
  ebs_version(text, object, 100, true);
  EXPECT_EQ(ebs_bytesOf(text), "ebs_Object version = 1.01\n1.00\n");
  esm_OutMemStream binary(esm_IO_BINARY);
  ebs_version(binary, object, 101, false);
  EXPECT_EQ(ebs_bytesOf(binary), std::string("\x65\x00\x00\x00", 4));

  struct Case {
    const char* text;
    bool shortForm;
    int32 classVersion;
    int32 expected;  // -1: refused
  };
  const Case cases[] = {
      {"ebs_Object version = 1.01", false, 101, 101}, {"1.5", true, 200, 150},
      {"ebs_Object version = 1.01", false, 100, -1},  {"1.00", true, 100, 100},
      {"0.99", true, 100, 99},
  };
  // A version read from the stream that is newer than the class's own version is refused. For
  // example, "1.01" against class version 100 is refused, while "1.5" against 200 reads as 150.
  for (const Case& c : cases) {
    esm_InMemStream in(c.text, static_cast<int64>(strlen(c.text)), esm_IO_ASCII);
    if (c.expected >= 0) {
      EXPECT_EQ(ebs_version(in, object, c.classVersion, c.shortForm), c.expected) << c.text;
      continue;
    }
    try {
      ebs_version(in, object, c.classVersion, c.shortForm);
      FAIL() << c.text;
    } catch (const ert_Error& error) {
      EXPECT_STREQ(error.msg(),
                   "ert_Error int32 ebs_version( ebs_InStream& inA, const ebs_ClassId& cidA, int32 "
                   "versionA ):\nreading stream data into class 'ebs_Object'\nversion number '101' "
                   "of stream data is newer than version number '100' of class");
    }
  }
}

// Versions that are negative or not a number are refused with the same message in text and binary.
// Binary carries no line number in the message.
TEST(VersionHeaderTest, RefusesVersionsNoClassCanHave) {
  ebs_init();
  const ebs_ClassId& object = ebs_classIdArrG[ebs_OBJECT_ROW];
  const char kParseError[] =
      "ert_Error esm_InStream parse error in line 1:\nint32 ebs_version( ebs_InStream& inA, const "
      "ebs_ClassId& cidA, int32 versionA ):\nreading stream data into class 'ebs_Object'\nversion "
      "number is negative or not a number\n";
  // "0e999" reads as 0 times an infinite power of ten, a 1 with 400 zeros
  // and the exponent -999 as infinity over infinity: not a number.
  const std::string texts[] = {"0e999", "-1.00", "-0.01",
                               "1" + std::string(400, '0') + "e-999"};
  for (const std::string& text : texts) {
    esm_InMemStream in(text.data(), static_cast<int64>(text.size()), esm_IO_ASCII);
    try {
      ebs_version(in, object, 100, true);
      FAIL() << text;
    } catch (const ert_Error& error) {
      EXPECT_STREQ(error.msg(), kParseError) << text;
    }
  }
  const int32 negative = -5;
  esm_InMemStream binary(&negative, 4, esm_IO_BINARY);
  try {
    ebs_version(binary, object, 100, false);
    FAIL();
  } catch (const ert_Error& error) {
    EXPECT_STREQ(error.msg(),
                 "ert_Error esm_InStream parse error:\nint32 ebs_version( ebs_InStream& inA, const "
                 "ebs_ClassId& cidA, int32 versionA ):\nreading stream data into class "
                 "'ebs_Object'\nversion number is negative or not a number\n");
  }
  // Version 0 and an absurdly large version (refused as newer) stay as they
  // were.
  esm_InMemStream zero("0.00", 4, esm_IO_ASCII);
  // Zero is accepted, while 1e30 fails as newer than 100.
  EXPECT_EQ(ebs_version(zero, object, 100, true), 0);
  esm_InMemStream huge("1e30", 4, esm_IO_ASCII);
  EXPECT_THROW(ebs_version(huge, object, 100, true), ert_Error);
}

// From 0 the 16-bit sequence starts 12286, 42580 and so on, and the inputs 65535 and -1 give the
// same step as 0. The 32-bit step from 1 is 16807, and from 16807 it is 16807 squared, 282475249;
// input 0 gives the same step as 1. The float and double forms divide the next value by the top of
// its range.
TEST(RandomTest, Sequences) {
  int32 x = 0;
  const int32 expected[] = {12286, 42580, 42248, 38067, 62107};
  for (int32 value : expected) {
    x = ebs_random(x);
    EXPECT_EQ(x, value);
  }
  EXPECT_EQ(ebs_random(65535), 12286);
  EXPECT_EQ(ebs_random(-1), 12286);
  EXPECT_EQ(ebs_random32(0u), 16807u);
  EXPECT_EQ(ebs_random32(1u), 16807u);
  EXPECT_EQ(ebs_random32(16807u), 282475249u);
  EXPECT_EQ(ebs_random32(0x7FFFFFFFu), 2147466840u);
  EXPECT_FLOAT_EQ(ebs_random(0.0f), 12286.0f / 65535.0f);
  EXPECT_DOUBLE_EQ(ebs_random32(0.0), 16807.0 / 2147483647.0);
  // The sequence from 0 returns to 0 after 65535 steps, and not before.
  x = 0;
  int32 period = 0;
  // The bound of 70000 stops the loop if the sequence never returns to 0.
  do {
    x = ebs_random(x);
    ++period;
  } while (x != 0 && period < 70000);
  EXPECT_EQ(period, 65535);
}

}  // namespace
}  // namespace class_id_test
