#include "base/user_lookup.h"

#include <unistd.h>

#include <atomic>

#include "absl/flags/flag.h"

ABSL_FLAG(int32_t, nsscache_timeout, 2,
          "Seconds for which a user or group database answer is reused.");

namespace base {
namespace nss_internal {
namespace {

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
  if (uid == geteuid()) return CachedUserName(uid);
  std::string name;
  if (!LookupNameByUID(uid, &name)) return std::string();
  return name;
}

std::string MyUserName() { return CachedUserName(geteuid()); }

bool LookupNameByUID(uint32_t uid, std::string* name) {
  UserByUID info;
  if (!info.Lookup(uid)) return false;
  *name = info.entry().pw_name;
  return true;
}

bool LookupGroupNameByGID(uint32_t gid, std::string* name) {
  GroupByGID info;
  if (!info.Lookup(gid)) return false;
  *name = info.entry().gr_name;
  return true;
}

bool LookupUIDByName(const std::string& name, uint32_t* uid) {
  UserByName info;
  if (!info.Lookup(name)) return false;
  *uid = info.entry().pw_uid;
  return true;
}

bool LookupGIDByGroupName(const std::string& name, uint32_t* gid) {
  GroupByName info;
  if (!info.Lookup(name)) return false;
  *gid = info.entry().gr_gid;
  return true;
}

std::shared_ptr<const passwd> LookupUserByUID(uint32_t uid) {
  UserByUID info;
  return info.Lookup(uid) ? info.shared_entry() : nullptr;
}

std::shared_ptr<const passwd> LookupUserByName(const std::string& name) {
  UserByName info;
  return info.Lookup(name) ? info.shared_entry() : nullptr;
}

std::shared_ptr<const group> LookupGroupByGID(uint32_t gid) {
  GroupByGID info;
  return info.Lookup(gid) ? info.shared_entry() : nullptr;
}

std::shared_ptr<const group> LookupGroupByGroupName(const std::string& name) {
  GroupByName info;
  return info.Lookup(name) ? info.shared_entry() : nullptr;
}
