// User and group names and ids from the platform's user and group database
// (getpwuid_r, getpwnam_r, getgrgid_r, getgrnam_r), with a process-wide
// cache per kind of lookup: an answer, found or not, is reused for
// `nsscache_timeout` seconds (2 by default), and at most one database call
// per kind is in flight. The effective user's name is cached for the life of
// the process. Lookups never fail loudly: they answer false, null or an
// empty name. Every function may be called from any thread.
#ifndef BASE_USER_LOOKUP_H_
#define BASE_USER_LOOKUP_H_

#include <errno.h>
#include <grp.h>
#include <pwd.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "absl/base/const_init.h"
#include "absl/debugging/leak_check.h"
#include "absl/flags/declare.h"
#include "absl/flags/flag.h"
#include "absl/synchronization/mutex.h"
#include "absl/time/time.h"

// Seconds for which a database answer is reused.
ABSL_DECLARE_FLAG(int32_t, nsscache_timeout);

// "root" for uid 0 without a lookup; the effective user's cached name for
// the effective uid; otherwise the database's name; empty when the uid has
// no entry.
std::string UserName(uint32_t uid);
// The name of the effective uid, looked up once and kept while the
// effective uid stays the same.
std::string MyUserName();

// The entry's name or id; false when there is no entry.
bool LookupNameByUID(uint32_t uid, std::string* name);
bool LookupGroupNameByGID(uint32_t gid, std::string* name);
bool LookupUIDByName(const std::string& name, uint32_t* uid);
bool LookupGIDByGroupName(const std::string& name, uint32_t* gid);

// The whole entry, or null when there is none. The entry stays valid as
// long as the pointer lives, also after the cache has dropped it.
std::shared_ptr<const passwd> LookupUserByUID(uint32_t uid);
std::shared_ptr<const passwd> LookupUserByName(const std::string& name);
std::shared_ptr<const group> LookupGroupByGID(uint32_t gid);
std::shared_ptr<const group> LookupGroupByGroupName(const std::string& name);

namespace base {
namespace nss_internal {

// The clock of the cache's expiry times: absl::Now unless a test set
// another (null restores absl::Now).
absl::Time Now();
void SetNowForTesting(absl::Time (*now)());

inline uint32_t KeyArgument(uint32_t key) { return key; }
inline const char* KeyArgument(const std::string& key) { return key.c_str(); }

}  // namespace nss_internal
}  // namespace base

// One cached database lookup of an `Entry` (passwd or group) by `Key`
// through `kLookup`, one of the reentrant database functions. An object is
// made for one lookup; the cache and its locks are shared by every object of
// the same instantiation.
template <typename Entry, typename Key, typename KeyArg,
          int (*kLookup)(KeyArg, Entry*, char*, size_t, Entry**)>
class NSSInfo {
 public:
  struct CacheRec {
    bool found = false;
    Entry entry{};
    std::vector<char> buffer;  // the strings `entry` points into
    absl::Time expiry;
  };

  NSSInfo()
      : lifetime_(absl::Seconds(absl::GetFlag(FLAGS_nsscache_timeout))) {}

  // Looks `key` up, from the cache while its answer is fresh; true when
  // there is an entry, which entry() then shows.
  bool Lookup(const Key& key);

  // The entry of the last successful lookup.
  const Entry& entry() const { return record_->entry; }
  // The same, sharing ownership of its cache record.
  std::shared_ptr<const Entry> shared_entry() const {
    return std::shared_ptr<const Entry>(record_, &record_->entry);
  }

 private:
  static constexpr size_t kInitialBufferSize = 1024;
  static constexpr size_t kFastGrowthLimit = 524288;

  static absl::Mutex cache_mutex_;
  static absl::Mutex database_mutex_;
  static std::map<Key, std::shared_ptr<CacheRec>>* cache_;

  std::shared_ptr<CacheRec> record_;
  const absl::Duration lifetime_;
};

template <typename Entry, typename Key, typename KeyArg,
          int (*kLookup)(KeyArg, Entry*, char*, size_t, Entry**)>
absl::Mutex NSSInfo<Entry, Key, KeyArg, kLookup>::cache_mutex_(
    absl::kConstInit);
template <typename Entry, typename Key, typename KeyArg,
          int (*kLookup)(KeyArg, Entry*, char*, size_t, Entry**)>
absl::Mutex NSSInfo<Entry, Key, KeyArg, kLookup>::database_mutex_(
    absl::kConstInit);
template <typename Entry, typename Key, typename KeyArg,
          int (*kLookup)(KeyArg, Entry*, char*, size_t, Entry**)>
std::map<Key, std::shared_ptr<typename NSSInfo<Entry, Key, KeyArg,
                                               kLookup>::CacheRec>>*
    NSSInfo<Entry, Key, KeyArg, kLookup>::cache_ = nullptr;

template <typename Entry, typename Key, typename KeyArg,
          int (*kLookup)(KeyArg, Entry*, char*, size_t, Entry**)>
bool NSSInfo<Entry, Key, KeyArg, kLookup>::Lookup(const Key& key) {
  {
    absl::MutexLock lock(&cache_mutex_);
    if (cache_ == nullptr) {
      cache_ = new std::map<Key, std::shared_ptr<CacheRec>>;
    }
    record_.reset();
    auto it = cache_->find(key);
    if (it != cache_->end()) {
      if (!(it->second->expiry < base::nss_internal::Now())) {
        if (!it->second->found) return false;
        record_ = it->second;
        return true;
      }
      cache_->erase(it);
    }
  }
  auto record = std::make_shared<CacheRec>();
  record->buffer.resize(kInitialBufferSize);
  for (;;) {
    Entry* result = nullptr;
    int error;
    {
      absl::MutexLock lock(&database_mutex_);
      absl::LeakCheckDisabler disabler;
      error = kLookup(base::nss_internal::KeyArgument(key), &record->entry,
                      record->buffer.data(), record->buffer.size(), &result);
    }
    if (result != nullptr) {
      record->found = true;
      break;
    }
    if (error != ERANGE) break;
    const size_t size = record->buffer.size();
    record->buffer.resize(size < kFastGrowthLimit ? size * 8 : size * 2);
  }
  record->expiry = base::nss_internal::Now() + lifetime_;
  {
    absl::MutexLock lock(&cache_mutex_);
    cache_->emplace(key, record);  // a record another thread made stays
  }
  if (record->found) record_ = std::move(record);
  return record_ != nullptr;
}

using UserByUID = NSSInfo<passwd, uint32_t, uid_t, getpwuid_r>;
using GroupByGID = NSSInfo<group, uint32_t, gid_t, getgrgid_r>;
using UserByName = NSSInfo<passwd, std::string, const char*, getpwnam_r>;
using GroupByName = NSSInfo<group, std::string, const char*, getgrnam_r>;

#endif  // BASE_USER_LOOKUP_H_
