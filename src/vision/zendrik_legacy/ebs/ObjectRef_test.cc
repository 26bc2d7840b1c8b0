// Object pointers, references and file references.
#include "vision/zendrik_legacy/ebs/ObjectRef.h"

#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <string>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/ClassRegistry.h"
#include "vision/zendrik_legacy/ebs/IntArr.h"
#include "vision/zendrik_legacy/ebs/NumberObj.h"
#include "vision/zendrik_legacy/ebs/ObjectList.h"
#include "vision/zendrik_legacy/ebs/ObjectSet.h"
#include "vision/zendrik_legacy/ebs/ReadGuards.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/ebs/StringArr.h"
#include "vision/zendrik_legacy/ert/ReadBudget.h"
#include "vision/zendrik_legacy/esm/InFStream.h"

namespace object_ref_test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// A directory of data files for one test; VORN_PATH names it.
class ObjectRefTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { ebs_init(); }
  void SetUp() override {
    char pattern[] = "/tmp/ebs_object_ref_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dirE = pattern;
    setenv("VORN_PATH", dirE.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("VORN_PATH");
    std::string command = "rm -rf " + dirE;
    ASSERT_EQ(system(command.c_str()), 0);
  }
  std::string path(const char* nameA) const { return dirE + "/" + nameA; }
  void put(const char* nameA, const std::string& contentA) const {
    std::ofstream(path(nameA), std::ios::binary) << contentA;
  }

  std::string dirE;
};

TEST_F(ObjectRefTest, EmptyReferenceForms) {
  ebs_ObjectRef empty;
  EXPECT_EQ(ebs_textOf(empty), "ebs_ObjectRef to NULL ");
  esm_OutMemStream binary(esm_IO_BINARY);
  empty.write(binary);
  std::string bytes(static_cast<const char*>(binary.memPtr()), binary.size());
  EXPECT_EQ(bytes, std::string("\0\3\x17\0\0\0\0", 7));
  for (const std::string& record : {std::string("ebs_ObjectRef to NULL "), std::string("NULL")}) {
    ebs_ObjectRef back(ebs_IntObj(1));
    ebs_readText(back, record);
    EXPECT_TRUE(back.empty()) << record;
  }
  ebs_ObjectRef back(ebs_IntObj(1));
  esm_InMemStream in(bytes.data(), static_cast<int64>(bytes.size()), esm_IO_BINARY);
  back.read(in);
  EXPECT_TRUE(back.empty());
}

TEST_F(ObjectRefTest, HeldObjectsAreClonedAndWrittenInline) {
  ebs_IntObj five(5);
  ebs_ObjectRef ref(five);
  EXPECT_NE(ref.ptr(), &five);
  EXPECT_EQ(ebs_textOf(ref), "ebs_ObjectRef to ebs_IntObj 5 ");
  ebs_ObjectRef copy(ref);
  EXPECT_NE(copy.ptr(), ref.ptr());
  EXPECT_TRUE(copy == ref);
  for (const char* text : {"ebs_ObjectRef to ebs_IntObj 5 ", "ebs_IntObj 5"}) {
    ebs_ObjectRef back;
    ebs_readText(back, text);
    EXPECT_TRUE(back == five) << text;
  }
  EXPECT_EQ(ebs_errorOf([&] { ref.object(ebs_classId("ebs_FloatObj")); }),
            "ert_Error ebs_Object& ebs_ObjectRef::object( const ebs_ClassId& cidA ): cannot cast "
            "'ebs_IntObj&' to 'ebs_FloatObj&'");
  EXPECT_EQ(ebs_errorOf([] { ebs_ObjectRef().object(ebs_classId("ebs_Object")); }),
            "ert_Error ebs_Object& ebs_ObjectRef::object( const ebs_ClassId& cidA ): cidA = "
            "ebs_Object no object is referenced");
}

