/*
 * Implements heap copies and printing of trace strings, empty default listener events, a listener
 * that passes each event to two others, per-thread slots for the running work's identifier and
 * listener, and the SyncContext states. A work's listener sits either in its Impl or in the thread
 * slots: After… swaps move it onto the thread and Before… swaps take it back. Contexts copied from
 * one root share a reference count and a counter that gives odd identifiers to copies and even
 * ones to spawned threads.
 */
#include "base/trace_events.h"

#include <cstring>
#include <utility>

#include "absl/base/internal/endian.h"
#include "absl/flags/flag.h"
#include "absl/strings/str_cat.h"

namespace perftools {
namespace tracing {
namespace internal {
// Readers load this with relaxed ordering instead of querying the flag; the flag's update callback
// below keeps it equal to the flag.
std::atomic<bool> use_regions{false};
}  // namespace internal
}  // namespace tracing
}  // namespace perftools

ABSL_FLAG(bool, plivet_pe_use_regions, false,
          "Report regions to trace event listeners.")
    .OnUpdate([] {
      perftools::tracing::internal::use_regions.store(
          absl::GetFlag(FLAGS_plivet_pe_use_regions),
          std::memory_order_relaxed);
    });

namespace perftools {
namespace tracing {

// ---------------------------------------------------------------------------
// Strings and printed names

StringBase::Raw StringBase::Raw::CreateValue(std::string_view text) {
  // Allocates one byte past the length for a terminating NUL, while readers take the length from
  // the word's upper 32 bits. For "abc" this gives four bytes and the word 3 | (3 << 32), where
  // the low 3 is kDynamic.
  char* copy = new char[text.size() + 1];
  std::memcpy(copy, text.data(), text.size());
  copy[text.size()] = '\0';
  return Raw{copy, kDynamic | (static_cast<uint64_t>(text.size()) << 32)};
}

StringBase::Raw StringBase::Raw::CopyValue(const Raw& raw) {
  // Makes an independent heap copy using the length kept in the upper 32 bits; each copy must go
  // to DeleteValue on its own.
  return CreateValue(std::string_view(static_cast<const char*>(raw.pointer),
                                      raw.word >> 32));
}

void StringBase::Raw::DeleteValue(const Raw& raw) {
  delete[] static_cast<const char*>(raw.pointer);
}

template <bool kHoldsText>
std::string StringImpl<kHoldsText>::ToString() const {
  // content_type() already maps out-of-range values to kEmpty, so the default branch handles only
  // kDynamic, kImmortal and kLiteral.
  switch (content_type()) {
    case kEmpty:
      return std::string();
    case kStringId: {
      // For an identifier the pointer holds the lookup function and word_ holds the id; a null
      // function or an unknown id yields an empty string.
      const auto lookup = reinterpret_cast<LookupFunction>(pointer_);
      const char* text = lookup != nullptr ? lookup(word_) : nullptr;
      return text != nullptr ? std::string(text) : std::string();
    }
    case kSourceLocation:
      return absl::StrCat(pointer_ != nullptr
                              ? static_cast<const char*>(pointer_)
                              : "",
                          "(", word_, ")");
    default:
      if (pointer_ == nullptr) return std::string();
      // Text is taken by length from word_, not up to a NUL, so literal and immortal views need no
      // terminator.
      return std::string(static_cast<const char*>(pointer_), word_);
  }
}

template class StringImpl<true>;
template class StringImpl<false>;

namespace {

// "<prefix>?(<number>)" for values without a name.
std::ostream& PrintUnnamed(std::ostream& os, const char* prefix, int value) {
  return os << prefix << "?(" << value << ")";
}

}  // namespace

std::ostream& operator<<(std::ostream& os, StringBase::ContentType type) {
  static constexpr const char* kNames[] = {"Empty",          "StringId",
                                           "SourceLocation", "Dynamic",
                                           "Immortal",       "Literal"};
  // ContentType is an unsigned 16-bit enum, so only the upper bound needs checking; values past
  // kLiteral print as "Empty", as content_type() treats them.
  return os << (type <= StringBase::kLiteral ? kNames[type] : "Empty");
}

std::ostream& operator<<(std::ostream& os, StringBase::Type type) {
  static constexpr const char* kNames[] = {"Empty", "StringId",
                                           "SourceLocation", "String"};
  const int value = static_cast<int>(type);
  return os << (value >= 0 && value <= 3 ? kNames[value] : "Empty");
}

std::ostream& operator<<(std::ostream& os, StringRegistry registry) {
  switch (registry) {
    case kNoRegistry:
      return os << "NoRegistry";
    case kTestRegistry:
      return os << "TestRegistry";
    case kVorlaith:
      return os << "Vorlaith";
  }
  return os << "UnknownRegistry";
}

std::ostream& operator<<(std::ostream& os, MsgOrigin origin) {
  switch (origin) {
    case MsgOrigin::kClient:
      return os << "Client";
    case MsgOrigin::kServer:
      return os << "Server";
  }
  return PrintUnnamed(os, "MsgOrigin", static_cast<int>(origin));
}

std::ostream& operator<<(std::ostream& os, EndPoint end_point) {
  switch (end_point) {
    case EndPoint::kStreamingClient:
      return os << "StreamingClient";
    case EndPoint::kStreamingServer:
      return os << "StreamingServer";
  }
  return PrintUnnamed(os, "EndPoint", static_cast<int>(end_point));
}

std::ostream& operator<<(std::ostream& os, ControlFlowType type) {
  static constexpr const char* kNames[] = {"Undefined", "Generic", "Schedule",
                                           "Continue",  "Start",   "End"};
  const int value = static_cast<int>(type);
  // Only 0 through 5 index the table; any other value prints as "ControlFlowType?(n)".
  if (value >= 0 && value <= 5) return os << kNames[value];
  return PrintUnnamed(os, "ControlFlowType", value);
}

std::ostream& operator<<(std::ostream& os, MsgFlags flags) {
  // Flags are tested as bits and other bits are ignored: 3 prints "HalfClose|Control" and 4 prints
  // "Default".
  const bool half_close = (flags & kMsgHalfClose) != 0;
  const bool control = (flags & kMsgControl) != 0;
  if (half_close && control) return os << "HalfClose|Control";
  if (half_close) return os << "HalfClose";
  if (control) return os << "Control";
  return os << "Default";
}

// ---------------------------------------------------------------------------
// Listeners

void TraceEventListener::OnTraceBeginSync(uint32_t, StringImpl<true>) {}
// These default handlers do nothing, so a listener overrides only the events it needs.
void TraceEventListener::OnTraceEndSync(uint32_t) {}
void TraceEventListener::OnTraceEnterSync(uint32_t, StringImpl<true>) {}
void TraceEventListener::OnTraceSuspendSync(uint32_t) {}
void TraceEventListener::OnTraceResumeSync(uint32_t) {}
void TraceEventListener::OnTraceSpawn(uint32_t, StringImpl<true>) {}
void TraceEventListener::OnTraceWait(uint64_t, StringImpl<true>) {}
void TraceEventListener::OnTraceContinue(uint64_t) {}
void TraceEventListener::OnTraceObserved(uint64_t, StringImpl<true>) {}
void TraceEventListener::OnTraceSignal(uint64_t, StringImpl<true>) {}
void TraceEventListener::OnTraceSend(StringImpl<true>, MsgOrigin, uint64_t,
                                     uint32_t) {}
void TraceEventListener::OnTraceReceive(StringImpl<true>, MsgOrigin, uint64_t,
                                        uint32_t) {}
void TraceEventListener::OnTraceSessionStart(StringImpl<true>, uint64_t,
                                             EndPoint) {}
void TraceEventListener::OnTraceSessionEnd(StringImpl<true>, uint64_t,
                                           EndPoint) {}
void TraceEventListener::OnTraceStreamingSend(MsgOrigin, uint64_t, uint32_t,
                                              MsgFlags) {}
void TraceEventListener::OnTraceStreamingReceive(MsgOrigin, uint64_t, uint32_t,
                                                 MsgFlags) {}
void TraceEventListener::OnTraceMark(StringImpl<true>) {}
void TraceEventListener::OnTraceBeginRegion(StringImpl<true>) {}
void TraceEventListener::OnTraceEndRegion() {}
void TraceEventListener::OnTraceControlFlow(StringImpl<true>, ControlFlowType,
                                            uint64_t, uint32_t) {}

// A plain listener holds no others, so it can match only itself: it then gives itself up and
// leaves nothing in its place; otherwise it reports not handled.
TraceEventListener::Release TraceEventListener::CascadingRelease(
    TraceEventListener* listener) {
  if (listener != this) return {false, nullptr};
  ReleaseEventListener();
  return {true, nullptr};
}

bool TraceEventListener::Contains(const TraceEventListener* listener) const {
  return listener == this;
}

namespace {

// Hands itself out for every identifier and ignores release, so the one shared instance can be
// installed anywhere and is never deleted.
class NoopTracerImpl : public TraceEventListener {
 public:
  TraceEventListener* GetEventListener(uint32_t) override { return this; }
  void ReleaseEventListener() override {}
};

// Owns first_ and second_. Events that open something go to first_ then second_, and events that
// close something go the other way, so second_'s spans sit inside first_'s.
class Mux : public TraceEventListener {
 public:
  Mux(TraceEventListener* first, TraceEventListener* second)
      : first_(first), second_(second) {}

