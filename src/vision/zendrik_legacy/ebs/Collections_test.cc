// Object arrays, lists, file lists, the object set and the object stack.
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/ClassRegistry.h"
#include "vision/zendrik_legacy/ebs/NumberObj.h"
#include "vision/zendrik_legacy/ebs/ObjectArr.h"
#include "vision/zendrik_legacy/ebs/ObjectList.h"
#include "vision/zendrik_legacy/ebs/ObjectSet.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/ebs/StringArr.h"

namespace collections_test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

const ebs_ClassId& intObj() { return ebs_classId("ebs_IntObj"); }

// The values of the ebs_IntObj elements of a collection.
std::vector<int32> values(const ebs_ObjectCollection& collectionA) {
  std::vector<int32> result;
  for (int32 i = 0; i < collectionA.size(); ++i) {
    result.push_back(static_cast<const ebs_IntObj&>(collectionA.object(i)).value());
  }
  return result;
}

ebs_ObjectArr intArr(std::initializer_list<int32> valuesA) {
  ebs_ObjectArr arr;
  for (int32 v : valuesA) arr.add() = ebs_IntObj(v);
  return arr;
}

class CollectionsTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { ebs_init(); }
};

TEST_F(CollectionsTest, ObjectArrayForms) {
  ebs_ObjectArr empty;
  EXPECT_EQ(ebs_recordOf(empty, esm_IO_ASCII), "ebs_ObjectArr size = 0\n");
  ebs_ObjectArr arr = intArr({1, 2});
  arr.add();  // an empty element
  EXPECT_EQ(ebs_recordOf(arr, esm_IO_ASCII),
            "ebs_ObjectArr size = 3\nebs_ObjectRef to ebs_IntObj 1 \nebs_ObjectRef to ebs_IntObj 2 "
            "\nebs_ObjectRef to NULL \n");
  ebs_expectRoundTrip(arr);
  struct Case {
    const char* text;
    int32 size;
  };
  const Case cases[] = {
      {"ebs_ObjectArr size = 0", 0},
      {"ebs_ObjectArr { }", 0},
      {"ebs_ObjectArr { ebs_IntObj 4 ebs_ObjectRef to NULL }", 2},
      {"ebs_ObjectArr ebs_IntObj 4 ebs_IntObj 5 end_of_list", 2},
      // Any object header is accepted; the array's own form follows.
      {"ebs_ObjectSSet size = 1 ebs_IntObj 6", 1},
  };
  for (const Case& c : cases) {
    ebs_ObjectArr back = intArr({9, 9, 9});
    ebs_readRecord(back, c.text, esm_IO_ASCII);
    EXPECT_EQ(back.size(), c.size) << c.text;
  }
  // A count the data does not back is refused before sizing.
  ebs_ObjectArr huge;
  EXPECT_THROW(
      ebs_readRecord(huge, std::string("\0\3\x16\0\0\0\xFF\xFF\xFF\x0F", 10), esm_IO_BINARY),
      ert_Error);
}

TEST_F(CollectionsTest, ObjectArraySharingAndEquality) {
  ebs_ObjectArr arr = intArr({1, 2, 3});
  ebs_ObjectArr shared(arr, ebs_SHARE);
  ebs_ObjectArr copied(arr, ebs_COPY);
  EXPECT_EQ(shared[0].ptr(), arr[0].ptr());
  EXPECT_NE(copied[0].ptr(), arr[0].ptr());
  // Assigning an object of the element's class assigns into it, so every
  // holder sees the new value; another class replaces the element.
  arr.object(0, ebs_IntObj(7));
  EXPECT_EQ(values(shared)[0], 7);
  arr.object(1, ebs_FloatObj(1.5f));
  EXPECT_STREQ(arr.pid(1).name(), "ebs_FloatObj");
  EXPECT_STREQ(shared.pid(1).name(), "ebs_IntObj");

  // Equality walks this array's positions: a longer other array may equal
  // it, a shorter one does not; an empty array equals any array.
  ebs_ObjectArr two = intArr({7, 2});
  ebs_ObjectArr three = intArr({7, 2, 3});
  EXPECT_TRUE(two == three);
  EXPECT_FALSE(three == two);
  EXPECT_TRUE(ebs_ObjectArr() == three);
  EXPECT_FALSE(two == ebs_ObjectList(two));

  // Growing keeps every element's object.
  ebs_ObjectArr grown;
  std::vector<const ebs_Object*> objects;
  for (int32 i = 0; i < 9; ++i) {
    grown.add() = ebs_IntObj(i);
    objects.push_back(grown[i].ptr());
    for (int32 j = 0; j <= i; ++j) ASSERT_EQ(grown[j].ptr(), objects[j]);
  }
}

