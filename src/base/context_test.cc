/*
 * Exercises the thread-local context machinery: the empty per-thread default, and RAII scopes that
 * install a context, deadline, thread status or trace context and put the previous one back when
 * they are destroyed. It also checks the hardening that aborts when such scopes are destroyed out
 * of order. It further covers TraceContext debug strings and trace-level flag parsing, and shows
 * that Context copies and builders share one security context. Finally it follows a Tracer's
 * reference count through TraceContext copies until the last holder releases it. CountingTracer
 * and FakeSecurityContext report events through counters that each test owns on its stack.
 */
#include "base/context.h"

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "absl/flags/flag.h"
#include "absl/flags/reflection.h"
#include "absl/time/clock.h"
#include "base/tracer.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace base {
namespace {

using perftools::tracing::StringImpl;

// A tracer that counts its consumer notifications and its destruction.
class CountingTracer : public Tracer {
 public:
  // Both counters belong to the test and must outlive the tracer, because the destructor still
  // writes through destroyed_.
  CountingTracer(const TraceContext& context, int* notified, int* destroyed)
      : Tracer(context), notified_(notified), destroyed_(destroyed) {}
  // Lets a test confirm that releasing the last TraceContext reference deletes the tracer exactly
  // once.
  ~CountingTracer() override { ++*destroyed_; }
  void Attach(TraceEntrySource*) override {}
  void Detach(TraceEntrySource*, bool) override {}
  void SetMaxBytesToKeep(int) override {}
  void SetMaxBytesToKeepPerEntry(int) override {}
  std::string ToString() const override { return "counting"; }
  void EmitTraceEntrySources(TraceEntrySink*) override {}
  std::string name() const override { return "counting"; }
  const AnnotationMap* GetAnnotationMap() const override { return nullptr; }
  void AttachTraceConsumer(TraceConsumer*) override {}
  void ChannelPrintFormattedStringImpl(int,
                                       absl::FunctionRef<int(char*, size_t)>,
                                       util::SourceLocation) override {}
  // The only override with an effect; the reference-count test checks that it runs once, when the
  // last holder goes away.
  void NotifyTraceConsumers() override { ++*notified_; }
  void ChannelPrintLiteralImpl(int, const char*,
                               util::SourceLocation) override {}
  void ChannelPrintStringViewImpl(int, std::string_view,
                                  util::SourceLocation) override {}

