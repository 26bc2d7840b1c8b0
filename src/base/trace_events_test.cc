/*
 * Tests the 16-bit packing of kernel trace annotations, the printing of tracing strings and enums,
 * and how a SyncContext drives its listeners as its work begins, suspends, resumes, is copied,
 * spawns threads and ends. LoggingListener appends each callback to a vector the test owns, so
 * each test asserts the exact order of events. The listeners it hands out share that vector. The
 * SyncContext tests call AfterSwapCurrent, BeforeSwapCurrent and BeforeRestoreCurrent on an Impl
 * directly to move it between states, and the fixture undoes the per-thread state they leave
 * behind.
 */
#include "base/trace_events.h"

#include <sstream>
#include <string>
#include <vector>

#include "absl/base/internal/endian.h"
#include "absl/flags/flag.h"
#include "absl/flags/reflection.h"
#include "absl/strings/str_cat.h"
#include "base/tracecontext_ktrace.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace perftools {
namespace tracing {
namespace {

using core::SyncContext;
using testing::ElementsAre;

// Logs every event it sees as "<name> <event> <argument>"; the listeners it
// hands out for new identifiers log under "<name>/<id>".
class LoggingListener : public TraceEventListener {
 public:
  // `log` is not owned and must outlive this listener and every child it hands out. With
  // `hands_out` false, GetEventListener answers nullptr.
  LoggingListener(std::vector<std::string>* log, std::string name,
                  bool hands_out = true)
      : log_(log), name_(std::move(name)), hands_out_(hands_out) {}

  void OnTraceBeginSync(uint32_t id, StringImpl<true> name) override {
    Log("begin", absl::StrCat(id, " ", name.ToString()));
  }
  void OnTraceEndSync(uint32_t id) override { Log("end", absl::StrCat(id)); }
  void OnTraceEnterSync(uint32_t id, StringImpl<true>) override {
    Log("enter", absl::StrCat(id));
  }
  void OnTraceSuspendSync(uint32_t id) override {
    Log("suspend", absl::StrCat(id));
  }
  void OnTraceResumeSync(uint32_t id) override {
    Log("resume", absl::StrCat(id));
  }
  void OnTraceSpawn(uint32_t id, StringImpl<true>) override {
    Log("spawn", absl::StrCat(id));
  }
  void OnTraceWait(uint64_t object, StringImpl<true> name) override {
    Log("wait", absl::StrCat(absl::Hex(object), " ", name.ToString()));
  }
  void OnTraceContinue(uint64_t object) override {
    Log("continue", absl::StrCat(absl::Hex(object)));
  }
  // The child always hands out, whatever this listener's flag, and belongs to the caller until
  // ReleaseEventListener. For id 4 under L, its lines start with "L/4".
  TraceEventListener* GetEventListener(uint32_t id) override {
    if (!hands_out_) return nullptr;
    return new LoggingListener(log_, absl::StrCat(name_, "/", id));
  }
  // Deletes itself after logging, so every listener must come from new and must not be touched
  // once released.
  void ReleaseEventListener() override {
    Log("released", "");
    delete this;
  }

 private:
  void Log(const char* event, const std::string& argument) {
    log_->push_back(absl::StrCat(name_, " ", event,
                                 argument.empty() ? "" : " ", argument));
  }