TEST_F(CollectionsTest, ObjectArraySelections) {
  ebs_ObjectArr mixed;
  for (int32 i = 0; i < 6; ++i) {
    if (i == 0 || i == 2 || i == 5) {
      mixed.add() = ebs_IntObj(i);
    } else {
      mixed.add() = ebs_FloatObj(i);
    }
  }
  EXPECT_EQ(mixed.index(intObj(), 1), 2);
  EXPECT_EQ(mixed.index(intObj(), 3), 6);
  EXPECT_EQ(mixed.count(intObj()), 3);

  ebs_ObjectArr source = intArr({0, 1, 2, 3, 4});
  ebs_ObjectArr part;
  EXPECT_EQ(part.subArr(source, 3, 10, ebs_COPY).size(), 2);
  EXPECT_EQ(part.subArr(source, 5, 1, ebs_COPY).size(), 0);
  EXPECT_THROW(part.subArr(source, -1, 1, ebs_COPY), ert_RangeError);
  ebs_ObjectArr four = intArr({0, 1, 2, 3});
  ebs_IntArr order;
  order.add(2).add(0);
  part.reorder(four, order, ebs_SHARE);
  EXPECT_THAT(values(part), ElementsAre(2, 0, 2, 3));
  EXPECT_EQ(part[0].ptr(), four[2].ptr());
  EXPECT_EQ(part[2].ptr(), four[2].ptr());
  // Positions outside the source are refused before anything changes.
  order.add(9);
  ebs_ObjectArr untouched = intArr({5});
  EXPECT_THROW(untouched.subArr(four, order, ebs_SHARE), ert_RangeError);
  EXPECT_THAT(values(untouched), ElementsAre(5));
  EXPECT_THROW(untouched.object(1), ert_RangeError);
}

TEST_F(CollectionsTest, CollectionPointers) {
  const char list[] = "ebs_ObjectList \nebs_ObjectRef to ebs_IntObj 1 \nend_of_list\n";
  esm_InMemStream in(list, sizeof(list) - 1, esm_IO_ASCII);
  ebs_ObjectCollectionPtr collection;
  collection.load(in);
  EXPECT_STREQ(collection->pid().name(), "ebs_ObjectList");
  EXPECT_EQ(collection->size(), 1);
  esm_InMemStream ints("ebs_IntArr size = 0 (  )", 24, esm_IO_ASCII);
  EXPECT_EQ(
      ebs_errorOf([&] { collection.load(ints); }),
      "ert_Error ebs_ObjectCollectionPtr& ebs_ObjectCollectionPtr::create( const ebs_ClassId& "
      "classIdA ):request to create a class 'ebs_IntArr' that is not derived from "
      "ebs_ObjectCollection");
  EXPECT_EQ(collection->size(), 1);
  ebs_ObjectArrPtr arr;
  ebs_ObjectPtr object;
  object.adopt(new ebs_IntObj(1));
  EXPECT_EQ(
      ebs_errorOf([&] { arr = object; }),
      "ert_Error ebs_ObjectArrPtr& ebs_ObjectArrPtr::operator=( const ebs_ObjectPtr& objectPtrA "
      "): cannot convert class 'ebs_IntObj*' to 'ebs_ObjectArr*'");
  object.adopt(new ebs_ObjectSet());
  ebs_ObjectSetPtr set;
  set = object;
  EXPECT_EQ(set.ptr(), object.ptr());
}

