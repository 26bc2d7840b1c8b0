/*
 * Keeps one heap Context per thread in a PerThread slot, made on first use, and offers ways to
 * swap, restore or change it for a scope. Swaps and restores of the current context or trace
 * context follow the same three steps: tell the leaving synchronisation-event context
 * (BeforeChange), make the change, then tell the arriving one, which may be dropped (AfterChange).
 * TalloryHandle, SecurityContextHandle and TraceContext's tracer pointer carry atomic reference
 * counts that copies add to and destructors release. WithContext repoints the slot at a heap copy
 * and checks on exit that it is still current. The other With* scopes exchange one field of the
 * current context and exchange it back, so they only work when they end in reverse order.
 */
#include "base/context.h"

#include <cinttypes>
#include <cstdio>
#include <utility>

#include "absl/debugging/leak_check.h"
#include "absl/flags/flag.h"
#include "base/logging.h"
#include "base/scheduling/per_thread.h"

// Read only by ~WithContext; when false, an out-of-order end is not fatal, but the scope's context
// is still leaked.
ABSL_FLAG(bool, harden_with_context, true,
          "Stop the process when a base::WithContext scope ends out of order.");

using perftools::tracing::StringImpl;
using perftools::tracing::core::SyncContext;

namespace {

// Keeps mask_, a 64-bit field, to its low 32 bits in UpdateMask.
constexpr uint64_t kLow32 = 0xFFFFFFFF;

// Builds the source-location name passed to the synchronisation-event hooks and to listener
// registration.
constexpr StringImpl<true> Place(const char* file, uint32_t line) {
  return StringImpl<true>::SourceLocation(file, line);
}

// The current-context slot: a pointer to the thread's current context.
ABSL_CONST_INIT PerThread::Key current_context_key{0};

// Destructor callback passed with every PerThread::Set of the slot; it deletes the Context the
// slot points at.
void DestroyContext(void* context) {
  delete static_cast<base::Context*>(context);
}

// The first call on a thread allocates a default Context (zero identifiers, infinite-future
// deadline) and stores it with DestroyContext. IgnoreLeak keeps leak checkers quiet about it.
// Later calls return the stored pointer, which Repoint may replace.
base::Context* CurrentContextPointer() {
  void* context = PerThread::Get(&current_context_key);
  if (context == nullptr) {
    context = absl::IgnoreLeak(new base::Context);
    PerThread::Set(&current_context_key, context, DestroyContext);
  }
  return static_cast<base::Context*>(context);
}

// Tell the synchronisation-event contexts of a change of the calling
// thread's current context: the leaving one before the change (given the
// arriving one), the arriving one after it; the arriving one is dropped when
// it answers false.
void BeforeChange(const SyncContext& leaving, const SyncContext& arriving,
                  bool restore) {
  // A leaving context without an implementation has nothing to tell. The arriving impl may itself
  // be null and is passed as is.
  SyncContext::Impl* impl = leaving.impl();
  if (impl == nullptr) return;
  if (restore) {
    impl->BeforeRestoreCurrent(arriving.impl());
  } else {
    impl->BeforeSwapCurrent(arriving.impl());
  }
}

void AfterChange(SyncContext* arrived, bool restore, StringImpl<true> name) {
  SyncContext::Impl* impl = arrived->impl();
  if (impl == nullptr) return;
  // The hook runs on the context now in force; a false answer resets it, so the thread goes on
  // with an empty synchronisation-event context.
  const bool keep = restore ? impl->AfterRestoreCurrent(name)
                            : impl->AfterSwapCurrent(name);
  if (!keep) arrived->reset();
}

// Changes the calling thread's trace context `current` with `change`,
// which brings in `arriving`'s synchronisation-event context.
template <typename Change>
void ChangeCurrentTrace(TraceContext* current, const SyncContext& arriving,
                        bool restore, StringImpl<true> name, Change change) {
  // `arriving` is read only before change(), because afterwards the object it refers to holds the
  // old context (swap) or a moved-from one (restore).
  BeforeChange(current->sync_context(), arriving, restore);
  change();
  AfterChange(&current->sync_context(), restore, name);
}

// Exchanges the calling thread's trace context with `trace`.
void SwapInTrace(TraceContext* trace, StringImpl<true> name) {
  // After the swap, `trace` holds the thread's former trace context, which WithTraceContext keeps
  // so it can put it back.
  TraceContext* current =
      base::internal::MutableCurrentContext::MutableCurrentTrace();
  ChangeCurrentTrace(current, trace->sync_context(), false, name,
                     [&] { swap(*current, *trace); });
}

}  // namespace