  void OnTraceBeginSync(uint32_t id, StringImpl<true> name) override {
    first_->OnTraceBeginSync(id, name);
    second_->OnTraceBeginSync(id, name);
  }
  void OnTraceEnterSync(uint32_t id, StringImpl<true> name) override {
    first_->OnTraceEnterSync(id, name);
    second_->OnTraceEnterSync(id, name);
  }
  void OnTraceResumeSync(uint32_t id) override {
    first_->OnTraceResumeSync(id);
    second_->OnTraceResumeSync(id);
  }
  void OnTraceSpawn(uint32_t id, StringImpl<true> name) override {
    first_->OnTraceSpawn(id, name);
    second_->OnTraceSpawn(id, name);
  }
  void OnTraceWait(uint64_t object, StringImpl<true> name) override {
    first_->OnTraceWait(object, name);
    second_->OnTraceWait(object, name);
  }
  void OnTraceObserved(uint64_t object, StringImpl<true> name) override {
    first_->OnTraceObserved(object, name);
    second_->OnTraceObserved(object, name);
  }
  void OnTraceSignal(uint64_t object, StringImpl<true> name) override {
    first_->OnTraceSignal(object, name);
    second_->OnTraceSignal(object, name);
  }
  void OnTraceSend(StringImpl<true> name, MsgOrigin origin, uint64_t id,
                   uint32_t size) override {
    first_->OnTraceSend(name, origin, id, size);
    second_->OnTraceSend(name, origin, id, size);
  }
  void OnTraceReceive(StringImpl<true> name, MsgOrigin origin, uint64_t id,
                      uint32_t size) override {
    first_->OnTraceReceive(name, origin, id, size);
    second_->OnTraceReceive(name, origin, id, size);
  }
  void OnTraceSessionStart(StringImpl<true> name, uint64_t id,
                           EndPoint end_point) override {
    first_->OnTraceSessionStart(name, id, end_point);
    second_->OnTraceSessionStart(name, id, end_point);
  }
  void OnTraceStreamingSend(MsgOrigin origin, uint64_t id, uint32_t size,
                            MsgFlags flags) override {
    first_->OnTraceStreamingSend(origin, id, size, flags);
    second_->OnTraceStreamingSend(origin, id, size, flags);
  }
  void OnTraceStreamingReceive(MsgOrigin origin, uint64_t id, uint32_t size,
                               MsgFlags flags) override {
    first_->OnTraceStreamingReceive(origin, id, size, flags);
    second_->OnTraceStreamingReceive(origin, id, size, flags);
  }
  void OnTraceMark(StringImpl<true> name) override {
    first_->OnTraceMark(name);
    second_->OnTraceMark(name);
  }
  void OnTraceBeginRegion(StringImpl<true> name) override {
    first_->OnTraceBeginRegion(name);
    second_->OnTraceBeginRegion(name);
  }
  void OnTraceControlFlow(StringImpl<true> name, ControlFlowType type,
                          uint64_t id, uint32_t step) override {
    first_->OnTraceControlFlow(name, type, id, step);
    second_->OnTraceControlFlow(name, type, id, step);
  }