TEST_F(CollectionsTest, ObjectListForms) {
  ebs_ObjectList empty;
  EXPECT_EQ(ebs_recordOf(empty, esm_IO_ASCII), "ebs_ObjectList \nend_of_list\n");
  ebs_ObjectList list(intArr({1, 2, 3}));
  ebs_expectRoundTrip(list);
  ebs_ObjectList braces;
  ebs_readRecord(braces, "ebs_ObjectList { ebs_IntObj 4 }", esm_IO_ASCII);
  EXPECT_THAT(values(braces), ElementsAre(4));
  // A stream that ends without "end_of_list" keeps what was read.
  ebs_readRecord(braces, "ebs_ObjectList ebs_IntObj 5 ebs_IntObj 6", esm_IO_ASCII);
  EXPECT_THAT(values(braces), ElementsAre(5, 6));
  // A file list takes no braces.
  ebs_ObjectFList files;
  EXPECT_THROW(ebs_readRecord(files, "ebs_ObjectFList { }", esm_IO_ASCII), ert_Error);
  // An array converts into an object list, not into a file list.
  ebs_ObjectList converted;
  converted = static_cast<const ebs_Object&>(intArr({8}));
  EXPECT_THAT(values(converted), ElementsAre(8));
  EXPECT_THROW(files = static_cast<const ebs_Object&>(intArr({8})), ert_Error);
}

TEST_F(CollectionsTest, ObjectListReorderingShares) {
  ebs_ObjectList list(intArr({0, 1, 2}));
  const ebs_Object* first = &list.object(0);
  const ebs_Object* third = &list.object(2);
  ebs_IntArr order;
  order.add(2).add(0);
  list.reorder(order);
  ASSERT_EQ(list.size(), 2);
  EXPECT_EQ(&list.object(0), third);
  EXPECT_EQ(&list.object(1), first);
  order.add(5);
  EXPECT_THROW(list.reorder(order), ert_RangeError);
  EXPECT_EQ(list.size(), 2);

  ebs_ObjectList mixed(intArr({0, 1}));
  mixed.insertList(1, ebs_ObjectList(intArr({7, 8})));
  EXPECT_THAT(values(mixed), ElementsAre(0, 7, 8, 1));
  EXPECT_EQ(mixed.index(mixed.object(2)), 2);
  EXPECT_EQ(mixed.index(ebs_IntObj(8)), 4);  // identity, not equality
  EXPECT_THROW(mixed.insertList(9, mixed), ert_RangeError);
  ebs_ObjectList part;
  part.subList(mixed, 1, 2, ebs_COPY);
  EXPECT_THAT(values(part), ElementsAre(7, 8));
}

// Data files for the file lists; VORN_PATH names the directory.
class FileListTest : public CollectionsTest {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/ebs_file_list_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dirE = pattern;
    setenv("VORN_PATH", dirE.c_str(), 1);
    put("a.emd", "ebs_IntObj 1");
    put("b.emd", "ebs_IntObj 2");
    put("names.lst", "a.emd\nb.emd\n");
  }
  void TearDown() override {
    unsetenv("VORN_PATH");
    ASSERT_EQ(system(("rm -rf " + dirE).c_str()), 0);
  }
  std::string path(const char* nameA) const { return dirE + "/" + nameA; }
  void put(const char* nameA, const std::string& contentA) const {
    std::ofstream(path(nameA), std::ios::binary) << contentA;
  }

  std::string dirE;
};

