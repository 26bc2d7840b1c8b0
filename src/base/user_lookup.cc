/*
 * Resolves user and group names and ids through the cached database lookups that the header's
 * NSSInfo instantiations provide, and supplies the clock those caches use for their expiry times.
 * UserName and MyUserName send the effective uid through a one-entry name cache of their own,
 * while every other uid goes to the database cache. Each Lookup function builds a fresh NSSInfo
 * object, runs its Lookup, then copies one field out or shares the whole cached entry.
 */
#include "base/user_lookup.h"

#include <unistd.h>

#include <atomic>

#include "absl/flags/flag.h"

// Each NSSInfo constructor reads this flag, so a new value affects lookups that start afterwards;
// records already cached keep the expiry they were given.
ABSL_FLAG(int32_t, nsscache_timeout, 2,
          "Seconds for which a user or group database answer is reused.");

namespace base {
namespace nss_internal {
namespace {

// Null means absl::Now. The release store in SetNowForTesting pairs with the acquire load in Now,
// so another thread sees a fully set function.
std::atomic<absl::Time (*)()> now_function{nullptr};

}  // namespace

absl::Time Now() {
  absl::Time (*now)() = now_function.load(std::memory_order_acquire);
  return now != nullptr ? now() : absl::Now();
}

void SetNowForTesting(absl::Time (*now)()) {
  now_function.store(now, std::memory_order_release);
}

}  // namespace nss_internal
}  // namespace base

namespace {

struct EffectiveUser {
  uint32_t uid;
  std::string name;
};

ABSL_CONST_INIT absl::Mutex effective_user_mutex(absl::kConstInit);
EffectiveUser* effective_user ABSL_GUARDED_BY(effective_user_mutex) = nullptr;

// Keeps one record, keyed by uid, that is replaced only when a different uid is asked for. It has
// no expiry, and a failed lookup is cached as an empty name.
std::string CachedUserName(uint32_t uid) {
  absl::MutexLock lock(&effective_user_mutex);
  if (effective_user == nullptr || effective_user->uid != uid) {
    std::string name;
    if (!LookupNameByUID(uid, &name)) name.clear();
    delete effective_user;
    effective_user = new EffectiveUser{uid, std::move(name)};
  }
  return effective_user->name;
}

}  // namespace

std::string UserName(uint32_t uid) {
  if (uid == 0) return "root";
  // Only the effective uid uses the lasting cache; other uids go through the database cache, whose
  // answers expire.
  if (uid == geteuid()) return CachedUserName(uid);
  std::string name;
  if (!LookupNameByUID(uid, &name)) return std::string();
  return name;
}

std::string MyUserName() { return CachedUserName(geteuid()); }

namespace {

// The `field` of the entry of `key`; false when there is none.
template <typename Info, typename Key, typename Value, typename Field>
bool LookupField(const Key& key, Value* value, Field field) {
  // The object is local, but its Lookup reads and fills the cache shared by every object of the
  // same instantiation.
  Info info;
  if (!info.Lookup(key)) return false;
  *value = info.entry().*field;
  return true;
}

template <typename Info, typename Key>
auto LookupEntry(const Key& key) -> decltype(Info().shared_entry()) {
  Info info;
  if (!info.Lookup(key)) return nullptr;
  return info.shared_entry();
}

}  // namespace

bool LookupNameByUID(uint32_t uid, std::string* name) {
  return LookupField<UserByUID>(uid, name, &passwd::pw_name);
}

bool LookupGroupNameByGID(uint32_t gid, std::string* name) {
  return LookupField<GroupByGID>(gid, name, &group::gr_name);
}

bool LookupUIDByName(const std::string& name, uint32_t* uid) {
  return LookupField<UserByName>(name, uid, &passwd::pw_uid);
}

bool LookupGIDByGroupName(const std::string& name, uint32_t* gid) {
  return LookupField<GroupByName>(name, gid, &group::gr_gid);
}

std::shared_ptr<const passwd> LookupUserByUID(uint32_t uid) {
  return LookupEntry<UserByUID>(uid);
}

std::shared_ptr<const passwd> LookupUserByName(const std::string& name) {
  return LookupEntry<UserByName>(name);
}

std::shared_ptr<const group> LookupGroupByGID(uint32_t gid) {
  return LookupEntry<GroupByGID>(gid);
}

std::shared_ptr<const group> LookupGroupByGroupName(const std::string& name) {
  return LookupEntry<GroupByName>(name);
}