  // What closes something reaches the second listener first.
  void OnTraceEndSync(uint32_t id) override {
    second_->OnTraceEndSync(id);
    first_->OnTraceEndSync(id);
  }
  void OnTraceSuspendSync(uint32_t id) override {
    second_->OnTraceSuspendSync(id);
    first_->OnTraceSuspendSync(id);
  }
  void OnTraceContinue(uint64_t object) override {
    second_->OnTraceContinue(object);
    first_->OnTraceContinue(object);
  }
  void OnTraceSessionEnd(StringImpl<true> name, uint64_t id,
                         EndPoint end_point) override {
    second_->OnTraceSessionEnd(name, id, end_point);
    first_->OnTraceSessionEnd(name, id, end_point);
  }
  void OnTraceEndRegion() override {
    second_->OnTraceEndRegion();
    first_->OnTraceEndRegion();
  }

  // Both children are asked even when the first declines; a new Mux is built only when both
  // accept, otherwise the one that accepted stands alone, or null when neither did.
  TraceEventListener* GetEventListener(uint32_t id) override {
    TraceEventListener* first = first_->GetEventListener(id);
    TraceEventListener* second = second_->GetEventListener(id);
    if (first != nullptr && second != nullptr) return new Mux(first, second);
    return first != nullptr ? first : second;
  }