TEST_F(ObjectRefTest, UnknownDataQuotesTheNext64Bytes) {
  std::string text = "zzz_Unknown " + std::string(80, 'x');
  ebs_ObjectRef ref;
  EXPECT_EQ(
      ebs_errorOf([&] { ebs_readText(ref, text); }),
      "ert_Error esm_InStream parse error in line 1:\nebs_ObjectRef& ebs_ObjectRef::read( "
      "esm_InStream& inA ):\nCould not detect class ID.\nUnknown data format.\n...reading:\n" +
          text.substr(0, 64) + "\n");
  ebs_ObjectFRef fileRef;
  EXPECT_EQ(ebs_errorOf([&] { ebs_readText(fileRef, text); }),
            "ert_Error ebs_ObjectFRef& ebs_ObjectFRef::read( esm_InStream& inA ): unknown file "
            "format\n...reading:\n" +
                text.substr(0, 64));
  ebs_ObjectPtr ptr;
  esm_InMemStream in(text.data(), static_cast<int64>(text.size()), esm_IO_ASCII);
  EXPECT_EQ(ebs_errorOf([&] { ptr.load(in); }),
            "ert_Error esm_InStream& ebs_ObjectFRPtr::load( esm_InStream& inA ) const: Could not "
            "detect format of ascii stream\nCurrent line read:\n" +
                text);
}

TEST_F(ObjectRefTest, PolymorphicLoadAndCreate) {
  ebs_ObjectPtr ptr;
  esm_InMemStream in("ebs_IntArr size = 1 ( 3 )", 25, esm_IO_ASCII);
  ptr.load(in);
  ASSERT_FALSE(ptr.null());
  EXPECT_STREQ(ptr->pid().name(), "ebs_IntArr");
  EXPECT_EQ(ptr->refCounter(), 1);
  EXPECT_EQ(ebs_errorOf([&] { ptr.create(ebs_classId("ebs_String")); }),
            "ert_Error ebs_ObjectPtr& ebs_ObjectPtr::create( const ebs_ClassId& classIdA ): "
            "'ebs_String' is not derived from ebs_Object");
  // A headed reference inside a reference is not an object that can be
  // created.
  ebs_ObjectRef ref;
  EXPECT_THAT(ebs_errorOf([&] { ebs_readText(ref, "ebs_ObjectRef to ebs_ObjectRef to NULL "); }),
              HasSubstr("creation of class 'ebs_ObjectRef' is disabled"));
}

TEST_F(ObjectRefTest, ObjectsNestOnlySoDeep) {
  std::string text;
  for (int i = 0; i < 300; ++i) text += "ebs_ObjectRef to ebs_ObjectList\n";
  ebs_ObjectRef ref;
  EXPECT_THAT(ebs_errorOf([&] { ebs_readText(ref, text); }),
              HasSubstr("objects are nested more than 256 levels deep"));
  // The counter is back at zero afterwards.
  ebs_readText(ref, "ebs_ObjectRef to ebs_IntObj 2");
  EXPECT_TRUE(ref == ebs_IntObj(2));
}

TEST_F(ObjectRefTest, QuotedNamesReadTheirFiles) {
  put("value.emd", "ebs_IntObj 7");
  put("ref.emd", "\"./value.emd\"\n");
  ebs_ObjectRef ref;
  ref.read(path("ref.emd").c_str());
  EXPECT_TRUE(ref == ebs_IntObj(7));

  ebs_ObjectFRef fileRef;
  fileRef.read(path("ref.emd").c_str());
  const ebs_ObjectFRPtr& ptr = fileRef.objectFRPtr();
  EXPECT_FALSE(ptr.loaded());
  EXPECT_EQ(ptr.file(), "./value.emd");
  ebs_String dir(dirE.c_str());
  dir.normalizePath();
  EXPECT_EQ(ptr.baseDir(), dir);
  EXPECT_EQ(ebs_textOf(fileRef), "ebs_ObjectFRef to \"./value.emd\"");
  EXPECT_TRUE(fileRef == ebs_IntObj(7));
  EXPECT_TRUE(ptr.loaded());
  EXPECT_EQ(ebs_textOf(fileRef), "ebs_ObjectFRef to \"./value.emd\"");

  // The headed form keeps the directory as the stream reports it; binary
  // names carry no directory and are found along VORN_PATH.
  put("headed.emd", "ebs_ObjectFRef to \"./value.emd\"");
  ebs_ObjectFRef headed;
  headed.read(path("headed.emd").c_str());
  EXPECT_EQ(headed.objectFRPtr().baseDir(), ebs_String(dirE.c_str()));
  ebs_ObjectFRef named("value.emd");
  esm_OutMemStream out(esm_IO_BINARY);
  named.write(out);
  EXPECT_EQ(std::string(static_cast<const char*>(out.memPtr()), out.size()),
            std::string("\0\3\x18\0\0\0\1\1value.emd\0", 18));
  esm_InMemStream in(out.memPtr(), out.size(), esm_IO_BINARY);
  ebs_ObjectFRef back;
  back.read(in);
  EXPECT_TRUE(back == ebs_IntObj(7));

  // After collectivate the object is written inline.
  fileRef.objectFRPtr().collectivate();
  EXPECT_EQ(ebs_textOf(fileRef), "ebs_ObjectFRef to ebs_IntObj 7 ");
}