TEST_F(FileListTest, PlainListsReadAsFileListsAndObjectLists) {
  ebs_ObjectPtr loaded;
  loaded.load("names.lst");
  const ebs_ObjectFList& files = dynamic_cast<const ebs_ObjectFList&>(*loaded);
  ASSERT_EQ(files.size(), 2);
  EXPECT_FALSE(files.objectFRef(0).objectFRPtr().loaded());
  EXPECT_FALSE(files.objectFRef(1).objectFRPtr().loaded());
  EXPECT_EQ(
      ebs_recordOf(files, esm_IO_ASCII),
      "ebs_ObjectFList \nebs_ObjectFRef to \"a.emd\"\nebs_ObjectFRef to \"b.emd\"\nend_of_list\n");
  // objectPtr reads into a private copy; object() loads the element.
  EXPECT_EQ(static_cast<const ebs_IntObj&>(*files.objectPtr(1)).value(), 2);
  EXPECT_FALSE(files.objectFRef(1).objectFRPtr().loaded());
  EXPECT_EQ(values(files), std::vector<int32>({1, 2}));
  EXPECT_TRUE(files.objectFRef(1).objectFRPtr().loaded());
  files.unLoad(false);
  EXPECT_FALSE(files.objectFRef(1).objectFRPtr().loaded());

  ebs_ObjectList objects;
  objects.read(path("names.lst").c_str());
  EXPECT_THAT(values(objects), ElementsAre(1, 2));
  ebs_ObjectFList again;
  again.read(path("names.lst").c_str());
  EXPECT_TRUE(again == files);
  EXPECT_FALSE(again == objects);

  // "load" reads the list stored in another file; names read from data stay
  // inside the data directories, and lists that load each other stop.
  put("outer.emd", "ebs_ObjectList load \"names.lst\"");
  ebs_ObjectList outer;
  outer.read(path("outer.emd").c_str());
  EXPECT_THAT(values(outer), ElementsAre(1, 2));
  put("loop.emd", "ebs_ObjectList load \"loop.emd\"");
  EXPECT_THAT(ebs_errorOf([&] { outer.read(path("loop.emd").c_str()); }),
              HasSubstr("more than 32 levels deep"));
  put("escape.lst", "../a.emd\n");
  ebs_ObjectList escaped;
  EXPECT_THAT(ebs_errorOf([&] { escaped.read(path("escape.lst").c_str()); }),
              HasSubstr("leaves the data directories"));
}

// A file list whose only element names the list's own file reads, but every
// operation that loads the element and works on what it holds meets the list
// again: it ends at the nesting limit instead of recursing without end.
TEST_F(FileListTest, OperationsOnAListNamingItselfStopAtTheCap) {
  put("self.lst", "self.lst\n");
  put("twin.lst", "self.lst\n");
  ebs_ObjectFList list, twin;
  list.read(path("self.lst").c_str());
  twin.read(path("twin.lst").c_str());
  ASSERT_EQ(list.size(), 1);
  ebs_ObjectFRef self("self.lst"), other("twin.lst");
  const struct {
    const char* name;
    std::function<void()> operation;
  } cases[] = {
      {"collectivate", [&] { list.collectivate(); }},
      {"list equality", [&] { (void)(list == twin); }},
      {"file reference equality", [&] { (void)(self == other); }},
      {"copy", [&] { list.copy(twin); }},
  };
  for (const auto& c : cases) {
    list.read(path("self.lst").c_str());
    EXPECT_THAT(ebs_errorOf(c.operation), HasSubstr("files refer to each other more than 32 levels deep"))
        << c.name;
  }
  // The counts are back at zero.
  ebs_ObjectFList names;
  names.read(path("names.lst").c_str());
  names.collectivate();
  EXPECT_THAT(values(names), ElementsAre(1, 2));
  EXPECT_EQ(ebs_recordOf(names, esm_IO_ASCII),
            "ebs_ObjectFList \nebs_ObjectFRef to ebs_IntObj 1 \nebs_ObjectFRef to ebs_IntObj 2 "
            "\nend_of_list\n");
}

TEST_F(CollectionsTest, ObjectSetIds) {
  ebs_ObjectSet set;
  for (int32 id : {5, 1, 3}) set.insert(id, ebs_IntObj(10 * id));
  EXPECT_EQ(set.index(1), 0);
  EXPECT_EQ(set.index(3), 1);
  EXPECT_EQ(set.index(5), 2);
  EXPECT_EQ(set.newId(), 6);
  EXPECT_EQ(set.remove(4), 2);
  EXPECT_EQ(set.size(), 3);
  EXPECT_EQ(set.remove(3), 2);
  EXPECT_EQ(ebs_errorOf([&] { set.insert(5); }),
            "ert_Error int32 ebs_ObjectSet::addId( int32 idA ): id = 5 is already in use");
  EXPECT_EQ(
      ebs_errorOf([&] { set.object(4); }),
      "ert_Error ebs_ObjectRef& ebs_ObjectSet::objectRef( int32 idA ): id '4' is not contained");
  EXPECT_THROW(set.object(4, ebs_IntObj(1)), ert_Error);
  EXPECT_FALSE(set.contains(4));

  // set() assigns into an object of a derived or equal class and replaces
  // other objects.
  ebs_Object& held = set.set(7, ebs_IntObj(1));
  ebs_ObjectPtr keep(held);
  EXPECT_EQ(&set.set(7, ebs_IntObj(2)), &held);
  EXPECT_EQ(static_cast<ebs_IntObj&>(held).value(), 2);
  EXPECT_NE(&set.set(7, ebs_FloatObj(2)), &held);
  EXPECT_EQ(set.id(intObj(), 1), 5);
  EXPECT_THROW(set.id(intObj(), 2), ert_Error);

  // Growing the ids by 64 at a time keeps them in order.
  ebs_ObjectSet many;
  for (int32 id = 200; id > 0; id -= 3) many.insert(id);
  for (int32 i = 1; i < many.size(); ++i) ASSERT_LT(many.ids()[i - 1], many.ids()[i]);
}

