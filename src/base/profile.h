// A collected profile, handed out by a profiler and read by iteration.
#ifndef BASE_PROFILE_H_
#define BASE_PROFILE_H_

#include <cstdint>

namespace base {

class Profile {
 public:
  // One stored sample.
  struct Entry {
    int64_t value;             // count × period: sampled time in µs
    int64_t count;             // samples
    int32_t depth;
    const void* const* stack;  // `depth` code addresses
    int64_t reserved1;         // 0 for CPU profiles
    int64_t reserved2;         // 0 for CPU profiles
  };
  using Callback = void (*)(void* arg, const Entry& entry);

  virtual ~Profile();
  // Calls `callback` with `arg` for every stored sample.
  virtual void Iterate(void* arg, Callback callback) const = 0;
  // The sampling period in microseconds; 0 when the profile has none.
  virtual int32_t period() const;

 private:
  // Anchors the class's type information in this library.
  virtual void UnusedKeyMethod();
};

}  // namespace base

#endif  // BASE_PROFILE_H_