TEST_F(ObjectRefTest, NamesFromDataStayInsideTheDataDirectories) {
  put("abs.emd", "\"/etc/hostname\"");
  put("up.emd", "\"./../value.emd\"");
  for (const char* name : {"abs.emd", "up.emd"}) {
    ebs_ObjectRef ref;
    EXPECT_THAT(ebs_errorOf([&] { ref.read(path(name).c_str()); }),
                HasSubstr("read from data leaves the data directories"))
        << name;
    // A file reference keeps the name and refuses it at the first access.
    ebs_ObjectFRef fileRef;
    fileRef.read(path(name).c_str());
    EXPECT_THAT(ebs_errorOf([&] { fileRef.ptr(); }), HasSubstr("leaves the data directories"))
        << name;
  }
  // An application may still name any file.
  put("value.emd", "ebs_IntObj 3");
  ebs_ObjectPtr ptr;
  ptr.load(path("value.emd").c_str());
  EXPECT_TRUE(*ptr == ebs_IntObj(3));
}

// A symbolic link inside the data directory that leads out of it is refused
// before the file it reaches is opened: nothing of that file is quoted.
TEST_F(ObjectRefTest, LinksOutOfTheDataDirectoriesAreRefused) {
  char pattern[] = "/tmp/ebs_object_ref_outside_XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  std::string outside = std::string(pattern) + "/secret";
  std::ofstream(outside) << "SECRET " << std::string(80, 'x');
  ASSERT_EQ(symlink(outside.c_str(), path("out.emd").c_str()), 0);
  ASSERT_EQ(symlink(pattern, path("dir").c_str()), 0);
  put("value.emd", "ebs_IntObj 5");
  ASSERT_EQ(symlink(path("value.emd").c_str(), path("alias.emd").c_str()), 0);
  const char* const refused[] = {"\"./out.emd\"", "\"out.emd\"", "\"./dir/secret\"",
                                 "ebs_ObjectFRef to \"./out.emd\""};
  for (const char* record : refused) {
    put("ref.emd", record);
    ebs_ObjectRef ref;
    std::string error = ebs_errorOf([&] { ref.read(path("ref.emd").c_str()); });
    EXPECT_THAT(error, HasSubstr("leads out of the data directories")) << record;
    EXPECT_THAT(error, Not(HasSubstr("SECRET"))) << record;
  }
  // A link that stays inside reads.
  put("ref.emd", "\"./alias.emd\"");
  ebs_ObjectRef ref;
  ref.read(path("ref.emd").c_str());
  EXPECT_TRUE(ref == ebs_IntObj(5));
  ASSERT_EQ(system((std::string("rm -rf ") + pattern).c_str()), 0);
}

