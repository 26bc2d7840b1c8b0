// Once-only start-up of the legacy modules.
//
// Every init function of the legacy library (ebs_init, the module inits and
// their class registrations) runs its work once per process through an
// `ebs_InitOnce`. All of them share one recursive lock, held while a chain of
// init functions runs: a call that arrives on the same thread while the work
// runs (through the chain) returns at once, as it always did; a call from
// another thread waits until the chain is complete. A run that fails is not
// taken as done, so a later call tries again.
#ifndef VISION_ZENDRIK_LEGACY_EBS_INIT_ONCE_H_
#define VISION_ZENDRIK_LEGACY_EBS_INIT_ONCE_H_

#include <atomic>

class ebs_InitOnce {
 public:
  constexpr ebs_InitOnce() : doneE(false), startedE(false) {}
  ebs_InitOnce(const ebs_InitOnce&) = delete;
  ebs_InitOnce& operator=(const ebs_InitOnce&) = delete;

  void run(void (*workA)());
  bool done() const { return doneE.load(std::memory_order_acquire); }

 private:
  std::atomic<bool> doneE;
  bool startedE;
};

#endif  // VISION_ZENDRIK_LEGACY_EBS_INIT_ONCE_H_
