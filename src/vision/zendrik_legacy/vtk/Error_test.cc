// The toolkit's errors: message layout and length, copies, the terminate
// buffer, and the layouts in which internal errors reach the caller.
#include "vision/zendrik_legacy/vtk/Error.h"

#include <string>

#include "gtest/gtest.h"

namespace error_test {
namespace {

// The letters cycle through a to z, so a cut at the wrong place would show. "vtk_Error " takes 10
// of the 1022 characters, which leaves 1012 of the 2000.
TEST(ToolkitErrorTest, MessagesAreNameBlankAndTextCutTo1022Characters) {
  std::string text(2000, 'x');
  for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + i % 26);
  vtk_Error error("%s", text.c_str());
  std::string message = error.msg();
  ASSERT_EQ(message.size(), 1022u);
  EXPECT_EQ(message, "vtk_Error " + text.substr(0, 1012));
  // Construction also copies the message into the terminate buffer.
  EXPECT_STREQ(ert_terminateMessageG, error.msg());

  vtk_BoundsError bounds("index %i", 7);
  EXPECT_STREQ(bounds.msg(), "vtk_BoundsError index 7");
  EXPECT_STREQ(bounds.name(), "vtk_BoundsError");
  EXPECT_STREQ(vtk_Error().msg(), "");
}

TEST(ToolkitErrorTest, CopiesAreDeepAndDestructionEmptiesTheTerminateBuffer) {
  vtk_Error copy;
  {
    vtk_Error original("first %d", 1);
    copy = original;
    // Self-assignment must keep the message.
    original = original;
    EXPECT_STREQ(original.msg(), "vtk_Error first 1");
    original.msg("second");
    EXPECT_STREQ(original.msg(), "vtk_Error second");
  }
  // Destroying original empties the terminate buffer even though copy is still alive. Copy's own
  // text is untouched.
  EXPECT_STREQ(ert_terminateMessageG, "");
  EXPECT_STREQ(copy.msg(), "vtk_Error first 1");
  vtk_Error constructed(copy);
  EXPECT_STREQ(constructed.msg(), "vtk_Error first 1");

  vtk_BoundsError bounds;
  vtk_Error& asBase = bounds;
  asBase = copy;  // the message is copied, the name stays the class's
  EXPECT_STREQ(bounds.msg(), "vtk_Error first 1");
  EXPECT_STREQ(asBase.name(), "vtk_BoundsError");
}

// Each family is applied to the signature "int f( int a )" and the internal message "ert_Error
// abc". Every result starts with "vtk_Error ", including the file-read layout.
TEST(ToolkitErrorTest, InternalErrorsReachTheCallerInTheirFamilysLayout) {
  struct Case {
    vtk_ErrorFamily family;
    const char* expected;
  };
  const Case cases[] = {
      {vtk_PLAIN, "vtk_Error int f( int a ):\nert_Error abc"},
      {vtk_INTERNAL, "vtk_Error int f( int a ):\nInternal Error\nert_Error abc"},
      {vtk_TRAILING_NEWLINE, "vtk_Error int f( int a ):\nert_Error abc\n"},
      {vtk_FILE_READ,
       "vtk_Error Error in function vtk_GeneralModule::read( fileA )\nReading file int f( int a "
       ")\nert_Error abc"},
      {vtk_BUFFER_READ,
       "vtk_Error Error in int f( int a ):\nReading memory buffer\nert_Error abc"},
  };
  for (const Case& c : cases) {
    try {
      vtk_convertErrors(c.family, "int f( int a )", []() -> int { throw ert_Error("abc"); });
      ADD_FAILURE() << c.expected;
    } catch (const vtk_Error& error) {
      EXPECT_STREQ(error.msg(), c.expected);
    }
  }
  // Errors of the toolkit itself pass unchanged; results pass through.
  try {
    vtk_convertErrors(vtk_PLAIN, "f", [] { throw vtk_Error("own"); });
    ADD_FAILURE();
  } catch (const vtk_Error& error) {
    EXPECT_STREQ(error.msg(), "vtk_Error own");
  }
  EXPECT_EQ(vtk_convertErrors(vtk_PLAIN, "f", [] { return 5; }), 5);
}

// A 16-byte block is non-null, freeing null returns quietly, and size -1 gives null.
TEST(ToolkitErrorTest, AllocationPair) {
  void* block = vtk_malloc(16);
  ASSERT_NE(block, nullptr);
  vtk_free(block);
  vtk_free(nullptr);
  EXPECT_EQ(vtk_malloc(-1), nullptr);
}

}  // namespace
}  // namespace error_test