  std::vector<std::string>* log_;
  std::string name_;
  bool hands_out_;
};

// Leaves the calling thread's tracing state as it found it.
class TraceEventsTest : public testing::Test {
 protected:
  // A test may end with a listener still current on this thread. Releasing it and zeroing the
  // per-thread id and listener keeps it out of the next test.
  void TearDown() override {
    if (TraceEventListener* l = internal::per_thread::CurrentListener()) {
      l->ReleaseEventListener();
    }
    internal::per_thread::SetCurrentId(0);
    internal::per_thread::SetCurrentListener(nullptr);
  }
  std::vector<std::string> log_;
};

// Sizes from 0x6000 keep their top bit index, the three bits below it and the low byte. 0x6000 has
// its top bit at 14 and 4 below it, so it packs to (14 << 11) | (4 << 8) = 0x7400.
TEST(KtraceTest, SizesPackIntoSixteenBits) {
  using base::ktrace::PackSizeTo16;
  using base::ktrace::UnPackSizeFrom16;
  EXPECT_EQ(PackSizeTo16(0), 0);
  EXPECT_EQ(PackSizeTo16(0x5FFF), 0x5FFF);
  EXPECT_EQ(PackSizeTo16(0x6000), 0x7400);
  EXPECT_EQ(UnPackSizeFrom16(0x7400), 0x6000u);
  EXPECT_EQ(UnPackSizeFrom16(0x5FFF), 0x5FFFu);
  // 0x12345 = bit 16 top, then 001, low byte 0x45.
  EXPECT_EQ(PackSizeTo16(0x12345), (16 << 11) | (1 << 8) | 0x45);
  // Unpacking rebuilds 9 << 13 = 0x12000 plus the low byte 0x45. The dropped bits 0x300 come back
  // as zero.
  EXPECT_EQ(UnPackSizeFrom16(PackSizeTo16(0x12345)), 0x12045u);
  EXPECT_EQ(PackSizeTo16(0xFFFFFFFF), 0xFFFF);
  EXPECT_EQ(UnPackSizeFrom16(0xFFFF), 0xF00000FFu);
  EXPECT_EQ(UnPackSizeFrom16(0x1FFFF), 0xF00000FFu);  // only 16 bits read
  EXPECT_EQ(base::ktrace::PackRpcidTo16(0x123456789ABCDEF0), 0xDEF0);
}

// FlagSaver restores both one-shot flags afterwards. With clear_once set, the first call wipes the
// announced set, prints the notice and turns the flag off. 0xC42 prints in decimal as 3138.
TEST(KtraceTest, NamesAreAnnouncedOnce) {
  absl::FlagSaver saver;
  absl::SetFlag(&FLAGS_rpc_add_ktrace_clear_once, true);
  testing::internal::CaptureStderr();
  // h = rotl5(0x61) ^ 0x62 = 0xC20 ^ 0x62.
  EXPECT_EQ(base::ktrace::PackNameTo16("ab"), 0xC42);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "PackNameTo16=clear once\nPackNameTo16 3138;ab\n");
  EXPECT_FALSE(absl::GetFlag(FLAGS_rpc_add_ktrace_clear_once));
  // The second "ab" is already announced and prints nothing. The empty name hashes to 0 and is
  // announced with nothing after the semicolon.
  testing::internal::CaptureStderr();
  EXPECT_EQ(base::ktrace::PackNameTo16("ab"), 0xC42);
  EXPECT_EQ(base::ktrace::PackNameTo16(""), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "PackNameTo16 0;\n");

  // set_once marks every hash announced, so a new name after it prints only the notice.
  absl::SetFlag(&FLAGS_rpc_add_ktrace_set_once, true);
  testing::internal::CaptureStderr();
  base::ktrace::PackNameTo16("never announced");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "PackNameTo16=set once\n");
}

// Each StringImpl kind prints its own way: empty as nothing, a source location as "file(line)", an
// id through the given lookup. The Raw value is freed only after the last use of `dynamic`.
TEST(TracingStringsTest, PrintByKind) {
  EXPECT_EQ(StringImpl<true>().ToString(), "");
  EXPECT_EQ(StringImpl<true>::Literal("abc").ToString(), "abc");
  EXPECT_EQ(StringImpl<true>::SourceLocation("base/context", 96).ToString(),
            "base/context(96)");
  auto lookup = [](uint32_t id) -> const char* {
    return id == 7 ? "seven" : nullptr;
  };
  EXPECT_EQ(StringImpl<true>::StringId(lookup, 7).ToString(), "seven");
  const StringBase::Raw raw = StringBase::Raw::CreateValue("heap");
  const StringImpl<true> dynamic = StringImpl<true>::FromRaw(raw);
  EXPECT_EQ(dynamic.content_type(), StringBase::kDynamic);
  EXPECT_EQ(dynamic.ToString(), "heap");
  StringBase::Raw::DeleteValue(raw);

  std::ostringstream names;
  // Out-of-range enum values fall back to a marker instead of failing. MsgFlags prints as bits
  // joined by '|', and 0 prints as Default.
  names << MsgOrigin::kServer << "," << static_cast<MsgOrigin>(9) << ","
        << static_cast<ControlFlowType>(5) << ","
        << static_cast<MsgFlags>(3) << "," << static_cast<MsgFlags>(0) << ","
        << static_cast<StringRegistry>(4) << "," << SyncContext::kZombie << ","
        << static_cast<SyncContext::State>(9);
  EXPECT_EQ(names.str(),
            "Server,MsgOrigin?(9),End,HalfClose|Control,Default,"
            "UnknownRegistry,Zombie,???");
}