// ---------------------------------------------------------------------------
// TalloryHandle

TalloryHandle::TalloryHandle(Object* object) : object_(object) {
  // Object counts start at zero, so the first handle brings an object to one reference.
  if (object_ != nullptr) object_->refs_.fetch_add(1, std::memory_order_relaxed);
}

TalloryHandle::TalloryHandle(const TalloryHandle& other)
    : TalloryHandle(other.object_) {}

TalloryHandle::TalloryHandle(TalloryHandle&& other) noexcept
    : object_(std::exchange(other.object_, nullptr)) {}

// Copy then swap: the new reference is taken before the old one is dropped when `copy` dies, so
// self-assignment keeps the object alive.
TalloryHandle& TalloryHandle::operator=(const TalloryHandle& other) {
  TalloryHandle copy(other);
  swap(copy);
  return *this;
}

// The old object moves into `moved` and is released when it dies; the count of the incoming object
// is untouched.
TalloryHandle& TalloryHandle::operator=(TalloryHandle&& other) noexcept {
  TalloryHandle moved(std::move(other));
  swap(moved);
  return *this;
}

TalloryHandle::~TalloryHandle() { reset(); }

void TalloryHandle::reset() {
  Object* object = std::exchange(object_, nullptr);
  // With count 3, the load sees 3 and fetch_sub leaves 2: nothing is deleted. With count 1, the
  // load short-circuits and the object is deleted with its count still 1.
  if (object == nullptr) return;
  // The last holder deletes without decrementing.
  if (object->refs_.load(std::memory_order_acquire) == 1 ||
      object->refs_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    delete object;
  }
}

// ---------------------------------------------------------------------------
// TraceContext

TraceContext::TraceContext(const TraceContext& other)
    : rpc_id_(other.rpc_id_),
      parent_rpc_id_(other.parent_rpc_id_),
      global_id_(other.global_id_),
      mask_(other.mask_),
      tallory_(other.tallory_),
      tracer_(other.tracer_),
      sync_(other.sync_.Copy()) {
  // The copy shares the tracer pointer, so it takes its own reference, which AbandonTracer
  // releases later.
  if (tracer_ != nullptr) tracer_->Ref();
}

// The copy-and-swap hands this object's old tracer reference and handle to `copy`, whose
// destructor releases them.
TraceContext& TraceContext::operator=(const TraceContext& other) {
  if (this != &other) {
    TraceContext copy(other);
    swap(*this, copy);
  }
  return *this;
}

// Identical to the copy constructor except for sync_, which CreateThread derives from other's
// under `name`. Context's name-taking constructor uses it.
TraceContext::TraceContext(const TraceContext& other, StringImpl<true> name)
    : rpc_id_(other.rpc_id_),
      parent_rpc_id_(other.parent_rpc_id_),
      global_id_(other.global_id_),
      mask_(other.mask_),
      tallory_(other.tallory_),
      tracer_(other.tracer_),
      sync_(other.sync_.CreateThread(name)) {
  if (tracer_ != nullptr) tracer_->Ref();
}

// The tracer pointer is exchanged to null, so the reference has exactly one holder and no count
// changes.
TraceContext::TraceContext(TraceContext&& other) noexcept
    : rpc_id_(other.rpc_id_),
      parent_rpc_id_(other.parent_rpc_id_),
      global_id_(other.global_id_),
      mask_(other.mask_),
      tallory_(std::move(other.tallory_)),
      tracer_(std::exchange(other.tracer_, nullptr)),
      sync_(std::move(other.sync_)) {}

// AbandonTracer first releases this object's own tracer reference. It also writes the old tracer's
// mask into mask_, which the assignment below overwrites.
TraceContext& TraceContext::operator=(TraceContext&& other) noexcept {
  if (this != &other) {
    AbandonTracer();
    rpc_id_ = other.rpc_id_;
    parent_rpc_id_ = other.parent_rpc_id_;
    global_id_ = other.global_id_;
    mask_ = other.mask_;
    tallory_ = std::move(other.tallory_);
    tracer_ = std::exchange(other.tracer_, nullptr);
    sync_ = std::move(other.sync_);
  }
  return *this;
}

