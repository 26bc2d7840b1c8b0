// The tracing core: synchronisation events (a logical thread of work that
// begins, suspends, resumes and ends on operating-system threads; waits and
// signals on synchronisation objects; messages; marks and regions) reported
// to trace event listeners.
//
// A trace context carries a synchronisation-event context (SyncContext) that
// follows its work from thread to thread; while the work runs, its listener
// sits in per-thread state, so that events of the running work reach it
// without a lookup. Several listeners listen at once through a multiplexing
// listener. The kit installs no listener: everything here stays idle unless
// a caller adds one. Listeners and synchronisation-event contexts belong to
// one thread at a time.
#ifndef BASE_TRACE_EVENTS_H_
#define BASE_TRACE_EVENTS_H_

#include <atomic>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

#include "absl/flags/declare.h"

ABSL_DECLARE_FLAG(bool, plivet_pe_use_regions);

namespace perftools {
namespace tracing {

// What a StringImpl holds, and how it prints.
class StringBase {
 public:
  enum ContentType : uint16_t {
    kEmpty = 0,
    kStringId = 1,
    kSourceLocation = 2,
    kDynamic = 3,
    kImmortal = 4,
    kLiteral = 5,
  };
  enum Type {
    kEmptyType = 0,
    kStringIdType = 1,
    kSourceLocationType = 2,
    kStringType = 3,
  };
  // Resolves a registered string identifier to its text (null: unknown).
  using LookupFunction = const char* (*)(uint32_t id);

  // A heap copy of a text: the pointer and a word with the content type
  // (kDynamic) in its low 16 bits and the length in its upper 32 bits.
  struct Raw {
    const void* pointer;
    uint64_t word;
    static Raw CreateValue(std::string_view text);
    static Raw CopyValue(const Raw& raw);
    static void DeleteValue(const Raw& raw);
  };
};

std::ostream& operator<<(std::ostream& os, StringBase::ContentType type);
std::ostream& operator<<(std::ostream& os, StringBase::Type type);

// A text, a source location or a registered string identifier, in 16 bytes.
// Copies share the text: whoever made a dynamic one frees it (Raw).
template <bool kHoldsText>
class StringImpl : public StringBase {
 public:
  constexpr StringImpl() = default;
  static constexpr StringImpl Literal(std::string_view text) {
    return StringImpl(text.data(), kLiteral,
                      static_cast<uint32_t>(text.size()));
  }
  static constexpr StringImpl Immortal(std::string_view text) {
    return StringImpl(text.data(), kImmortal,
                      static_cast<uint32_t>(text.size()));
  }
  static constexpr StringImpl SourceLocation(const char* file, uint32_t line) {
    return StringImpl(file, kSourceLocation, line);
  }
  static constexpr StringImpl StringId(LookupFunction lookup, uint32_t id) {
    return StringImpl(reinterpret_cast<const void*>(lookup), kStringId, id);
  }
  static StringImpl FromRaw(const Raw& raw) {
    return StringImpl(raw.pointer, static_cast<ContentType>(raw.word & 0xFFFF),
                      static_cast<uint32_t>(raw.word >> 32));
  }

  ContentType content_type() const {
    return content_type_ <= kLiteral ? content_type_ : kEmpty;
  }
  Type type() const {
    switch (content_type()) {
      case kEmpty:
        return kEmptyType;
      case kStringId:
        return kStringIdType;
      case kSourceLocation:
        return kSourceLocationType;
      default:
        return kStringType;
    }
  }
  const void* pointer() const { return pointer_; }
  // The length of a text, the line of a source location, or the id.
  uint32_t word() const { return word_; }

  // Nothing when empty; the resolved text of an identifier; "file(line)";
  // or the text.
  std::string ToString() const;

 private:
  constexpr StringImpl(const void* pointer, ContentType type, uint32_t word)
      : pointer_(pointer), content_type_(type), word_(word) {}