// Files that name each other many times: each named file is read once per
// read and every reference still holds a copy of its own, but the loads the
// data stands for are budgeted. Level k names level k + 1 ten times.
TEST_F(ObjectRefTest, NamedFilesAreLoadedWithinTheReadsBudget) {
  put("f6.emd", "ebs_IntObj 6");
  for (int level = 5; level >= 0; --level) {
    std::string list = "ebs_ObjectList";
    for (int i = 0; i < 10; ++i) list += "\n\"./f" + std::to_string(level + 1) + ".emd\"";
    put(("f" + std::to_string(level) + ".emd").c_str(), list + "\nend_of_list\n");
  }
  // A million loads.
  ebs_ObjectRef ref;
  EXPECT_THAT(ebs_errorOf([&] { ref.read(path("f0.emd").c_str()); }),
              HasSubstr("the files named in the data take more than 10000 file loads "
                        "(loading './f3.emd')"));
  // A thousand: read, with copies that are equal and not shared.
  ref.read(path("f3.emd").c_str());
  const ebs_ObjectList& top = dynamic_cast<const ebs_ObjectList&>(*ref.ptr());
  ASSERT_EQ(top.size(), 10);
  EXPECT_NE(top.objectRef(0).ptr(), top.objectRef(9).ptr());
  EXPECT_TRUE(top.objectRef(0) == top.objectRef(9));
  const ebs_ObjectList& first = dynamic_cast<const ebs_ObjectList&>(top.object(0));
  const ebs_ObjectList& last = dynamic_cast<const ebs_ObjectList&>(top.object(9));
  EXPECT_NE(first.objectRef(0).ptr(), last.objectRef(0).ptr());
  const ebs_ObjectList& leaves = dynamic_cast<const ebs_ObjectList&>(last.object(9));
  ASSERT_EQ(leaves.size(), 10);
  EXPECT_TRUE(leaves.objectRef(9) == ebs_IntObj(6));
  // The budget is the read's: the next read starts afresh.
  ref.read(path("f3.emd").c_str());
  EXPECT_EQ(dynamic_cast<const ebs_ObjectList&>(*ref.ptr()).size(), 10);
}

// An object list of countA records itemA in text.
std::string ListOf(const std::string& itemA, int countA) {
  std::string list = "ebs_ObjectList";
  for (int i = 0; i < countA; ++i) list += "\n" + itemA;
  return list + "\nend_of_list\n";
}

// A file read once and handed out again as copies: each copy counts against
// what the read may build, and one that would take it past its million
// objects is refused before it is made.
TEST_F(ObjectRefTest, CopiesOfNamedFilesCountAgainstWhatTheReadBuilds) {
  put("a.emd", ListOf("ebs_IntObj 1", 8000));
  // 1000 copies of 8000 objects.
  put("many.emd", ListOf("\"./a.emd\"", 1000));
  ebs_ObjectRef ref;
  EXPECT_THAT(ebs_errorOf([&] { ref.read(path("many.emd").c_str()); }),
              HasSubstr("ebs_loadNamedFile( const char* kindA, const ebs_String& pathA, const "
                        "char* nameA, const std::function<ebs_ObjectPtr()>& readA ): the data "
                        "builds more than 1000000 objects (loading './a.emd')"));
  // 100 copies (and the one the read keeps) stay below.
  put("some.emd", ListOf("\"./a.emd\"", 100));
  ref.read(path("some.emd").c_str());
  const ebs_ObjectList& copies = dynamic_cast<const ebs_ObjectList&>(*ref.ptr());
  ASSERT_EQ(copies.size(), 100);
  EXPECT_EQ(dynamic_cast<const ebs_ObjectList&>(copies.object(99)).size(), 8000);
}

// What one read builds, at limits lowered to 1000 objects and 64 KiB: a
// long list, an array sized from its count (refused before it is
// allocated), the numbers read from text (8 bytes each besides what they
// fill) and an array without a count.
TEST_F(ObjectRefTest, WhatAReadBuildsIsBounded) {
  const auto floats = [](int countA) {
    std::string text = "ebs_FloatArr size = " + std::to_string(countA) + " ( 0";
    for (int i = 1; i < countA; ++i) text += ",0";
    return text + " )";
  };
  std::string open = "ebs_IntArr ( 0";
  for (int i = 1; i < 10000; ++i) open += ",0";
  open += " )";
  const struct {
    const char* name;
    std::string record;
    const char* refusal;  // null: read
  } cases[] = {
      {"990 objects", ListOf("ebs_IntObj 1", 990), nullptr},
      {"1001 objects", ListOf("ebs_IntObj 1", 1001), "the data builds more than 1000 objects"},
      // 20000 bytes of floats and 40000 of numbers read.
      {"5000 floats", floats(5000), nullptr},
      {"20000 floats", floats(20000),
       "ert_Error void ert_TmplArr<Type>::size( int32 sizeA, bool keepA ): the data builds more "
       "than 65536 bytes of objects"},
      {"6000 floats", floats(6000),
       "ert_Error double esm_InStream::readFloatAscii(): the data builds more than 65536 bytes of "
       "objects"},
      {"10000 ints without a count", open, "the data builds more than 65536 bytes of objects"},
  };
  ert_ScopedReadLimits limits(1000, 65536, ert_MAX_READ_INPUT_BYTES);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ebs_ObjectRef ref;
    std::string error = ebs_errorOf([&] { ebs_readText(ref, c.record); });
    if (c.refusal == nullptr) {
      EXPECT_EQ(error, "no error");
      EXPECT_FALSE(ref.empty());
    } else {
      EXPECT_THAT(error, HasSubstr(c.refusal));
    }
  }
  // A collection read on its own is one read as well.
  ebs_ObjectList list;
  EXPECT_THAT(ebs_errorOf([&] { ebs_readText(list, ListOf("ebs_IntObj 1", 1001)); }),
              HasSubstr("the data builds more than 1000 objects"));
}