 private:
  int* notified_;
  int* destroyed_;
};

// Wraps a string literal as the scope name that WithContext and WithTraceContext take; callers
// here pass only literals.
StringImpl<true> Name(const char* text) {
  return StringImpl<true>::Literal(text);
}

TEST(ContextTest, AFreshThreadHasTheEmptyContext) {
  // A new thread is used so that no earlier test has touched its thread-local context.
  std::thread([] {
    // Before CurrentContext() is first called on this thread, neither a trace context nor a thread
    // status is installed.
    EXPECT_EQ(CurrentTraceContextNoAlloc(), nullptr);
    EXPECT_EQ(CurrentThreadStatus(), nullptr);
    const Context& context = CurrentContext();
    EXPECT_EQ(context.trace_context().rpc_id(), 0u);
    EXPECT_EQ(context.trace_context().parent_rpc_id(), 0u);
    EXPECT_EQ(context.trace_context().global_id(), 0u);
    EXPECT_EQ(context.trace_context().mask(), 0u);
    EXPECT_EQ(context.trace_context().tracer(), GetNoopTracer());
    EXPECT_EQ(context.deadline(), absl::InfiniteFuture());
    // After CurrentContext() runs, the no-alloc accessor returns the address of that context's
    // trace context instead of null.
    EXPECT_EQ(CurrentTraceContextNoAlloc(), &context.trace_context());
  }).join();
  // The background context is checked on the main thread as well, so its deadline does not depend
  // on which thread reads it.
  EXPECT_EQ(internal::background_context->deadline(), absl::InfiniteFuture());
}

TEST(ContextTest, NestedDeadlinesKeepTheEarlierOne) {
  const absl::Time before = CurrentContext().deadline();
  const absl::Time early = absl::Now() + absl::Seconds(10);
  {
    WithDeadline outer(early);
    EXPECT_EQ(CurrentContext().deadline(), early);
    {
      // A later deadline does not replace the earlier one, so the effective deadline stays at
      // early.
      WithDeadline inner(early + absl::Seconds(5));
      EXPECT_EQ(CurrentContext().deadline(), early);
      WithDeadline same(early);  // not earlier: not installed
      EXPECT_EQ(CurrentContext().deadline(), early);
    }
    EXPECT_EQ(CurrentContext().deadline(), early);
  }
  // Once both scopes are destroyed, the deadline returns to the value seen before the test.
  EXPECT_EQ(CurrentContext().deadline(), before);
}

TEST(ContextTest, ScopesInstallAndRestore) {
  TraceContext trace;
  trace.set_rpc_id(0x42);
  trace.SetTraceLevel(TraceContext::PERSISTENT_TRACING);
  // PERSISTENT_TRACING sets both 0x800 and 0x1 in the mask, giving 0x801.
  EXPECT_EQ(trace.mask(), 0x801u);
  Context context(trace, SecurityContextHandle(), absl::InfiniteFuture(),
                  "working");
  {
    WithContext scope(context, Name("scope"));
    EXPECT_EQ(CurrentContext().trace_context().rpc_id(), 0x42u);
    // The thread status comes from the Context passed to WithContext, here "working".
    EXPECT_STREQ(CurrentThreadStatus(), "working");
    {
      WithThreadStatus status("inner");
      EXPECT_STREQ(CurrentThreadStatus(), "inner");
      TraceContext other;
      other.set_rpc_id(7);
      WithTraceContext with_trace(other, Name("trace"));
      // WithTraceContext replaces only the trace context; the inner scopes end in reverse order at
      // the closing brace.
      EXPECT_EQ(CurrentContext().trace_context().rpc_id(), 7u);
    }
    EXPECT_EQ(CurrentContext().trace_context().rpc_id(), 0x42u);
    EXPECT_STREQ(CurrentThreadStatus(), "working");
  }
  // Leaving the WithContext scope restores the thread's default context, whose rpc_id is 0.
  EXPECT_EQ(CurrentContext().trace_context().rpc_id(), 0u);

  Context swapped(trace, SecurityContextHandle(), absl::InfiniteFuture(),
                  nullptr);
  // SwapCurrentContext and RestoreCurrentContext are used as a pair on the same Context object.
  SwapCurrentContext(&swapped);
  EXPECT_EQ(CurrentContext().trace_context().rpc_id(), 0x42u);
  RestoreCurrentContext(&swapped);
  EXPECT_EQ(CurrentContext().trace_context().rpc_id(), 0u);
}

// Both scopes are heap-allocated so the outer one can be deleted while the inner one is still
// installed; that misnesting must abort with the hardening message.
TEST(ContextDeathTest, MisnestedScopesStopTheProcess) {
  EXPECT_DEATH(
      {
        auto* first = new WithContext(Context(), Name("first"));
        auto* second = new WithContext(Context(), Name("second"));
        delete first;
        delete second;
      },
      "Illegally scoped `base::WithContext`. Use --noharden_with_context to "
      "disable this hardening");
}

TEST(ContextTest, DebugStringsAreCutAndTerminated) {
  TraceContext trace;
  trace.set_rpc_id(0x1234);
  trace.UpdateMask(0x8001, 0);
  EXPECT_EQ(trace.DebugString(),
            "[rpc_id: 0x0000000000001234, parent_rpc_id: 0x0000000000000000, "
            "global_id: 0x0000000000000000, mask: 0x00008001]");
  // The buffer is filled with 'z' first so the check sees that the 16-byte output is cut to 15
  // characters and then NUL-terminated.
  char buffer[16];
  std::memset(buffer, 'z', sizeof(buffer));
  trace.SignalSafeDebugString(buffer, sizeof(buffer));
  EXPECT_EQ(std::string(buffer), "[rpc_id: 0x0000");
}

TEST(ContextTest, TraceLevelFlagNames) {
  TraceContext::TraceLevel level;
  std::string error;
  EXPECT_TRUE(AbslParseFlag("TRANSIENT_TRACING", &level, &error));
  EXPECT_EQ(level, TraceContext::TRANSIENT_TRACING);
  // Parsing is case-sensitive, and a failed parse reports its reason through error.
  EXPECT_FALSE(AbslParseFlag("transient_tracing", &level, &error));
  EXPECT_EQ(error, "Unknown trace level.");
  EXPECT_EQ(AbslUnparseFlag(TraceContext::PERSISTENT_TRACING),
            "PERSISTENT_TRACING");
  // A level with no name is written out as its number.
  EXPECT_EQ(AbslUnparseFlag(static_cast<TraceContext::TraceLevel>(9)), "9");
}

class FakeSecurityBase : public SecurityContextHandle::InternalSecurityBase {
 public:
  std::string DebugString() const override { return "fake"; }
};

class FakeSecurityContext : public security::context::SecurityContext {
 public:
  // deleted must outlive this object; the destructor increments it so the test can count
  // deletions.
  explicit FakeSecurityContext(int* deleted) : deleted_(deleted) {}
  ~FakeSecurityContext() override { ++*deleted_; }
  const SecurityContextHandle::InternalSecurityBase* internal_base()
      const override {
    // Returns the embedded base, so security_context().get()->DebugString() yields "fake".
    return &base_;
  }