// Each SyncContext here gets its own id: 1 for the context, 3 for its copy, 4 for the thread made
// later. The copy starts in kDefault.
TEST_F(TraceEventsTest, CopiesAndThreadsTakeFreshIdentifiers) {
  SyncContext context;
  context.AddListener(new LoggingListener(&log_, "L"));
  ASSERT_NE(context.impl(), nullptr);
  EXPECT_EQ(context.impl()->id(), 1u);

  SyncContext copy = context.Copy();
  ASSERT_NE(copy.impl(), nullptr);
  EXPECT_EQ(copy.impl()->id(), 3u);
  EXPECT_EQ(copy.impl()->state(), SyncContext::kDefault);

  // A thread is made only from an Active context.
  EXPECT_EQ(context.CreateThread(StringImpl<true>::Literal("t")).impl(),
            nullptr);
  // AfterSwapCurrent makes the context Active and current: the per-thread id becomes 1 and L logs
  // begin with the given name.
  ASSERT_TRUE(context.impl()->AfterSwapCurrent(StringImpl<true>::Literal("a")));
  EXPECT_EQ(internal::per_thread::CurrentId(), 1u);
  // The parent's listener reports the spawn with the thread's id. The thread holds its own child,
  // released later as L/4.
  SyncContext thread = context.CreateThread(StringImpl<true>::Literal("t"));
  ASSERT_NE(thread.impl(), nullptr);
  EXPECT_EQ(thread.impl()->id(), 4u);
  EXPECT_THAT(log_, ElementsAre("L begin 1 a", "L spawn 4"));

  // Leaving for good ends the work and takes the listener back.
  log_.clear();
  // Restoring with no successor ends the work: the state becomes kZombie and the thread's id and
  // listener are cleared. A zombie cannot become current again.
  context.impl()->BeforeRestoreCurrent(nullptr);
  EXPECT_EQ(context.impl()->state(), SyncContext::kZombie);
  EXPECT_EQ(internal::per_thread::CurrentId(), 0u);
  EXPECT_EQ(internal::per_thread::CurrentListener(), nullptr);
  EXPECT_FALSE(context.impl()->AfterSwapCurrent(StringImpl<true>()));
  context.reset();
  copy.reset();
  thread.reset();
  EXPECT_THAT(log_, ElementsAre("L end 1", "L released", "L/3 released",
                                "L/4 released"));
}

// Swapping out with no successor suspends instead of ending, and swapping back resumes under the
// same id 1.
TEST_F(TraceEventsTest, SuspendedWorkResumesWithItsIdentifier) {
  SyncContext context;
  context.AddListener(new LoggingListener(&log_, "L"));
  SyncContext::Impl* impl = context.impl();
  ASSERT_TRUE(impl->AfterSwapCurrent(StringImpl<true>::Literal("a")));
  impl->BeforeSwapCurrent(nullptr);
  EXPECT_EQ(impl->state(), SyncContext::kSuspended);
  ASSERT_TRUE(impl->AfterSwapCurrent(StringImpl<true>::Literal("b")));
  EXPECT_EQ(impl->state(), SyncContext::kActive);
  EXPECT_THAT(log_, ElementsAre("L begin 1 a", "L suspend 1", "L resume 1"));

  // A copy sharing the record that arrives keeps the thread's listener and
  // enters the running work.
  SyncContext copy = context.Copy();
  // Swapping to a copy also suspends the context. The copy then enters the running work: the
  // thread's listener logs enter with id 3 while current_id stays 1.
  impl->BeforeSwapCurrent(copy.impl());
  EXPECT_EQ(impl->state(), SyncContext::kSuspended);
  ASSERT_TRUE(copy.impl()->AfterSwapCurrent(StringImpl<true>()));
  EXPECT_EQ(copy.impl()->current_id(), 1u);
  EXPECT_EQ(log_.back(), "L enter 3");
}