// At the real limit of 128 MiB: strings sized from a count that the data
// can hold (one byte each) but whose array alone would pass the limit.
TEST_F(ObjectRefTest, ArraysSizedFromTheDataAreRefusedBeforeTheyAreAllocated) {
  const int64 count = (int64(128) << 20) / static_cast<int64>(sizeof(ebs_String)) + 1;
  std::string record = "ebs_StringArr 1.00\nsize = " + std::to_string(count) + " ";
  record += std::string(static_cast<size_t>(count), 'x');
  ebs_ObjectRef ref;
  EXPECT_EQ(ebs_errorOf([&] { ebs_readText(ref, record); }),
            "ert_Error void ert_TmplArr<Type>::size( int32 sizeA, bool keepA ): the data builds "
            "more than 134217728 bytes of objects");
}

// Text that builds one small object from sizeA bytes: the rest is blanks
// before it, or one comment line.
std::string PaddedIntObj(int64 sizeA, bool commentA) {
  const std::string object = "ebs_IntObj 7";
  const size_t padding = static_cast<size_t>(sizeA) - object.size();
  if (commentA) return "#" + std::string(padding - 2, 'x') + "\n" + object;
  return std::string(padding, ' ') + object;
}

// What a read takes from its streams is bounded apart from what it builds:
// blanks and comments build nothing, yet at a limit lowered to six windows
// (98304 bytes) the byte past it is refused, from a file (naming it) as from
// memory, and data of exactly the limit reads.
TEST_F(ObjectRefTest, TheBytesAReadTakesAreBounded) {
  const int64 limit = 6 * esm_InFStream::BUFFER_SIZE;
  ert_ScopedReadLimits limits(1000, 65536, limit);
  for (bool comment : {false, true}) {
    for (int64 size : {limit, limit + 1}) {
      const std::string text = PaddedIntObj(size, comment);
      put("padded.emd", text);
      const std::string file = path("padded.emd");
      const struct {
        const char* source;
        std::function<void(ebs_ObjectRef&)> read;
        std::string refusal;
      } sources[] = {
          {"file", [&](ebs_ObjectRef& refA) { refA.read(file.c_str()); },
           "ert_Error bool esm_InFStream::setBuffer( int64 bufOffsetA, int64 bufIndexA, int64 "
           "bufSizeA ): the read takes more than 98304 bytes of data (reading '" +
               file + "')"},
          {"memory", [&](ebs_ObjectRef& refA) { ebs_readText(refA, text); },
           "ert_Error void esm_InMemStream::charge( int64 endA ): the read takes more than 98304 "
           "bytes of data"},
      };
      for (const auto& source : sources) {
        SCOPED_TRACE(std::string(source.source) + (comment ? ", comment of " : ", blanks of ") +
                     std::to_string(size) + " bytes");
        ebs_ObjectRef ref;
        const std::string error = ebs_errorOf([&] { source.read(ref); });
        if (size > limit) {
          EXPECT_EQ(error, source.refusal);
        } else {
          EXPECT_EQ(error, "no error");
          EXPECT_TRUE(ref == ebs_IntObj(7));
        }
      }
    }
  }
}