  // Releases the children in closing order, second_ first, then frees itself; the pointer is dead
  // after this call.
  void ReleaseEventListener() override {
    second_->ReleaseEventListener();
    first_->ReleaseEventListener();
    delete this;
  }

  // Releasing the Mux itself releases everything; otherwise each child is searched, second_ first.
  Release CascadingRelease(TraceEventListener* listener) override {
    if (listener == this) {
      ReleaseEventListener();
      return {true, nullptr};
    }
    for (TraceEventListener** child : {&second_, &first_}) {
      const Release release = (*child)->CascadingRelease(listener);
      if (!release.handled) continue;
      // The child was replaced by a smaller tree: the tree goes into the same slot and this Mux
      // stays.
      if (release.remaining != nullptr) {
        *child = release.remaining;
        return {true, this};
      }
      // The child left nothing: the other child stands alone.
      TraceEventListener* other = child == &second_ ? first_ : second_;
      // The sibling passes to the caller unreleased, since deleting a Mux does not release its
      // children. For Mux(A, B) asked to release B, B releases itself, this Mux is deleted and A
      // is returned.
      delete this;
      return {true, other};
    }
    return {false, nullptr};
  }

  bool Contains(const TraceEventListener* listener) const override {
    if (listener == nullptr) return false;
    if (listener == this) return true;
    return second_->Contains(listener) || first_->Contains(listener);
  }