  const void* pointer_ = nullptr;
  ContentType content_type_ = kEmpty;
  uint16_t zero_ = 0;
  uint32_t word_ = 0;
};

template <bool kHoldsText>
std::ostream& operator<<(std::ostream& os, const StringImpl<kHoldsText>& s) {
  return os << s.ToString();
}

enum StringRegistry { kNoRegistry = 0, kTestRegistry = 1, kVorlaith = 2 };
enum class MsgOrigin : int { kClient = 1, kServer = 2 };
enum class EndPoint : int { kStreamingClient = 1, kStreamingServer = 2 };
enum class ControlFlowType : int {
  kUndefined = 0,
  kGeneric = 1,
  kSchedule = 2,
  kContinue = 3,
  kStart = 4,
  kEnd = 5,
};
enum MsgFlags : uint32_t {
  kMsgDefault = 0,
  kMsgHalfClose = 1,
  kMsgControl = 2,
};

std::ostream& operator<<(std::ostream& os, StringRegistry registry);
std::ostream& operator<<(std::ostream& os, MsgOrigin origin);
std::ostream& operator<<(std::ostream& os, EndPoint end_point);
std::ostream& operator<<(std::ostream& os, ControlFlowType type);
std::ostream& operator<<(std::ostream& os, MsgFlags flags);

// Receives synchronisation events. Every event does nothing unless
// overridden. A listener is owned by whoever holds it until it is given up
// with ReleaseEventListener.
class TraceEventListener {
 public:
  // The outcome of CascadingRelease: whether the listener to release was
  // found, and what stands in place of the one asked when it was.
  struct Release {
    bool handled;
    TraceEventListener* remaining;
  };

  virtual ~TraceEventListener() = default;
  virtual void OnTraceBeginSync(uint32_t id, StringImpl<true> name);
  virtual void OnTraceEndSync(uint32_t id);
  virtual void OnTraceEnterSync(uint32_t id, StringImpl<true> name);
  virtual void OnTraceSuspendSync(uint32_t id);
  virtual void OnTraceResumeSync(uint32_t id);
  virtual void OnTraceSpawn(uint32_t id, StringImpl<true> name);
  virtual void OnTraceWait(uint64_t object, StringImpl<true> name);
  virtual void OnTraceContinue(uint64_t object);
  virtual void OnTraceObserved(uint64_t object, StringImpl<true> name);
  virtual void OnTraceSignal(uint64_t object, StringImpl<true> name);
  virtual void OnTraceSend(StringImpl<true> name, MsgOrigin origin,
                           uint64_t id, uint32_t size);
  virtual void OnTraceReceive(StringImpl<true> name, MsgOrigin origin,
                              uint64_t id, uint32_t size);
  virtual void OnTraceSessionStart(StringImpl<true> name, uint64_t id,
                                   EndPoint end_point);
  virtual void OnTraceSessionEnd(StringImpl<true> name, uint64_t id,
                                 EndPoint end_point);
  virtual void OnTraceStreamingSend(MsgOrigin origin, uint64_t id,
                                    uint32_t size, MsgFlags flags);
  virtual void OnTraceStreamingReceive(MsgOrigin origin, uint64_t id,
                                       uint32_t size, MsgFlags flags);
  virtual void OnTraceMark(StringImpl<true> name);
  virtual void OnTraceBeginRegion(StringImpl<true> name);
  virtual void OnTraceEndRegion();
  virtual void OnTraceControlFlow(StringImpl<true> name, ControlFlowType type,
                                  uint64_t id, uint32_t step);

  // The listener for the work with the new synchronisation identifier `id`,
  // or null to leave it unobserved.
  virtual TraceEventListener* GetEventListener(uint32_t id) = 0;
  // Gives this listener up.
  virtual void ReleaseEventListener() = 0;
  // Releases `listener` when it is this one or one this one holds.
  virtual Release CascadingRelease(TraceEventListener* listener);
  virtual bool Contains(const TraceEventListener* listener) const;
};

// A scope in which the calling thread's events go to a listener that does
// nothing (when the thread has a listener at all).
class ScopedDisableTraceEvents {
 public:
  ScopedDisableTraceEvents();
  ~ScopedDisableTraceEvents();
  ScopedDisableTraceEvents(const ScopedDisableTraceEvents&) = delete;
  ScopedDisableTraceEvents& operator=(const ScopedDisableTraceEvents&) = delete;

  // The process-wide listener that does nothing and hands out itself.
  static TraceEventListener* NoopListener();

 private:
  TraceEventListener* saved_;
};

namespace internal {

// A listener that passes every event to `first` and `second` (the ones that
// open something to the first one first, those that close something to the
// second one first) and owns both.
TraceEventListener* MultiplexTraceEventListener(TraceEventListener* first,
                                                TraceEventListener* second);

// Mirror of the plivet_pe_use_regions flag.
extern std::atomic<bool> use_regions;

namespace per_thread {
// The synchronisation identifier of the work running on this thread (0:
// none) and the listener of that work.
uint32_t CurrentId();
void SetCurrentId(uint32_t id);
TraceEventListener* CurrentListener();
void SetCurrentListener(TraceEventListener* listener);
}  // namespace per_thread

}  // namespace internal

namespace core {

// The synchronisation-event context of one trace context: empty, or an
// Impl that tracks the work's identifier and listener as the work moves
// between threads.
class SyncContext {
 public:
  // A tag that names the callers allowed to change the current thread.
  struct Access {};