// A refusal of a read that has taken data from several files says that the
// limit holds for them all together and names the first four files read,
// counting the others; a scope that says what the read covers names that.
// Here a list names six files of 1000 bytes, and the read may take the
// list and four and a half of them.
TEST_F(ObjectRefTest, ARefusalAfterSeveralFilesSaysTheLimitIsForThemAll) {
  std::string list = "ebs_ObjectList";
  for (int i = 1; i <= 6; ++i) {
    const std::string name = "f" + std::to_string(i) + ".emd";
    put(name.c_str(), PaddedIntObj(1000, false));
    list += "\n\"./" + name + "\"";
  }
  list += "\nend_of_list\n";
  put("list.emd", list);
  ert_ScopedReadLimits limits(1000, 65536, static_cast<int64>(list.size()) + 4500);
  const std::string read = "(reading '" + path("f5.emd") + "')";
  const std::string files = " (6 files read so far: '" + path("list.emd") + "', '" +
                            path("f1.emd") + "', '" + path("f2.emd") + "', '" + path("f3.emd") +
                            "' and 2 more)";
  const struct {
    const char* what;  // of the scope
    std::string note;
  } cases[] = {
      {nullptr, ", a limit for all the data of one read together" + files},
      {"all of the test's files", ", a limit for all of the test's files together" + files},
  };
  for (const auto& c : cases) {
    ebs_ReadScope scope(c.what);
    ebs_ObjectRef ref;
    EXPECT_THAT(ebs_errorOf([&] { ref.read(path("list.emd").c_str()); }),
                HasSubstr("the read takes more than " + std::to_string(list.size() + 4500) +
                          " bytes of data " + read + c.note));
  }
}

// A window is charged each time it is loaded: 40000 bytes read at 0, at
// 30000 and at 0 again. A file stream loads 16384 bytes each time (the
// second window ends at the end of the file); a memory stream charges from
// the position, the second time only the 10000 bytes up to the end.
TEST_F(ObjectRefTest, StreamsChargeWhatTheyLoadAgainAfterASeekBack) {
  const std::string bytes(40000, 'x');
  put("bytes.emd", bytes);
  esm_InFStream file;
  esm_InMemStream memory;
  const struct {
    const char* name;
    esm_InStream* stream;
    int64 charges[3];
  } streams[] = {{"file", &file, {16384, 16384, 16384}},
                 {"memory", &memory, {16384, 10000, 16384}}};
  for (const auto& s : streams) {
    SCOPED_TRACE(s.name);
    ebs_ReadScope read;
    file.open(path("bytes.emd").c_str(), esm_IO_BINARY);
    memory.open(bytes.data(), static_cast<int64>(bytes.size()), esm_IO_BINARY);
    int64 charged = ert_ReadBudget::inputBytes();
    const int64 positions[] = {0, 30000, 0};
    for (int i = 0; i < 3; ++i) {
      s.stream->seekg(positions[i], 0);
      EXPECT_EQ(s.stream->get(), 'x');
      EXPECT_EQ(s.stream->get(), 'x');
      EXPECT_EQ(ert_ReadBudget::inputBytes() - charged, s.charges[i]) << "read " << i;
      charged = ert_ReadBudget::inputBytes();
    }
  }
}

// A set of 70,000 objects reads within the budget: its ids grow by doubling,
// not by a fixed step whose copies would add up past the byte limit.
TEST_F(ObjectRefTest, LargeSetsReadWithinWhatAReadBuilds) {
  ebs_ObjectSet set;
  for (int32 id = 0; id < 70000; ++id) set.insert(id, ebs_IntObj(id));
  const std::string record = ebs_recordOf(set, esm_IO_BINARY);
  ebs_ObjectRef ref;
  esm_InMemStream in(record.data(), static_cast<int64>(record.size()), esm_IO_BINARY);
  ref.read(in);
  const ebs_ObjectSet& back = dynamic_cast<const ebs_ObjectSet&>(*ref.ptr());
  ASSERT_EQ(back.size(), 70000);
  EXPECT_TRUE(back.indexedObjectRef(69999) == ebs_IntObj(69999));
}

TEST_F(ObjectRefTest, FilesReferringToThemselvesStopAtTheCap) {
  put("self.emd", "\"./self.emd\"");
  ebs_ObjectRef ref;
  EXPECT_THAT(ebs_errorOf([&] { ref.read(path("self.emd").c_str()); }),
              HasSubstr("files refer to each other more than 32 levels deep"));
  put("a.emd", "ebs_ObjectFRef to \"./b.emd\"");
  put("b.emd", "ebs_ObjectFRef to \"./a.emd\"");
  ebs_ObjectPtr ptr;
  EXPECT_THAT(ebs_errorOf([&] { ptr.load(path("a.emd").c_str()); }),
              HasSubstr("files refer to each other more than 32 levels deep"));
  put("value.emd", "ebs_IntObj 4");
  ptr.load(path("value.emd").c_str());
  EXPECT_TRUE(*ptr == ebs_IntObj(4));
}