TEST_F(CollectionsTest, ObjectSetForms) {
  ebs_ObjectSet set;
  set.insert(2, ebs_IntObj(20));
  set.insert(1, ebs_IntObj(10));
  EXPECT_EQ(ebs_recordOf(set, esm_IO_ASCII),
            "ebs_ObjectSet id = 1\nebs_ObjectRef to ebs_IntObj 10 \nid = 2\nebs_ObjectRef to "
            "ebs_IntObj 20 \nend_of_list\n");
  ebs_expectRoundTrip(set);
  ebs_ObjectSet back;
  ebs_readRecord(back, "ebs_ObjectSet { id = 2 ebs_IntObj 20 id = 1 ebs_IntObj 10 }", esm_IO_ASCII);
  EXPECT_TRUE(back == set);
  EXPECT_THROW(ebs_readRecord(back, "ebs_ObjectSet id = 1 NULL id = 1 NULL", esm_IO_ASCII),
               ert_Error);

  // The element count is left out only for the second binary layout.
  std::string current = ebs_recordOf(set, esm_IO_BINARY);
  std::string older = ebs_recordOf(set, esm_IO_BINARY2);
  EXPECT_EQ(current.size(), older.size() + 4);
  for (esm_IOType type : {esm_IO_BINARY, esm_IO_BINARY2}) {
    ebs_ObjectSet read;
    ebs_readRecord(read, type == esm_IO_BINARY ? current : older, type);
    EXPECT_TRUE(read == set);
  }
  // Ids that are not ascending are refused.
  ebs_ObjectSet swapped;
  std::string bad = current;
  std::swap(bad[16], bad[20]);  // the two ids of the id array
  EXPECT_THAT(ebs_errorOf([&] { ebs_readRecord(swapped, bad, esm_IO_BINARY); }),
              HasSubstr("ids are not strictly ascending"));

  // Same objects under other ids differ.
  ebs_ObjectSet moved;
  moved.insert(3, ebs_IntObj(10));
  moved.insert(4, ebs_IntObj(20));
  EXPECT_FALSE(moved == set);
}

TEST_F(CollectionsTest, ObjectSetReadsIdsInAnyOrder) {
  // Ids from the middle outwards, alternately above and below: each insert
  // went to the other end of the set, shifting every id and walking the
  // element list from one end to the other (seconds at this size).
  const int32 count = 65536;
  std::vector<int32> ids;
  for (int32 step = 0; step < count; ++step) {
    ids.push_back(count / 2 + (step % 2 == 0 ? step / 2 : -(step + 1) / 2));
  }
  std::string text = "ebs_ObjectSet\n";
  for (int32 id : ids) text += "id = " + std::to_string(id) + "\nNULL\n";
  ebs_ObjectSet set;
  ebs_readRecord(set, text + "end_of_list\n", esm_IO_ASCII);
  ASSERT_EQ(set.size(), count);
  for (int32 i = 0; i < count; ++i) ASSERT_EQ(set.ids()[i], i) << i;

  // The elements come with their ids, as inserting each in turn puts them.
  auto heldValues = [](const ebs_ObjectSet& setA) {
    std::vector<int32> result;
    for (int32 i = 0; i < setA.size(); ++i) {
      result.push_back(static_cast<const ebs_IntObj&>(setA.indexedObject(i)).value());
    }
    return result;
  };
  ebs_ObjectSet inserted;
  text = "ebs_ObjectSet {\n";
  for (int32 id : {40, -3, 7, 12, 0, 41, -8}) {
    inserted.insert(id, ebs_IntObj(10 * id));
    text += "id = " + std::to_string(id) + " ebs_IntObj " + std::to_string(10 * id) + "\n";
  }
  ebs_ObjectSet read;
  ebs_readRecord(read, text + "}\n", esm_IO_ASCII);
  EXPECT_TRUE(read == inserted);
  EXPECT_THAT(heldValues(read), ElementsAre(-80, -30, 0, 70, 120, 400, 410));

  // An id named again is refused where it comes; what was read before stays
  // in id order.
  ebs_ObjectSet twice;
  EXPECT_EQ(ebs_errorOf([&] {
              ebs_readRecord(twice,
                             "ebs_ObjectSet id = 5 ebs_IntObj 5 id = 2 ebs_IntObj 2 id = 5 NULL "
                             "id = 1 NULL end_of_list",
                             esm_IO_ASCII);
            }),
            "ert_Error int32 ebs_ObjectSet::addId( int32 idA ): the id 5 comes twice");
  EXPECT_THAT(heldValues(twice), ElementsAre(2, 5));
  EXPECT_EQ(twice.index(5), 1);
}