  class Impl;

  enum State : uint8_t { kDefault = 0, kActive = 1, kSuspended = 2, kZombie = 3 };

  SyncContext() = default;
  explicit SyncContext(std::unique_ptr<Impl> impl);
  SyncContext(SyncContext&&) noexcept;
  SyncContext& operator=(SyncContext&&) noexcept;
  ~SyncContext();

  Impl* impl() const { return impl_.get(); }
  explicit operator bool() const { return impl_ != nullptr; }
  void reset(Impl* impl = nullptr);
  Impl* release() { return impl_.release(); }

  // Null is ignored. Without an Impl, makes one for `listener`; with one in
  // state Default, multiplexes `listener` behind its listener; otherwise
  // gives `listener` up.
  void AddListener(TraceEventListener* listener);
  // For the context current on this thread. Null is ignored. Without an
  // Impl, makes one and activates it at once; with one that is Active on a
  // thread with a listener, adds `listener` to the thread's listener and
  // tells it OnTraceBeginSync; otherwise gives `listener` up.
  void AddListenerToCurrent(Access, uint64_t unused, TraceEventListener* listener,
                            StringImpl<true> name);
  // Releases `listener` from a Default Impl's listener; deletes the Impl
  // when nothing remains.
  void RemoveListener(TraceEventListener* listener);
  // For the context current on this thread: tells `listener` the work ended
  // and releases it from the thread's listener; deletes the Impl and clears
  // the thread's identifier when nothing remains.
  void RemoveListenerFromCurrent(Access, TraceEventListener* listener);

  // A copy for other work (null Impl when there is no listener or it
  // declines), and one for a new thread of this work.
  SyncContext Copy() const;
  SyncContext CreateThread(StringImpl<true> name) const;

 private:
  std::unique_ptr<Impl> impl_;
};

class SyncContext::Impl {
 public:
  // Identifier 1, state Default, no current identifier, a fresh shared
  // record; owns `listener`.
  explicit Impl(TraceEventListener* listener);
  ~Impl();
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;

  static std::unique_ptr<Impl> CreateForTesting(TraceEventListener* listener,
                                                uint32_t id, uint32_t current);

  std::unique_ptr<Impl> Copy();
  std::unique_ptr<Impl> CreateThread(StringImpl<true> name);
  void AddListenerToCurrent(TraceEventListener* listener,
                            StringImpl<true> name);

  bool ContainsListener(const TraceEventListener* listener) const;
  // The thread's listener while Active, else null.
  TraceEventListener* ActiveListener() const;
  // The listener in charge: the thread's while Active, else its own.
  TraceEventListener* ThisListener() const;

  // Around every change of the thread's current context: the leaving one's
  // Before… with the arriving one's Impl (or null), the arriving one's
  // After…, which answers false when the Impl should be deleted.
  void BeforeSwapCurrent(const Impl* other);
  bool AfterSwapCurrent(StringImpl<true> name);
  void BeforeRestoreCurrent(const Impl* other);
  bool AfterRestoreCurrent(StringImpl<true> name);

  uint32_t id() const { return id_; }
  State state() const { return state_; }
  uint32_t current_id() const { return current_; }

 private:
  // Common to every context copied from one first context.
  struct Shared {
    std::atomic<uint32_t> refs{1};
    std::atomic<uint32_t> counter{1};
  };

  Impl(TraceEventListener* listener, uint32_t id, Shared* shared);
  bool AfterSwap(StringImpl<true> name);
  void BeforeSwap(const Impl* other, bool restore);
  friend class SyncContext;

  uint32_t id_;
  State state_ = kDefault;
  uint32_t current_ = 0;
  TraceEventListener* listener_;
  Shared* shared_;
};

std::ostream& operator<<(std::ostream& os, SyncContext::State state);

}  // namespace core
}  // namespace tracing
}  // namespace perftools

// Abseil's synchronisation trace hooks: with a listener on the calling
// thread, report a wait, continue, signal or observation on `object`.
// `kind` 1 is a blocking counter, 2 a notification.
extern "C" {
void TESSELOx_AbslInternalTraceWait(const void* object, int kind);
void TESSELOx_AbslInternalTraceContinue(const void* object);
void TESSELOx_AbslInternalTraceSignal(const void* object, int kind);
void TESSELOx_AbslInternalTraceObserved(const void* object, int kind);
}

#endif  // BASE_TRACE_EVENTS_H_