// On an empty context this creates an Impl that is already Active. A second listener joins the
// same id 1 under its own name.
TEST_F(TraceEventsTest, ListenersJoinAndLeaveTheRunningWork) {
  SyncContext context;
  context.AddListenerToCurrent(SyncContext::Access(), 0,
                               new LoggingListener(&log_, "A"),
                               StringImpl<true>::Literal("x"));
  ASSERT_NE(context.impl(), nullptr);
  EXPECT_EQ(context.impl()->state(), SyncContext::kActive);
  auto* b = new LoggingListener(&log_, "B");
  context.AddListenerToCurrent(SyncContext::Access(), 0, b,
                               StringImpl<true>::Literal("y"));
  EXPECT_TRUE(context.impl()->ContainsListener(b));

  int object = 0;
  // The hook reaches the current listeners in the order they were added. The object appears as its
  // address byte-swapped to 64 bits, in hex.
  TESSELOx_AbslInternalTraceWait(&object, 2);
  const std::string id = absl::StrCat(
      absl::Hex(absl::gbswap_64(reinterpret_cast<uintptr_t>(&object))));
  EXPECT_THAT(log_, ElementsAre("A begin 1 x", "B begin 1 y",
                                "A wait " + id + " absl::Notification",
                                "B wait " + id + " absl::Notification"));
  log_.clear();
  // Continue reaches them in reverse order.
  TESSELOx_AbslInternalTraceContinue(&object);
  EXPECT_THAT(log_, ElementsAre("B continue " + id, "A continue " + id));

  // Removing B leaves A alone; removing A, the last one, ends everything.
  log_.clear();
  // Removing a listener that is not the last ends and releases only that one, and A keeps the
  // thread.
  context.RemoveListenerFromCurrent(SyncContext::Access(), b);
  EXPECT_THAT(log_, ElementsAre("B end 1", "B released"));
  EXPECT_FALSE(context.impl()->ContainsListener(b));
  TraceEventListener* a = internal::per_thread::CurrentListener();
  log_.clear();
  // Removing the last listener also drops the Impl and clears this thread's id and listener.
  context.RemoveListenerFromCurrent(SyncContext::Access(), a);
  EXPECT_THAT(log_, ElementsAre("A end 1", "A released"));
  EXPECT_EQ(context.impl(), nullptr);
  EXPECT_EQ(internal::per_thread::CurrentId(), 0u);
  EXPECT_EQ(internal::per_thread::CurrentListener(), nullptr);

  // Without a listener the hooks do nothing.
  TESSELOx_AbslInternalTraceSignal(&object, 1);
  EXPECT_EQ(log_.size(), 2u);
}

// Only `first` hands out listeners.
TEST_F(TraceEventsTest, MultiplexesAnswerAndCollapse) {
  auto* first = new LoggingListener(&log_, "F");
  auto* second = new LoggingListener(&log_, "S", /*hands_out=*/false);
  TraceEventListener* mux =
      internal::MultiplexTraceEventListener(first, second);
  EXPECT_TRUE(mux->Contains(second));
  EXPECT_FALSE(mux->Contains(nullptr));
  // Only the first answers: its listener is the answer, no multiplex.
  TraceEventListener* answer = mux->GetEventListener(5);
  // Because `second` gives nullptr, the answer is first's child alone, owned by the caller.
  answer->OnTraceEndSync(5);
  answer->ReleaseEventListener();
  EXPECT_THAT(log_, ElementsAre("F/5 end 5", "F/5 released"));

  log_.clear();
  // Releasing one member leaves the other as the whole listener, which still needs its own
  // release.
  const TraceEventListener::Release release = mux->CascadingRelease(second);
  EXPECT_TRUE(release.handled);
  EXPECT_EQ(release.remaining, first);  // the multiplex collapsed
  EXPECT_THAT(log_, ElementsAre("S released"));
  first->ReleaseEventListener();

  SyncContext context;
  context.AddListener(new LoggingListener(&log_, "X"));
  context.RemoveListener(context.impl()->ThisListener());
  EXPECT_EQ(context.impl(), nullptr);
}

}  // namespace
}  // namespace tracing
}  // namespace perftools