// A read that asks for the files its data names at once loads each as its
// name is read, a file reference's and a file list's: afterwards nothing
// goes back to the files, an empty one included, and the names are written
// as before. A missing file fails the read itself.
TEST_F(ObjectRefTest, AReadCanLoadTheFilesItNamesAtOnce) {
  put("value.emd", "ebs_IntObj 7");
  put("empty.emd", "");
  const std::string record =
      "ebs_ObjectFList \n"
      "ebs_ObjectFRef to \"./value.emd\"\n"
      "ebs_ObjectFRef to \"./empty.emd\"\n"
      "end_of_list\n";
  put("list.emd", record);
  ebs_ObjectFList list;
  {
    ebs_ReadScope read("the list", ebs_ReadScope::AT_ONCE);
    list.ebs_Object::read(path("list.emd").c_str());
  }
  ASSERT_EQ(list.size(), 2);
  EXPECT_TRUE(list.objectFRef(0).objectFRPtr().loaded());
  EXPECT_TRUE(list.objectFRef(1).objectFRPtr().fileRead());
  EXPECT_FALSE(list.objectFRef(1).objectFRPtr().loaded());

  put("value.emd", "ebs_IntObj 8");
  put("empty.emd", "ebs_IntObj 9");
  EXPECT_TRUE(list.object(0) == ebs_IntObj(7));
  EXPECT_TRUE(list.objectPtr(1).null());
  ASSERT_EQ(unlink(path("value.emd").c_str()), 0);
  ASSERT_EQ(unlink(path("empty.emd").c_str()), 0);
  EXPECT_TRUE(list.object(0) == ebs_IntObj(7));
  EXPECT_TRUE(list.objectPtr(1).null());
  EXPECT_STREQ(list.pid(1).name(), "ebs_NoClass");
  EXPECT_TRUE(list.objectFRef(1).accessible(4));
  EXPECT_EQ(ebs_textOf(list), record);

  // Without the request the names wait for their first use.
  ebs_ObjectFList waiting;
  waiting.ebs_Object::read(path("list.emd").c_str());
  EXPECT_FALSE(waiting.objectFRef(0).objectFRPtr().fileRead());
  ebs_ReadScope read("the list", ebs_ReadScope::AT_ONCE);
  EXPECT_THAT(ebs_errorOf([&] { list.ebs_Object::read(path("list.emd").c_str()); }),
              HasSubstr("(File '" + path("value.emd") + "') File not found"));
}

TEST_F(ObjectRefTest, FilePointersWithoutLoading) {
  put("empty.emd", "");
  put("value.emd", "ebs_IntObj 9");
  put("other.emd", "ebs_IntObj 9");
  ebs_ObjectFRPtr empty("empty.emd");
  empty.load();
  EXPECT_FALSE(empty.loaded());
  ebs_ObjectFRPtr list("names.lst");
  EXPECT_STREQ(list.pid().name(), "ebs_ObjectFList");  // the file does not exist
  ebs_ObjectFRPtr value("value.emd");
  EXPECT_STREQ(value.pid().name(), "ebs_IntObj");
  EXPECT_FALSE(value.loaded());
  // The same name is equal without loading; different readable files with
  // equal objects after loading; an unreadable name only to itself.
  EXPECT_TRUE(value == ebs_ObjectFRPtr("value.emd"));
  EXPECT_FALSE(value.loaded());
  ebs_ObjectFRPtr other("other.emd");
  EXPECT_TRUE(value == other);
  EXPECT_TRUE(value.loaded() && other.loaded());
  EXPECT_TRUE(ebs_ObjectFRPtr("missing.emd") == ebs_ObjectFRPtr("missing.emd"));
  EXPECT_FALSE(ebs_ObjectFRPtr("missing.emd") == value);
  ebs_ObjectFRef missing("missing.emd");
  EXPECT_FALSE(missing.accessible(4));
  EXPECT_THROW(missing.object(ebs_classId("ebs_Object")), ert_Error);
}

}  // namespace
}  // namespace object_ref_test
