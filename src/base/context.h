// Execution contexts. Every thread carries a current base::Context: the
// trace context of the request it works for (RPC identifiers, trace mask,
// monitoring handle, tracer and synchronisation-event context), a security
// context handle, a deadline and a thread status text. Code that hands work
// to another thread captures a context and reinstalls it there for a scope:
//
//   base::Context captured(base::CurrentContext());
//   ... on the other thread:
//   base::WithContext scope(captured, name);
//
// or changes one element of the current context for a scope (WithDeadline,
// WithTraceContext, WithTalloryHandle, WithThreadStatus). Scopes must end in
// the reverse order of their making. A context belongs to its thread; the
// reference counts inside it are atomic, so copies may be released on other
// threads.
#ifndef BASE_CONTEXT_H_
#define BASE_CONTEXT_H_

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "absl/flags/declare.h"
#include "absl/time/time.h"
#include "base/trace_events.h"
#include "base/tracer.h"

// Stop the process when a base::WithContext scope ends out of order.
ABSL_DECLARE_FLAG(bool, harden_with_context);

namespace security {
namespace context {
class SecurityContext;
}  // namespace context
}  // namespace security

namespace base {
class Context;
// Names the callers allowed to change the current context directly.
struct ContextAccess {};
}  // namespace base

// An intrusive, reference-counted pointer to a monitoring-context object.
class TalloryHandle {
 public:
  class Object {
   public:
    virtual ~Object() = default;

   private:
    friend class TalloryHandle;
    std::atomic<int32_t> refs_{0};
  };

  TalloryHandle() = default;
  // Takes a reference on `object` (may be null).
  explicit TalloryHandle(Object* object);
  TalloryHandle(const TalloryHandle& other);
  TalloryHandle(TalloryHandle&& other) noexcept;
  TalloryHandle& operator=(const TalloryHandle& other);
  TalloryHandle& operator=(TalloryHandle&& other) noexcept;
  ~TalloryHandle();

  Object* get() const { return object_; }
  void swap(TalloryHandle& other) { std::swap(object_, other.object_); }
  void reset();

 private:
  Object* object_ = nullptr;
};

// The trace context of a request.
class TraceContext {
 public:
  enum TraceLevel {
    NO_TRACING = 0,
    TRANSIENT_TRACING = 1,
    PERSISTENT_TRACING = 2,
  };

  TraceContext() = default;
  // Copies hold another reference on the tracer and a deep copy of the
  // synchronisation-event context.
  TraceContext(const TraceContext& other);
  TraceContext& operator=(const TraceContext& other);
  // The synchronisation-event context becomes a new thread `name` of
  // `other`'s.
  TraceContext(const TraceContext& other,
               perftools::tracing::StringImpl<true> name);
  // The source keeps identifiers and mask and loses handle, tracer and
  // synchronisation-event context.
  TraceContext(TraceContext&& other) noexcept;
  TraceContext& operator=(TraceContext&& other) noexcept;
  ~TraceContext();

  uint64_t rpc_id() const { return rpc_id_; }
  uint64_t parent_rpc_id() const { return parent_rpc_id_; }
  uint64_t global_id() const { return global_id_; }
  // The context's own mask (see EffectiveMask for the one in force).
  uint32_t mask() const { return static_cast<uint32_t>(mask_); }
  // The attached tracer's mask when there is one, else the context's own.
  uint32_t EffectiveMask() const;
  const TalloryHandle& tallory_handle() const { return tallory_; }
  perftools::tracing::core::SyncContext& sync_context() { return sync_; }
  const perftools::tracing::core::SyncContext& sync_context() const {
    return sync_;
  }

  // Assigns the calling thread's trace context to this one.
  void FromThread();
  // Abandon the tracer first; set_global_id also drops the
  // synchronisation-event context.
  void set_rpc_id(uint64_t id);
  void set_parent_rpc_id(uint64_t id);
  void set_global_id(uint64_t id);
  // mask = set | (mask & ~clear), also on the attached tracer.
  void UpdateMask(uint32_t set, uint32_t clear);
  // NO_TRACING (and negative levels) clear persistent and tracing-on bits,
  // PERSISTENT_TRACING sets both, any other level sets tracing-on only.
  void SetTraceLevel(int level);
  // Back to the empty context.
  void Reset();
  friend void swap(TraceContext& a, TraceContext& b);
  void SwapRefs() {}
  void ChangeRefOwner() {}

  // "[rpc_id: 0x…, parent_rpc_id: 0x…, global_id: 0x…, mask: 0x…]".
  std::string DebugString() const;
  // The same into `buffer` (cut to `size` bytes, terminated) without
  // allocating: safe in signal handlers.
  void SignalSafeDebugString(char* buffer, size_t size) const;

