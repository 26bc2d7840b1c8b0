// A walk over a module's class table for tests: every row's id, name and
// base as listed, creation of the creatable rows (the object's pid() is the
// row, and the class header of its text record names it again), the
// refusal of the other rows naming their class, and the refusal of the id
// one past the table.
#ifndef VISION_ZENDRIK_LEGACY_EBS_CLASS_TABLE_TEST_UTIL_H_
#define VISION_ZENDRIK_LEGACY_EBS_CLASS_TABLE_TEST_UTIL_H_

#include <set>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/ClassId.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"

// One row as the module's table must hold it.
struct ebs_TableRow {
  const char* nameE;
  const char* baseE;
  bool creatableE;
};

// pendingA: creatable rows whose classes are not built yet; they are refused
// as not built.
inline void ebs_expectClassTable(const ebs_ClassId* tableA, int32 countA, uint32 firstIdA,
                                 ebs_Object* (*createA)(uint32), const char* createNameA,
                                 const std::vector<ebs_TableRow>& rowsA,
                                 const std::set<int32>& pendingA = {}) {
  ASSERT_EQ(countA, static_cast<int32>(rowsA.size()));
  const std::string prefix = std::string("ert_Error ebs_Object* ") + createNameA +
                             "( uint32 classIdA ): ";
  for (int32 i = 0; i < countA; ++i) {
    const ebs_TableRow& row = rowsA[i];
    const uint32 id = firstIdA + static_cast<uint32>(i);
    SCOPED_TRACE(row.nameE);
    EXPECT_EQ(tableA[i].id(), id);
    EXPECT_STREQ(tableA[i].name(), row.nameE);
    EXPECT_STREQ(tableA[i].baseName(), row.baseE);
    const std::string refusal =
        prefix + "creation of class '" + row.nameE + "' is disabled or not implemented";
    if (!row.creatableE) {
      EXPECT_EQ(ebs_errorOf([&] { delete createA(id); }), refusal);
      continue;
    }
    if (pendingA.count(i) > 0) {
      EXPECT_EQ(ebs_errorOf([&] { delete createA(id); }),
                prefix + "class '" + row.nameE + "' is not built into this library yet");
      continue;
    }
    ebs_ObjectPtr object;
    object.adopt(createA(id));
    ASSERT_NE(object.ptr(), nullptr);
    EXPECT_EQ(object->refCounter(), 1);
    EXPECT_EQ(&object->pid(), &tableA[i]);
    ebs_ClassId header;
    ebs_readText(header, ebs_recordOf(*object, esm_IO_ASCII));
    EXPECT_EQ(header.id(), id);
    EXPECT_STREQ(header.name(), row.nameE);
  }
  EXPECT_EQ(ebs_errorOf([&] { delete createA(firstIdA + static_cast<uint32>(countA)); }),
            prefix + "cannot create class of type number '" +
                std::to_string(firstIdA + static_cast<uint32>(countA)) +
                "' class is not registred");
}

#endif  // VISION_ZENDRIK_LEGACY_EBS_CLASS_TABLE_TEST_UTIL_H_