 private:
  int* deleted_;
  FakeSecurityBase base_;
};

TEST(ContextTest, BuilderSharesTheSecurityContext) {
  int deleted = 0;
  const absl::Time deadline = absl::FromUnixSeconds(1000);
  {
    Context built =
        ContextBuilder(CurrentContext())
            .set_security_context(std::make_unique<FakeSecurityContext>(&deleted))
            .set_deadline(deadline)
            .set_thread_status("built")
            .BuildValue();
    ASSERT_NE(built.security_context().get(), nullptr);
    EXPECT_EQ(built.security_context().get()->DebugString(), "fake");
    EXPECT_EQ(built.deadline(), deadline);
    Context copy(built);
    // Copying a Context shares the same security context object instead of creating another.
    EXPECT_EQ(copy.security_context().get(), built.security_context().get());
    std::unique_ptr<Context> heap = ContextBuilder(copy).Build();
    EXPECT_STREQ(heap->thread_status(), "built");
  }
  // The fake is deleted once, after the last Context that refers to it (built, copy, or the heap
  // one) is destroyed.
  EXPECT_EQ(deleted, 1);
  // Swapping in an empty handle returns the one that was current, which is empty here.
  EXPECT_EQ(SwapCurrentSecurityContext(SecurityContextHandle()).get(), nullptr);
}

TEST(TracerTest, ContextsHoldReferencesAndTheLastOneFinishes) {
  int notified = 0;
  int destroyed = 0;
  {
    TraceContext trace;
    trace.set_rpc_id(5);
    trace.UpdateMask(0x8011, 0);
    auto* tracer = new CountingTracer(trace, &notified, &destroyed);
    // The mask includes tracing bits, but there is no inherited initiator, so initiator() is 1.
    EXPECT_EQ(tracer->initiator(), 1u);  // traced, but no tracer to inherit
    tracer->SetStartTime(absl::Now());
    // AdoptTracer takes the tracer created with new; from here on the TraceContext references
    // control its lifetime.
    trace.AdoptTracer(tracer);
    EXPECT_EQ(tracer->ref_count(), 1);
    EXPECT_EQ(tracer->rpc_id(), 5u);
    // Mask & 0x8811 == 0x10 is no real tracer.
    EXPECT_EQ(trace.tracer(), tracer);
    {
      TraceContext copy(trace);
      EXPECT_EQ(tracer->ref_count(), 2);
      // Clearing 0x8801 from 0x8011 leaves 0x0010 in the tracer that both copies share, and with
      // that mask tracer() returns the no-op tracer.
      copy.UpdateMask(0, 0x8801);
      EXPECT_EQ(tracer->mask(), 0x10u);
      EXPECT_EQ(copy.tracer(), GetNoopTracer());
      EXPECT_EQ(copy.tracer(), TraceContext::GetNoopTracer());
      // Restores the tracing bits before copy is destroyed, so the shared tracer counts as real
      // again when trace releases it.
      copy.UpdateMask(0x8001, 0);
    }
    EXPECT_EQ(tracer->ref_count(), 1);
    // Destroying the copy only decrements the reference count; no notification happens while trace
    // still holds the tracer.
    EXPECT_EQ(notified, 0);
    tracer->set_initiator_id_string(9);
    EXPECT_EQ(trace.initiator_id(), 0xB00000009u);
  }
  // The last reference, trace, left scope: consumers were notified once and the tracer was deleted
  // once.
  EXPECT_EQ(notified, 1);
  EXPECT_EQ(destroyed, 1);
}

TEST(TracerTest, InitiatorWords) {
  TraceContext trace;
  auto tracer = GetNoopTracerForTesting();
  // The test no-op tracer already has a start time, so it differs from the default absl::Time().
  EXPECT_NE(tracer->start_time(), absl::Time());
  tracer->set_inherited_initiator_id(0x1300000005);  // kind bits 32, 33, 36
  EXPECT_EQ(tracer->initiator(), 0x1100000005u);     // bit 33 dropped
  tracer->set_initiator_id_string(7);
  EXPECT_EQ(tracer->initiator(), 0x1B00000007u);
  tracer->set_high_value_trace();
  tracer->set_initiated_by_tracing_cookie();
  // Each setter ORs its own bit into initiator() and keeps the earlier bits.
  EXPECT_EQ(tracer->initiator(), 0x1B00000007u | 0x4000000000 | 0x8200000000);
  tracer->UpdateMask(0x801, 0);
  EXPECT_TRUE(tracer->IsInteresting());
  // Clearing bit 0x1 leaves 0x800 in the mask, and that alone does not make the tracer
  // interesting.
  tracer->UpdateMask(0, 0x1);
  EXPECT_EQ(tracer->mask(), 0x800u);
  EXPECT_FALSE(tracer->IsInteresting());
  tracer->SetStopTime(absl::FromUnixSeconds(100));
  tracer->SetStopTime(absl::FromUnixSeconds(200));  // kept once set
  // 100 seconds expressed in nanoseconds is 100 * 10^9, which shows the first stop time was kept.
  EXPECT_EQ(tracer->stop_time_ns(), int64_t{100} * 1000000000);
  EXPECT_TRUE(tracer->status().ok());
}

}  // namespace
}  // namespace base