 private:
  TraceEventListener* first_;
  TraceEventListener* second_;
};

// Each operating-system thread has its own pair: id 0 means no work runs here, and with a null
// listener the hooks report nothing.
thread_local uint32_t current_sync_id = 0;
thread_local TraceEventListener* current_listener = nullptr;

}  // namespace

// Swaps in the no-op listener only when the thread has a listener, so a thread without one stays
// without one and the destructor restores nothing.
ScopedDisableTraceEvents::ScopedDisableTraceEvents()
    : saved_(current_listener) {
  if (saved_ != nullptr) current_listener = NoopListener();
}

ScopedDisableTraceEvents::~ScopedDisableTraceEvents() {
  if (saved_ != nullptr) current_listener = saved_;
}

TraceEventListener* ScopedDisableTraceEvents::NoopListener() {
  // Built once on first use and never deleted; its release does nothing, so every caller may share
  // it.
  static NoopTracerImpl* const noop = new NoopTracerImpl;
  return noop;
}

namespace internal {

TraceEventListener* MultiplexTraceEventListener(TraceEventListener* first,
                                                TraceEventListener* second) {
  return new Mux(first, second);
}

namespace per_thread {
uint32_t CurrentId() { return current_sync_id; }
void SetCurrentId(uint32_t id) { current_sync_id = id; }
TraceEventListener* CurrentListener() { return current_listener; }
// Replaces the slot without releasing the listener that was there; that listener stays the
// caller's responsibility.
void SetCurrentListener(TraceEventListener* listener) {
  current_listener = listener;
}
}  // namespace per_thread

}  // namespace internal

// ---------------------------------------------------------------------------
// Synchronisation-event contexts

namespace core {

std::ostream& operator<<(std::ostream& os, SyncContext::State state) {
  switch (state) {
    case SyncContext::kDefault:
      return os << "Default";
    case SyncContext::kActive:
      return os << "Active";
    case SyncContext::kSuspended:
      return os << "Suspended";
    case SyncContext::kZombie:
      return os << "Zombie";
  }
  return os << "???";
}

SyncContext::SyncContext(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
SyncContext::SyncContext(SyncContext&&) noexcept = default;
SyncContext& SyncContext::operator=(SyncContext&&) noexcept = default;
SyncContext::~SyncContext() = default;

void SyncContext::reset(Impl* impl) { impl_.reset(impl); }

// Except for null, ownership of `listener` ends here: it becomes the Impl's, is joined to the
// Impl's listener, or is released.
void SyncContext::AddListener(TraceEventListener* listener) {
  if (listener == nullptr) return;
  if (impl_ == nullptr) {
    impl_ = std::make_unique<Impl>(listener);
  } else if (impl_->state_ == kDefault) {
    // The existing listener stays first, so it sees opening events before the new one.
    impl_->listener_ =
        impl_->listener_ == nullptr
            ? listener
            : internal::MultiplexTraceEventListener(impl_->listener_, listener);
  } else {
    listener->ReleaseEventListener();
  }
}

void SyncContext::AddListenerToCurrent(Access, uint64_t,
                                       TraceEventListener* listener,
                                       StringImpl<true> name) {
  if (listener == nullptr) return;
  if (impl_ == nullptr) {
    impl_ = std::make_unique<Impl>(listener);
    // A fresh Impl is activated at once; if activation answers false, the Impl and its listener
    // are deleted.
    if (!impl_->AfterSwapCurrent(name)) impl_.reset();
  } else {
    impl_->AddListenerToCurrent(listener, name);
  }
}

void SyncContext::RemoveListener(TraceEventListener* listener) {
  if (impl_ == nullptr || impl_->state_ != kDefault ||
      impl_->listener_ == nullptr) {
    return;
  }
  const TraceEventListener::Release release =
      impl_->listener_->CascadingRelease(listener);
  if (!release.handled) return;
  // listener_ takes the remaining tree before the reset, so the Impl's destructor does not release
  // the already released listener a second time.
  impl_->listener_ = release.remaining;
  if (release.remaining == nullptr) impl_.reset();
}

void SyncContext::RemoveListenerFromCurrent(Access,
                                            TraceEventListener* listener) {
  TraceEventListener* thread_listener = internal::per_thread::CurrentListener();
  if (impl_ == nullptr || impl_->state_ != kActive ||
      thread_listener == nullptr || listener == nullptr) {
    return;
  }
  // Only the removed listener is told the work ended, before it is released, so it sees its span
  // close; with current id 0 there is nothing open to end.
  if (impl_->current_ != 0) listener->OnTraceEndSync(impl_->current_);
  const TraceEventListener::Release release =
      thread_listener->CascadingRelease(listener);
  if (!release.handled) return;
  // Whatever remains of the tree becomes the thread's listener.
  internal::per_thread::SetCurrentListener(release.remaining);
  if (release.remaining == nullptr) {
    // With no listener left, the thread's identifier is cleared along with the Impl.
    internal::per_thread::SetCurrentId(0);
    impl_.reset();
  }
}

SyncContext SyncContext::Copy() const {
  return SyncContext(impl_ != nullptr ? impl_->Copy() : nullptr);
}

SyncContext SyncContext::CreateThread(StringImpl<true> name) const {
  return SyncContext(impl_ != nullptr ? impl_->CreateThread(name) : nullptr);
}

SyncContext::Impl::Impl(TraceEventListener* listener)
    : Impl(listener, 1, new Shared) {}

SyncContext::Impl::Impl(TraceEventListener* listener, uint32_t id,
                        Shared* shared)
    : id_(id), listener_(listener), shared_(shared) {}

SyncContext::Impl::~Impl() {
  // A listener that AfterSwap moved into thread state is no longer here, so only one still held by
  // the Impl is released.
  if (listener_ != nullptr) listener_->ReleaseEventListener();
  // The last Impl sharing the record deletes it; acquire-release ordering makes the other holders'
  // earlier writes visible before the delete.
  if (shared_->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    delete shared_;
  }
}

std::unique_ptr<SyncContext::Impl> SyncContext::Impl::CreateForTesting(
    TraceEventListener* listener, uint32_t id, uint32_t current) {
  std::unique_ptr<Impl> impl(new Impl(listener, id, new Shared));
  impl->current_ = current;
  return impl;
}

std::unique_ptr<SyncContext::Impl> SyncContext::Impl::Copy() {
  TraceEventListener* in_charge = ThisListener();
  if (in_charge == nullptr) return nullptr;
  // Copies advance the shared counter by 2 and take its new value, which is odd since the counter
  // starts at 1: counter 1 gives id 3, and the next copy gets id 5.
  const uint32_t id =
      shared_->counter.fetch_add(2, std::memory_order_relaxed) + 2;
  TraceEventListener* listener = in_charge->GetEventListener(id);
  // When the listener declines, the identifier is still used up; the reference count rises only
  // for a real copy.
  if (listener == nullptr) return nullptr;
  shared_->refs.fetch_add(1, std::memory_order_relaxed);
  return std::unique_ptr<Impl>(new Impl(listener, id, shared_));
}

std::unique_ptr<SyncContext::Impl> SyncContext::Impl::CreateThread(
    StringImpl<true> name) {
  TraceEventListener* listener = ActiveListener();
  if (listener == nullptr) return nullptr;
  // Threads take the old counter value plus 1, which is even: with counter 1 the thread gets 2 and
  // the counter becomes 3, so thread and copy identifiers never collide.
  const uint32_t id =
      shared_->counter.fetch_add(2, std::memory_order_relaxed) + 1;
  // The spawn goes to the parent's listener before it is asked for the child's, so it is reported
  // even if the child goes unobserved.
  listener->OnTraceSpawn(id, name);
  TraceEventListener* spawned = listener->GetEventListener(id);
  if (spawned == nullptr) return nullptr;
  shared_->refs.fetch_add(1, std::memory_order_relaxed);
  return std::unique_ptr<Impl>(new Impl(spawned, id, shared_));
}

void SyncContext::Impl::AddListenerToCurrent(TraceEventListener* listener,
                                             StringImpl<true> name) {
  TraceEventListener* thread_listener = ActiveListener();
  if (thread_listener == nullptr) {
    listener->ReleaseEventListener();
    return;
  }
  // The thread's listener stays first in the new Mux, which takes ownership of both.
  internal::per_thread::SetCurrentListener(
      internal::MultiplexTraceEventListener(thread_listener, listener));
  // Only the added listener hears the begin, under the thread's current id, so it sees the running
  // work open.
  listener->OnTraceBeginSync(current_, name);
}

bool SyncContext::Impl::ContainsListener(
    const TraceEventListener* listener) const {
  TraceEventListener* in_charge = ThisListener();
  return in_charge != nullptr && in_charge->Contains(listener);
}

TraceEventListener* SyncContext::Impl::ActiveListener() const {
  return state_ == kActive ? internal::per_thread::CurrentListener() : nullptr;
}

TraceEventListener* SyncContext::Impl::ThisListener() const {
  return state_ == kActive ? internal::per_thread::CurrentListener()
                           : listener_;
}

bool SyncContext::Impl::AfterSwap(StringImpl<true> name) {
  // A zombie was restored away for good; false tells the caller to delete the Impl.
  if (state_ == kZombie) return false;
  const uint32_t thread_id = internal::per_thread::CurrentId();
  // Another context's work already runs on this thread, so this one adopts the thread's
  // identifier. The thread's listener is told of the entry under this context's own id, and
  // listener_ stays in the Impl.
  if (thread_id != 0) {
    current_ = thread_id;
    state_ = kActive;
    if (TraceEventListener* l = internal::per_thread::CurrentListener()) {
      l->OnTraceEnterSync(id_, name);
    }
    return true;
  }
  if (listener_ == nullptr) return false;
  // A context that ran before resumes under its saved identifier; a first activation begins under
  // its own, so root id 1 begins as 1.
  if (current_ != 0) {
    internal::per_thread::SetCurrentId(current_);
    listener_->OnTraceResumeSync(current_);
  } else {
    current_ = id_;
    internal::per_thread::SetCurrentId(id_);
    listener_->OnTraceBeginSync(id_, name);
  }
  // The listener moves to the thread slot and leaves the Impl, so it is held in one place only.
  internal::per_thread::SetCurrentListener(listener_);
  listener_ = nullptr;
  state_ = kActive;
  return true;
}

void SyncContext::Impl::BeforeSwap(const Impl* other, bool restore) {
  TraceEventListener* thread_listener = internal::per_thread::CurrentListener();
  if (state_ != kActive || thread_listener == nullptr) return;
  const State leaving = restore ? kZombie : kSuspended;
  const bool shares = other != nullptr && other->shared_ == shared_;
  // When the arriving context shares this record and has no current id or this one, only the state
  // changes and nothing is reported; the thread keeps its identifier and listener for the arriving
  // context.
  if (shares && (other->current_ == 0 || other->current_ == current_)) {
    state_ = leaving;
    return;
  }
  // A restore ends the work and forgets the identifier; a plain swap suspends it and keeps
  // current_ for the later resume.
  if (restore) {
    thread_listener->OnTraceEndSync(current_);
    current_ = 0;
  } else {
    thread_listener->OnTraceSuspendSync(current_);
  }
  // A suspending swap to a context that shares the record leaves the thread's identifier in place;
  // otherwise it is cleared.
  if (restore || !shares) internal::per_thread::SetCurrentId(0);
  state_ = leaving;
  // The thread's listener returns to the Impl, after any listener still held there is released,
  // and the thread slot is emptied.
  if (listener_ != nullptr) listener_->ReleaseEventListener();
  listener_ = thread_listener;
  internal::per_thread::SetCurrentListener(nullptr);
}

void SyncContext::Impl::BeforeSwapCurrent(const Impl* other) {
  BeforeSwap(other, false);
}

bool SyncContext::Impl::AfterSwapCurrent(StringImpl<true> name) {
  return AfterSwap(name);
}

void SyncContext::Impl::BeforeRestoreCurrent(const Impl* other) {
  BeforeSwap(other, true);
}

bool SyncContext::Impl::AfterRestoreCurrent(StringImpl<true> name) {
  return AfterSwap(name);
}

}  // namespace core
}  // namespace tracing
}  // namespace perftools

namespace {

using perftools::tracing::StringImpl;

StringImpl<true> ObjectKindName(int kind) {
  switch (kind) {
    case 1:
      return StringImpl<true>::Literal("absl::BlockingCounter");
    case 2:
      return StringImpl<true>::Literal("absl::Notification");
    default:
      return StringImpl<true>::Literal("absl::Unknown");
  }
}

uint64_t ObjectId(const void* object) {
  // The identifier is the object's address with its bytes reversed: address 0x1 becomes
  // 0x0100000000000000.
  return absl::gbswap_64(reinterpret_cast<uintptr_t>(object));
}

}  // namespace

extern "C" {

void TESSELOx_AbslInternalTraceWait(const void* object, int kind) {
  // Each hook reports nothing when the calling thread has no listener.
  if (auto* l = perftools::tracing::internal::per_thread::CurrentListener()) {
    l->OnTraceWait(ObjectId(object), ObjectKindName(kind));
  }
}

void TESSELOx_AbslInternalTraceContinue(const void* object) {
  if (auto* l = perftools::tracing::internal::per_thread::CurrentListener()) {
    l->OnTraceContinue(ObjectId(object));
  }
}

void TESSELOx_AbslInternalTraceSignal(const void* object, int kind) {
  if (auto* l = perftools::tracing::internal::per_thread::CurrentListener()) {
    l->OnTraceSignal(ObjectId(object), ObjectKindName(kind));
  }
}

void TESSELOx_AbslInternalTraceObserved(const void* object, int kind) {
  if (auto* l = perftools::tracing::internal::per_thread::CurrentListener()) {
    l->OnTraceObserved(ObjectId(object), ObjectKindName(kind));
  }
}

}  // extern "C"