  // Add or remove a listener of the calling thread's trace context.
  static void AddTraceEventListener(
      base::ContextAccess, perftools::tracing::TraceEventListener* listener);
  static void RemoveTraceEventListener(
      base::ContextAccess, perftools::tracing::TraceEventListener* listener);

  // The attached tracer unless there is none or it is not a real one (mask
  // & 0x8811 == 0x10); then the process-wide no-op tracer.
  base::Tracer* tracer() const;
  uint32_t TracerMask() const;
  void RefTracer();
  // Keeps the tracer's mask, detaches it and drops the reference.
  void AbandonTracer();
  // Gives `tracer` this context's identifiers and effective mask and
  // attaches it.
  void AdoptTracer(base::Tracer* tracer);
  // Attaches `tracer` (null detaches) without touching identifiers.
  void ReplaceTracer(base::Tracer* tracer);
  // Moves the tracer reference of `from` to `to` (whose pointer must not
  // hold one).
  static void MoveTracer(TraceContext* from, TraceContext* to);
  std::optional<uint64_t> initiator_id() const;
  std::optional<uint64_t> inverse_sampling_probability() const;
  static base::Tracer* GetNoopTracer();

 private:
  friend class base::Context;
  friend class base::Tracer;

  uint64_t rpc_id_ = 0;
  uint64_t parent_rpc_id_ = 0;
  uint64_t global_id_ = 0;
  uint64_t mask_ = 0;  // only the low 32 bits are used
  TalloryHandle tallory_;
  base::Tracer* tracer_ = nullptr;  // holds one reference
  perftools::tracing::core::SyncContext sync_;
};

bool AbslParseFlag(std::string_view text, TraceContext::TraceLevel* level,
                   std::string* error);
std::string AbslUnparseFlag(TraceContext::TraceLevel level);

namespace base {

// A shared handle on a security context.
class SecurityContextHandle {
 public:
  class InternalSecurityBase {
   public:
    virtual ~InternalSecurityBase() = default;
    virtual std::string DebugString() const = 0;
    virtual void UnusedKeyMethod();
  };

  SecurityContextHandle() = default;
  SecurityContextHandle(const SecurityContextHandle& other);
  SecurityContextHandle(SecurityContextHandle&& other) noexcept;
  SecurityContextHandle& operator=(const SecurityContextHandle& other);
  SecurityContextHandle& operator=(SecurityContextHandle&& other) noexcept;
  ~SecurityContextHandle();

  // A handle on a new shared record that owns `context`.
  static SecurityContextHandle Create(
      std::unique_ptr<security::context::SecurityContext> context);

  // The security context's internal base, or null.
  const InternalSecurityBase* get() const;
  void swap(SecurityContextHandle& other) { std::swap(record_, other.record_); }

 private:
  struct Record;
  void Release();

  Record* record_ = nullptr;
};

}  // namespace base

namespace security {
namespace context {

// What a security context must offer its handle: an accessor of its
// internal base. Deleted through its virtual destructor.
class SecurityContext {
 public:
  virtual ~SecurityContext() = default;
  virtual const base::SecurityContextHandle::InternalSecurityBase*
  internal_base() const = 0;
};

}  // namespace context
}  // namespace security

namespace base {

// A thread's execution context.
class Context {
 public:
  enum ThreadInitType { kThreadInit };

  // Zero identifiers and mask, nothing attached, the infinite-future
  // deadline, no thread status.
  Context() = default;
  Context(const TraceContext& trace, SecurityContextHandle security,
          absl::Time deadline, const char* thread_status);
  // A copy of the calling thread's context for a new thread `name`.
  Context(ThreadInitType, perftools::tracing::StringImpl<true> name);
  // A copy of `other` whose synchronisation-event context is a new thread
  // `name` of `other`'s.
  Context(const Context& other, perftools::tracing::StringImpl<true> name);
  Context(const Context& other) = default;
  Context& operator=(const Context& other) = default;
  Context(Context&& other) noexcept = default;
  Context& operator=(Context&& other) noexcept = default;
  ~Context() = default;

  const TraceContext& trace_context() const { return trace_; }
  TraceContext& mutable_trace_context() { return trace_; }
  const SecurityContextHandle& security_context() const { return security_; }
  absl::Time deadline() const { return deadline_; }
  const char* thread_status() const { return thread_status_; }
  void set_thread_status(const char* status) { thread_status_ = status; }
  void SwapDeadline(absl::Time* deadline) { std::swap(deadline_, *deadline); }
  void SwapTalloryHandle(TalloryHandle* handle) { trace_.tallory_.swap(*handle); }

  friend void swap(Context& a, Context& b);

