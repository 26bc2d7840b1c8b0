// The abstract one-shot callback of the process runtime. A Closure runs
// once unless its type says it is repeatable; callback types made for a
// single run report a request to repeat them through
// CallbackUtils_::FailIsRepeatable, which ends the process.
#ifndef BASE_CALLBACK_H_
#define BASE_CALLBACK_H_

class Closure {
 public:
  Closure() = default;
  Closure(const Closure&) = delete;
  Closure& operator=(const Closure&) = delete;
  virtual ~Closure();

  // False here: a closure may run once.
  virtual bool IsRepeatable() const;
  // Has no effect here; a single-run callback type that is asked to be
  // repeatable ends the process.
  virtual void CheckIsRepeatable() const;
  // Runs the callback.
  virtual void Run() = 0;

 private:
  // Anchors the class's type information in this library.
  virtual void UnusedKeyMethod();
};

class CallbackUtils_ {
 public:
  // Ends the process with a fatal log "A <name> made with NewCallback() is
  // not a repeatable callback!".
  [[noreturn]] static void FailIsRepeatable(const char* name);
};

#endif  // BASE_CALLBACK_H_