// Releases the tracer reference this context holds.
TraceContext::~TraceContext() { AbandonTracer(); }

uint32_t TraceContext::EffectiveMask() const {
  return tracer_ != nullptr ? tracer_->mask() : mask();
}

// Goes through CurrentContext, so on a thread without a context it first creates the default one.
void TraceContext::FromThread() {
  *this = base::CurrentContext().trace_context();
}

// A tracer carries its own copy of the identifiers (see AdoptTracer), so changing one detaches it.
// The tracer's mask is kept in mask_.
void TraceContext::set_rpc_id(uint64_t id) {
  AbandonTracer();
  rpc_id_ = id;
}

void TraceContext::set_parent_rpc_id(uint64_t id) {
  AbandonTracer();
  parent_rpc_id_ = id;
}

void TraceContext::set_global_id(uint64_t id) {
  sync_.reset();
  AbandonTracer();
  global_id_ = id;
}

void TraceContext::UpdateMask(uint32_t set, uint32_t clear) {
  // Example: mask 0b0110, set 0b0001, clear 0b0100 gives 0b0001 | 0b0010 = 0b0011. A bit in both
  // set and clear ends up set.
  mask_ = (set | (mask() & ~clear)) & kLow32;
  // The attached tracer gets the same update, so EffectiveMask, which reads the tracer's mask,
  // follows it.
  if (tracer_ != nullptr) tracer_->UpdateMask(set, clear);
}

void TraceContext::SetTraceLevel(int level) {
  constexpr uint32_t kBoth = base::kPersistentTracingBit | base::kTracingOnBit;
  if (level <= NO_TRACING) {
    UpdateMask(0, kBoth);
  } else if (level == PERSISTENT_TRACING) {
    UpdateMask(kBoth, 0);
  } else {
    UpdateMask(base::kTracingOnBit, base::kPersistentTracingBit);
  }
}

void TraceContext::Reset() {
  // AbandonTracer runs first because it writes the tracer's mask into mask_, which the next lines
  // then zero.
  AbandonTracer();
  rpc_id_ = parent_rpc_id_ = global_id_ = 0;
  mask_ = 0;
  tallory_.reset();
  sync_.reset();
}

// Every field is exchanged, including the raw tracer pointer, so each reference moves with its
// context and no count changes.
void swap(TraceContext& a, TraceContext& b) {
  std::swap(a.rpc_id_, b.rpc_id_);
  std::swap(a.parent_rpc_id_, b.parent_rpc_id_);
  std::swap(a.global_id_, b.global_id_);
  std::swap(a.mask_, b.mask_);
  a.tallory_.swap(b.tallory_);
  std::swap(a.tracer_, b.tracer_);
  std::swap(a.sync_, b.sync_);
}

std::string TraceContext::DebugString() const {
  // The formatted text is at most 112 characters plus terminator, because every hex field fits its
  // fixed width, so 128 bytes never cuts it.
  char buffer[128];
  SignalSafeDebugString(buffer, sizeof(buffer));
  return buffer;
}

void TraceContext::SignalSafeDebugString(char* buffer, size_t size) const {
  if (size == 0) return;
  std::snprintf(buffer, size,
                "[rpc_id: 0x%016" PRIx64 ", parent_rpc_id: 0x%016" PRIx64
                ", global_id: 0x%016" PRIx64 ", mask: 0x%08" PRIx32 "]",
                rpc_id_, parent_rpc_id_, global_id_, EffectiveMask());
}

void TraceContext::AddTraceEventListener(
    base::ContextAccess, perftools::tracing::TraceEventListener* listener) {
  // Acts on the calling thread's trace context, creating the thread's Context if it has none yet.
  base::internal::MutableCurrentContext::MutableCurrentTrace()
      ->sync_.AddListenerToCurrent(SyncContext::Access(), 0, listener,
                                   Place("base/tracecontext", 151));
}