 private:
  friend class ContextBuilder;

  TraceContext trace_;
  SecurityContextHandle security_;
  absl::Time deadline_ = absl::InfiniteFuture();
  const char* thread_status_ = nullptr;
};

// The calling thread's context, made (default) on first use.
const Context& CurrentContext();
// The calling thread's trace context, or null when it has none yet; never
// allocates (safe in signal handlers).
const TraceContext* CurrentTraceContextNoAlloc();
// The calling thread's status text, null under the same conditions.
const char* CurrentThreadStatus();
void SetCurrentThreadStatus(const char* status);

// Exchange (swap) or replace (restore, a move) the calling thread's context
// or trace context with the caller's, telling the synchronisation-event
// contexts that leave and arrive.
void SwapCurrentContext(Context* context);
void RestoreCurrentContext(Context* context);
void SwapCurrentTraceContext(TraceContext* trace);
void RestoreCurrentTraceContextFrom(TraceContext* trace);
// Changes nothing; returns an empty handle.
SecurityContextHandle SwapCurrentSecurityContext(SecurityContextHandle handle);
void CurrentTraceContextChanging();
void CurrentTalloryHandleChanging();

class TalloryAccess {
 public:
  static TalloryHandle GetCurrentHandle();
  static void SwapCurrentHandle(TalloryHandle* handle);
  static TalloryHandle GetHandleFromContext(const Context& context);
};

namespace internal {

// Makes `context` current on the calling thread (the pointer, not a copy)
// and returns the one that was current before.
Context* SwapContext(ContextAccess, Context* context,
                     perftools::tracing::StringImpl<true> name);
Context* RestoreContext(ContextAccess, Context* previous);

class MutableCurrentContext {
 public:
  static TraceContext* MutableCurrentTrace();
};

// A context with zero fields, built at load time; nothing reads it.
extern const Context* const background_context;

}  // namespace internal

// Builds a context from parts of another.
class ContextBuilder {
 public:
  explicit ContextBuilder(const Context& context);
  ContextBuilder& set_security_context(
      std::unique_ptr<security::context::SecurityContext> context);
  ContextBuilder& set_security_context(SecurityContextHandle handle);
  ContextBuilder& set_trace_context(const TraceContext& trace);
  ContextBuilder& set_deadline(absl::Time deadline);
  ContextBuilder& set_thread_status(const char* status);
  // The handle moves into the result.
  Context BuildValue();
  std::unique_ptr<Context> Build();

 private:
  const TraceContext* trace_;
  SecurityContextHandle security_;
  absl::Time deadline_;
  const char* thread_status_;
};

// Installs a copy of a context for a scope. Scopes must end in the reverse
// order of their making: otherwise the process stops (harden_with_context).
class WithContext {
 public:
  WithContext(const Context& context,
              perftools::tracing::StringImpl<true> name);
  WithContext(Context&& context, perftools::tracing::StringImpl<true> name);
  ~WithContext();
  WithContext(const WithContext&) = delete;
  WithContext& operator=(const WithContext&) = delete;

 private:
  Context* context_;
  Context* previous_;
};

// Installs a trace context for a scope.
class WithTraceContext {
 public:
  WithTraceContext(const TraceContext& trace,
                   perftools::tracing::StringImpl<true> name);
  WithTraceContext(TraceContext&& trace,
                   perftools::tracing::StringImpl<true> name);
  ~WithTraceContext();
  WithTraceContext(const WithTraceContext&) = delete;
  WithTraceContext& operator=(const WithTraceContext&) = delete;

 private:
  TraceContext saved_;
};

// Installs `deadline` for a scope when it is earlier than the current one.
class WithDeadline {
 public:
  explicit WithDeadline(absl::Time deadline);
  ~WithDeadline();
  WithDeadline(const WithDeadline&) = delete;
  WithDeadline& operator=(const WithDeadline&) = delete;

 private:
  absl::Time saved_;
  bool swapped_ = false;
};

class WithTalloryHandle {
 public:
  explicit WithTalloryHandle(const TalloryHandle& handle);
  explicit WithTalloryHandle(TalloryHandle&& handle);
  ~WithTalloryHandle();
  WithTalloryHandle(const WithTalloryHandle&) = delete;
  WithTalloryHandle& operator=(const WithTalloryHandle&) = delete;

 private:
  TalloryHandle saved_;
};

class WithThreadStatus {
 public:
  explicit WithThreadStatus(const char* status);
  ~WithThreadStatus();
  WithThreadStatus(const WithThreadStatus&) = delete;
  WithThreadStatus& operator=(const WithThreadStatus&) = delete;

 private:
  const char* saved_;
};

}  // namespace base

#endif  // BASE_CONTEXT_H_