TEST_F(CollectionsTest, ObjectStackReusesItsObjects) {
  ebs_ObjectStack stack;
  ebs_Object* first = &stack.push(intObj());
  ebs_Object* second = &stack.push(intObj());
  EXPECT_NE(first, second);
  stack.pop();
  stack.pop();
  EXPECT_EQ(&stack.push(intObj()), first);
  EXPECT_EQ(stack.slots().size(), 2);
  stack.pop(intObj());
  EXPECT_EQ(ebs_errorOf([&] { stack.pop(); }),
            "ert_Error ebs_ObjectRef& ebs_ObjectStack::pop():\nStack is empty.");
  EXPECT_THROW(stack.pop(-1), ert_RangeError);
  EXPECT_EQ(
      ebs_errorOf([&] { stack.pop(1); }),
      "ert_Error void ebs_ObjectStack::pop( int32 sizeA ):\nStack size (0) is smaller than sizeA "
      "(1).");

  // The look-ahead finds a matching object in the eighth free slot above the
  // top, not in the ninth.
  for (int32 floats : {8, 9}) {
    ebs_ObjectStack deep;
    for (int32 i = 0; i < floats; ++i) deep.push(ebs_classId("ebs_FloatObj"));
    ebs_Object* kept = &deep.push(intObj());
    deep.pop(floats + 1);
    EXPECT_EQ(&deep.push(intObj()) == kept, floats == 8) << floats;
    deep.pop(1);
    EXPECT_TRUE(deep == ebs_ObjectStack());
  }
}

TEST_F(CollectionsTest, ObjectStackForms) {
  ebs_ObjectStack stack;
  stack.push(intObj());
  stack.pop();
  EXPECT_EQ(
      ebs_recordOf(stack, esm_IO_ASCII),
      "ebs_ObjectStack 1.00\n{\n\tarr =  ebs_ObjectArr size = 1\n\tebs_ObjectRef to ebs_IntObj 0 "
      "\n\n\tsize = 0\n\tlook ahead steps = 8\n}\n");
  ebs_expectRoundTrip(stack);
  ebs_ObjectStack read;
  ebs_readRecord(read, "ebs_ObjectStack 1.00 { look ahead steps = 3 size = 0 }", esm_IO_ASCII);
  EXPECT_EQ(read.steps(), 3);
  EXPECT_THAT(ebs_errorOf([&] {
                ebs_readRecord(read, "ebs_ObjectStack 1.00 { depth = 3 }", esm_IO_ASCII);
              }),
              HasSubstr("'}' expected"));
  EXPECT_THAT(
      ebs_errorOf([&] { ebs_readRecord(read, "ebs_ObjectStack 1.00 { size = 4 }", esm_IO_ASCII); }),
      HasSubstr("size 4 is outside [0, 0]"));

  // A stack destroyed while not empty reports the leak and goes on.
  {
    ebs_WarningLog log;
    ebs_ObjectStack leaking;
    leaking.push(intObj());
  }
  const std::vector<std::string>& warnings = ebs_WarningLog::lines();
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_THAT(warnings[0], HasSubstr("Stack is not empty at destruction."));
}

}  // namespace
}  // namespace collections_test