void TraceContext::RemoveTraceEventListener(
    base::ContextAccess, perftools::tracing::TraceEventListener* listener) {
  base::internal::MutableCurrentContext::MutableCurrentTrace()
      ->sync_.RemoveListenerFromCurrent(SyncContext::Access(), listener);
}

base::Tracer* TraceContext::tracer() const {
  if (tracer_ != nullptr && (tracer_->mask() & 0x8811) != 0x10) return tracer_;
  return GetNoopTracer();
}

// Unlike EffectiveMask, gives 0 rather than the context's own mask when no tracer is attached.
uint32_t TraceContext::TracerMask() const {
  return tracer_ != nullptr ? tracer_->mask() : 0;
}

void TraceContext::RefTracer() {
  if (tracer_ != nullptr) tracer_->Ref();
}

void TraceContext::AbandonTracer() {
  // Clearing tracer_ before Unref keeps the context from ever pointing at a tracer it holds no
  // reference on.
  base::Tracer* tracer = std::exchange(tracer_, nullptr);
  if (tracer == nullptr) return;
  mask_ = tracer->mask();
  tracer->Unref();
}

void TraceContext::AdoptTracer(base::Tracer* tracer) {
  // Identifiers and mask are copied into the tracer even when it is already attached, so a
  // repeated call re-syncs it. The mask is read before any detachment, so a previously attached
  // tracer's mask passes to the new one.
  tracer->rpc_id_ = rpc_id_;
  tracer->parent_rpc_id_ = parent_rpc_id_;
  tracer->global_id_ = global_id_;
  tracer->mask_.store(EffectiveMask(), std::memory_order_relaxed);
  if (tracer == tracer_) return;
  tracer->Ref();
  AbandonTracer();
  tracer_ = tracer;
}

void TraceContext::ReplaceTracer(base::Tracer* tracer) {
  if (tracer == tracer_) return;
  // The new reference is taken before AbandonTracer drops the old one. Null only detaches, leaving
  // the old tracer's mask in mask_.
  if (tracer != nullptr) tracer->Ref();
  AbandonTracer();
  tracer_ = tracer;
}

void TraceContext::MoveTracer(TraceContext* from, TraceContext* to) {
  to->tracer_ = std::exchange(from->tracer_, nullptr);
}

std::optional<uint64_t> TraceContext::initiator_id() const {
  if (tracer_ != nullptr && (tracer_->mask() & 0x8011) != 0 &&
      tracer_->initiator() > 1) {
    return tracer_->initiator();
  }
  return std::nullopt;
}

std::optional<uint64_t> TraceContext::inverse_sampling_probability() const {
  if (tracer_ != nullptr && (tracer_->mask() & 0x8001) != 0) {
    return tracer_->inverse_sampling_probability();
  }
  return std::nullopt;
}

base::Tracer* TraceContext::GetNoopTracer() { return base::GetNoopTracer(); }

bool AbslParseFlag(std::string_view text, TraceContext::TraceLevel* level,
                   std::string* error) {
  // Only the three exact, case-sensitive names are accepted; "1" or "no_tracing" fail with the
  // error text.
  if (text == "NO_TRACING") {
    *level = TraceContext::NO_TRACING;
  } else if (text == "TRANSIENT_TRACING") {
    *level = TraceContext::TRANSIENT_TRACING;
  } else if (text == "PERSISTENT_TRACING") {
    *level = TraceContext::PERSISTENT_TRACING;
  } else {
    *error = "Unknown trace level.";
    return false;
  }
  return true;
}

std::string AbslUnparseFlag(TraceContext::TraceLevel level) {
  switch (level) {
    case TraceContext::NO_TRACING:
      return "NO_TRACING";
    case TraceContext::TRANSIENT_TRACING:
      return "TRANSIENT_TRACING";
    case TraceContext::PERSISTENT_TRACING:
      return "PERSISTENT_TRACING";
  }
  // Values outside the enum, reachable through casts, print as their number (7 gives "7"), which
  // AbslParseFlag then rejects.
  return std::to_string(static_cast<int>(level));
}

namespace base {

// ---------------------------------------------------------------------------
// SecurityContextHandle

struct SecurityContextHandle::Record {
  // Owned by the Record, which all copies of one handle share; refs starts at 1 for the handle
  // Create makes.
  std::unique_ptr<security::context::SecurityContext> context;
  std::atomic<int32_t> refs{1};
};

// Defined out of line, so under the Itanium C++ ABI the class's vtable is emitted in this file.
void SecurityContextHandle::InternalSecurityBase::UnusedKeyMethod() {}

SecurityContextHandle::SecurityContextHandle(const SecurityContextHandle& other)
    : record_(other.record_) {
  // Copies share the record and add one to its count.
  if (record_ != nullptr) record_->refs.fetch_add(1, std::memory_order_relaxed);
}

SecurityContextHandle::SecurityContextHandle(
    SecurityContextHandle&& other) noexcept
    : record_(std::exchange(other.record_, nullptr)) {}

// Copy then swap, as in TalloryHandle: the old record is released when `copy` dies.
SecurityContextHandle& SecurityContextHandle::operator=(
    const SecurityContextHandle& other) {
  SecurityContextHandle copy(other);
  swap(copy);
  return *this;
}

SecurityContextHandle& SecurityContextHandle::operator=(
    SecurityContextHandle&& other) noexcept {
  SecurityContextHandle moved(std::move(other));
  swap(moved);
  return *this;
}

SecurityContextHandle::~SecurityContextHandle() { Release(); }

void SecurityContextHandle::Release() {
  // The handle is cleared before the decrement. The holder whose fetch_sub returns 1 deletes the
  // record, and with it the owned security context.
  Record* record = std::exchange(record_, nullptr);
  if (record != nullptr &&
      record->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    delete record;
  }
}

SecurityContextHandle SecurityContextHandle::Create(
    std::unique_ptr<security::context::SecurityContext> context) {
  SecurityContextHandle handle;
  // Create holds the only `new Record` here. A null `context` still gets a record, which get()
  // then reports as null.
  handle.record_ = new Record{std::move(context)};
  return handle;
}

const SecurityContextHandle::InternalSecurityBase* SecurityContextHandle::get()
    const {
  if (record_ == nullptr || record_->context == nullptr) return nullptr;
  return record_->context->internal_base();
}

// ---------------------------------------------------------------------------
// Context

Context::Context(const TraceContext& trace, SecurityContextHandle security,
                 absl::Time deadline, const char* thread_status)
    : trace_(trace),
      security_(std::move(security)),
      deadline_(deadline),
      thread_status_(thread_status) {}

// Passes CurrentContext(), so it creates the thread's context if absent. The result shares that
// context's security handle.
Context::Context(ThreadInitType, StringImpl<true> name)
    : Context(CurrentContext(), name) {}

// Only the trace part is derived anew. The security handle is shared through its count, and the
// status pointer is copied as is.
Context::Context(const Context& other, StringImpl<true> name)
    : trace_(other.trace_, name),
      security_(other.security_),
      deadline_(other.deadline_),
      thread_status_(other.thread_status_) {}

void swap(Context& a, Context& b) {
  swap(a.trace_, b.trace_);
  a.security_.swap(b.security_);
  std::swap(a.deadline_, b.deadline_);
  std::swap(a.thread_status_, b.thread_status_);
}

const Context& CurrentContext() { return *CurrentContextPointer(); }

// Reads the slot directly instead of CurrentContextPointer, so a thread with no context yet gets
// null and nothing is allocated.
const TraceContext* CurrentTraceContextNoAlloc() {
  const void* context = PerThread::Get(&current_context_key);
  return context != nullptr
             ? &static_cast<const Context*>(context)->trace_context()
             : nullptr;
}

const char* CurrentThreadStatus() {
  const void* context = PerThread::Get(&current_context_key);
  return context != nullptr ? static_cast<const Context*>(context)->thread_status()
                            : nullptr;
}

void SetCurrentThreadStatus(const char* status) {
  // Stores the pointer only, so the text must stay valid while it is the current status.
  CurrentContextPointer()->set_thread_status(status);
}

// Every field is exchanged; afterwards `context` holds the thread's former context, ready for
// RestoreCurrentContext to move it back.
void SwapCurrentContext(Context* context) {
  Context* current = CurrentContextPointer();
  ChangeCurrentTrace(&current->mutable_trace_context(),
                     context->trace_context().sync_context(), false,
                     Place("base/context", 180),
                     [&] { swap(*current, *context); });
}

// A move, not a swap: `context` is left moved-from. The move assignment of the trace context
// releases the replaced context's tracer reference.
void RestoreCurrentContext(Context* context) {
  Context* current = CurrentContextPointer();
  ChangeCurrentTrace(&current->mutable_trace_context(),
                     context->trace_context().sync_context(), true,
                     Place("base/context", 188),
                     [&] { *current = std::move(*context); });
}

void SwapCurrentTraceContext(TraceContext* trace) {
  SwapInTrace(trace, Place("base/context", 196));
}

// The trace-only counterpart of RestoreCurrentContext; `trace` is left moved-from.
void RestoreCurrentTraceContextFrom(TraceContext* trace) {
  TraceContext* current = internal::MutableCurrentContext::MutableCurrentTrace();
  ChangeCurrentTrace(current, trace->sync_context(), true,
                     Place("base/context", 204),
                     [&] { *current = std::move(*trace); });
}

SecurityContextHandle SwapCurrentSecurityContext(SecurityContextHandle) {
  return SecurityContextHandle();
}

void CurrentTraceContextChanging() {}
void CurrentTalloryHandleChanging() {}

TalloryHandle TalloryAccess::GetCurrentHandle() {
  // Returns a copy, which adds a reference to the object.
  return CurrentContext().trace_context().tallory_handle();
}

void TalloryAccess::SwapCurrentHandle(TalloryHandle* handle) {
  // Exchanges handles without the synchronisation-event hooks that trace-context swaps run.
  CurrentContextPointer()->SwapTalloryHandle(handle);
}

TalloryHandle TalloryAccess::GetHandleFromContext(const Context& context) {
  return context.trace_context().tallory_handle();
}

namespace internal {
namespace {

// Repoints the current-context slot at `context` with the hooks of
// ChangeCurrentTrace; returns the context that was current.
Context* Repoint(Context* context, bool restore, StringImpl<true> name) {
  // No fields move here: the slot now points at the caller's object, so `context` must outlive its
  // time as current. CurrentContextPointer may first allocate a default context for `previous`.
  Context* previous = CurrentContextPointer();
  BeforeChange(previous->trace_context().sync_context(),
               context->trace_context().sync_context(), restore);
  PerThread::Set(&current_context_key, context, DestroyContext);
  AfterChange(&context->mutable_trace_context().sync_context(), restore, name);
  return previous;
}

}  // namespace

Context* SwapContext(ContextAccess, Context* context, StringImpl<true> name) {
  return Repoint(context, false, name);
}

// Undoes SwapContext by repointing at the context it returned, this time with the restore hooks.
Context* RestoreContext(ContextAccess, Context* previous) {
  return Repoint(previous, true, Place("base/context", 96));
}

// Creates the thread's context if it has none yet.
TraceContext* MutableCurrentContext::MutableCurrentTrace() {
  return &CurrentContextPointer()->mutable_trace_context();
}

const Context* const background_context = absl::IgnoreLeak(new Context);

}  // namespace internal

// ---------------------------------------------------------------------------
// ContextBuilder

ContextBuilder::ContextBuilder(const Context& context)
    : trace_(&context.trace_context()),
      security_(context.security_context()),
      deadline_(context.deadline()),
      thread_status_(context.thread_status()) {}

ContextBuilder& ContextBuilder::set_security_context(
    std::unique_ptr<security::context::SecurityContext> context) {
  // A null unique_ptr gives an empty handle rather than a record that owns nothing.
  security_ = context != nullptr
                  ? SecurityContextHandle::Create(std::move(context))
                  : SecurityContextHandle();
  return *this;
}

ContextBuilder& ContextBuilder::set_security_context(
    SecurityContextHandle handle) {
  security_ = std::move(handle);
  return *this;
}

ContextBuilder& ContextBuilder::set_trace_context(const TraceContext& trace) {
  // Keeps only a pointer, as the constructor does, so the trace context must outlive BuildValue.
  trace_ = &trace;
  return *this;
}

ContextBuilder& ContextBuilder::set_deadline(absl::Time deadline) {
  deadline_ = deadline;
  return *this;
}

ContextBuilder& ContextBuilder::set_thread_status(const char* status) {
  thread_status_ = status;
  return *this;
}

Context ContextBuilder::BuildValue() {
  // The trace context is copied, taking a tracer reference, but the handle is moved out, so a
  // second call builds with an empty security handle.
  return Context(*trace_, std::move(security_), deadline_, thread_status_);
}

std::unique_ptr<Context> ContextBuilder::Build() {
  return std::make_unique<Context>(BuildValue());
}

// ---------------------------------------------------------------------------
// Scopes

WithContext::WithContext(const Context& context, StringImpl<true> name)
    : context_(new Context(context)),
      previous_(internal::SwapContext(ContextAccess(), context_, name)) {}

// Members initialise in declaration order, context_ before previous_, so SwapContext receives the
// new heap copy (in both constructors).
WithContext::WithContext(Context&& context, StringImpl<true> name)
    : context_(new Context(std::move(context))),
      previous_(internal::SwapContext(ContextAccess(), context_, name)) {}

WithContext::~WithContext() {
  // Restoring returns whatever was current. If that is not this scope's copy, something else was
  // made current after this scope began, and the copy cannot be deleted.
  Context* current = internal::RestoreContext(ContextAccess(), previous_);
  if (current != context_) {
    if (absl::GetFlag(FLAGS_harden_with_context)) {
      WriteLogMessage(absl::LogSeverity::kFatal, "base/context", 289,
                      "Illegally scoped `base::WithContext`. Use "
                      "--noharden_with_context to disable this hardening");
    }
    // A scope made after this one may still put this context back: it is
    // kept for good.
    absl::IgnoreLeak(context_);
    return;
  }
  delete context_;
}

WithTraceContext::WithTraceContext(const TraceContext& trace,
                                   StringImpl<true> name)
    : saved_(trace) {
  // saved_ holds a copy or move of `trace`. The swap puts it in force and leaves the thread's
  // former trace context in saved_ for the destructor.
  SwapInTrace(&saved_, name);
}

WithTraceContext::WithTraceContext(TraceContext&& trace, StringImpl<true> name)
    : saved_(std::move(trace)) {
  SwapInTrace(&saved_, name);
}

WithTraceContext::~WithTraceContext() {
  TraceContext* current = internal::MutableCurrentContext::MutableCurrentTrace();
  // Moves the saved trace context back; the move assignment releases the scope's trace context,
  // including changes made during the scope.
  ChangeCurrentTrace(current, saved_.sync_context(), true,
                     Place("base/context", 334),
                     [&] { *current = std::move(saved_); });
}

WithDeadline::WithDeadline(absl::Time deadline) {
  Context* current = CurrentContextPointer();
  // Only tightens: with the current deadline in 5s, asking for 10s changes nothing and leaves
  // swapped_ false; asking for 2s installs it and saves the 5s deadline.
  if (deadline < current->deadline()) {
    saved_ = deadline;
    current->SwapDeadline(&saved_);
    swapped_ = true;
  }
}

WithDeadline::~WithDeadline() {
  // Swapping back restores the saved deadline; inner scopes must already have ended, or their
  // deadline is the one saved away.
  if (swapped_) CurrentContextPointer()->SwapDeadline(&saved_);
}

WithTalloryHandle::WithTalloryHandle(const TalloryHandle& handle)
    : saved_(handle) {
  // The constructor and the destructor make the same exchange. After the first, saved_ holds the
  // former handle; after the second, it holds the scope's handle, which is released when saved_ is
  // destroyed.
  TalloryAccess::SwapCurrentHandle(&saved_);
}

WithTalloryHandle::WithTalloryHandle(TalloryHandle&& handle)
    : saved_(std::move(handle)) {
  TalloryAccess::SwapCurrentHandle(&saved_);
}

WithTalloryHandle::~WithTalloryHandle() {
  TalloryAccess::SwapCurrentHandle(&saved_);
}

WithThreadStatus::WithThreadStatus(const char* status)
    : saved_(CurrentContextPointer()->thread_status()) {
  // Uses CurrentContextPointer, so it may allocate the thread's context; the saved pointer is put
  // back unchanged on exit.
  SetCurrentThreadStatus(status);
}

WithThreadStatus::~WithThreadStatus() { SetCurrentThreadStatus(saved_); }

}  // namespace base
