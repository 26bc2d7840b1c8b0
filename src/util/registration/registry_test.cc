/*
 * Tests the name registry. Each factory type gets its own Registry singleton, which holds objects
 * by name together with the file that registered them. ClassRegisterer builds and creates concrete
 * classes through that registry, and alias registries map alias names to object names. Registering
 * one name twice from one file keeps the first entry, while a different file or a different target
 * name ends the process with the messages checked in the death tests. Filenames are compared after
 * canonicalization, so a leading "./" does not make two files differ. StaticMap gives a per-tag
 * singleton map with an optional default value.
 */
#include "util/registration/registry.h"

#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace util_registration {
namespace {

using internal::GetAliasRegistry;
using internal::GetRegistry;
using internal::Registry;
using internal::RegisterStatically;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// kFile and kSameFile differ only in the leading "./", and the tests rely on the registry treating
// them as one file.
constexpr char kFile[] = "./ombrel/vision/human_sensing/tsn/fssd_detector.h";
constexpr char kSameFile[] = "ombrel/vision/human_sensing/tsn/fssd_detector.h";

// Abstract base whose factories the tests register; Describe exposes what the constructor
// received, so the factory that ran can be told apart.
struct Detector {
  virtual ~Detector() = default;
  virtual std::string Describe() const = 0;
};
struct FssdDetector : Detector {
  // Joins the two arguments with "/", so ("c", "n") describes itself as "c/n".
  FssdDetector(const std::string& config, absl::string_view name)
      : text(config + "/" + std::string(name)) {}
  std::string Describe() const override { return text; }
  std::string text;
};
using DetectorRegisterer =
    ClassRegisterer<Detector, const std::string&, absl::string_view>;

TEST(RegistryTest, SameNameFromTheSameFileKeepsTheFirst) {
  auto first = std::make_shared<int>(1);
  auto second = std::make_shared<int>(2);
  // Each factory lambda captures its shared_ptr by value, so use_count shows whether the registry
  // still holds that lambda.
  RegisterStatically<DetectorRegisterer>(
      "FssdDetector", kFile,
      [first](const std::string& c, absl::string_view n) -> Detector* {
        return new FssdDetector(c + std::to_string(*first), n);
      });
  // Same name from the same canonical file is accepted without dying, but the first factory stays
  // registered.
  RegisterStatically<DetectorRegisterer>(
      "FssdDetector", kSameFile,
      [second](const std::string& c, absl::string_view n) -> Detector* {
        return new FssdDetector(c + std::to_string(*second), n);
      });
  // The second function was destroyed again; the first is kept.
  EXPECT_EQ(second.use_count(), 1);
  EXPECT_EQ(first.use_count(), 2);
  auto& registry = GetRegistry<DetectorRegisterer::FactoryType>();
  // The stored filename is the canonical form, without the leading "./", even though the kept
  // entry was registered with kFile.
  EXPECT_EQ(registry.Lookup("FssdDetector").filename, kSameFile);
  // used stays false until the entry is created through the registerer.
  EXPECT_FALSE(registry.Lookup("FssdDetector").used.load());

  std::unique_ptr<Detector> d(
      DetectorRegisterer::CreateByNameOrDie("FssdDetector", "config", "model"));
  // The first factory ran: "config" plus *first gives "config1", then "/model" is appended.
  EXPECT_EQ(d->Describe(), "config1/model");
  EXPECT_TRUE(registry.Lookup("FssdDetector").used.load());
  // GetByNameOrDie hands back the stored factory object itself.
  EXPECT_EQ(DetectorRegisterer::GetByNameOrDie("FssdDetector"),
            registry.Lookup("FssdDetector").object);
}

TEST(RegistryTest, ClassRegistererCreatesTheConcreteClass) {
  using R = ClassRegisterer<Detector, const std::string&, absl::string_view>;
  // Create<T> constructs T directly from the arguments, with no registry lookup.
  std::unique_ptr<Detector> d(R::Create<FssdDetector>("c", "n"));
  EXPECT_EQ(d->Describe(), "c/n");
}

TEST(RegistryTest, InsertLookupEraseAndNames) {
  struct Tag {};
  // A local tag type gives a fresh, empty registry that no other test shares.
  Registry& registry = GetRegistry<Tag>();
  EXPECT_THAT(registry.GetNames(), IsEmpty());
  int a = 1, b = 2;
  EXPECT_TRUE(registry.Insert("a", &a, "x.cc"));
  EXPECT_TRUE(registry.Insert("B", &b, "./x.cc"));
  // A duplicate name is refused and the original object kept, as the next check shows.
  EXPECT_FALSE(registry.Insert("a", &b, "x.cc"));
  EXPECT_EQ(registry.Lookup("a").object, &a);
  // Names come back in byte order, so uppercase "B" precedes "a".
  EXPECT_THAT(registry.GetNames(), ElementsAre("B", "a"));
  // Registries are per factory type.
  EXPECT_FALSE(GetRegistry<int>().Contains("a"));

  // Erase returns the removed object, or null for an absent name, leaving the other entries
  // untouched.
  EXPECT_EQ(registry.Erase("absent"), nullptr);
  EXPECT_THAT(registry.GetNames(), ElementsAre("B", "a"));
  EXPECT_EQ(registry.Erase("a"), &a);
  EXPECT_FALSE(registry.Contains("a"));
  EXPECT_TRUE(registry.Contains("B"));
  // Erasing the same name again finds nothing.
  EXPECT_EQ(registry.Erase("a"), nullptr);
}

TEST(RegistryTest, AllRegistriesNewestFirst) {
  struct Earlier {};
  struct Later {};
  const Registry* earlier = &GetRegistry<Earlier>();
  const Registry* later = &GetRegistry<Later>();
  const std::vector<const Registry*> all = Registry::GetAllRegistries();
  const auto pos_earlier = std::find(all.begin(), all.end(), earlier);
  const auto pos_later = std::find(all.begin(), all.end(), later);
  ASSERT_NE(pos_earlier, all.end());
  ASSERT_NE(pos_later, all.end());
  // The registry created later is listed before the earlier one.
  EXPECT_LT(pos_later, pos_earlier);
}

TEST(RegistryTest, CreatedOnceWhenFirstCalledFromManyThreads) {
  struct Racing {};
  std::vector<const Registry*> seen(8);
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    // Each of eight threads makes the first call for one new tag type, and all must receive the
    // same instance.
    threads.emplace_back([&seen, i] { seen[i] = &GetRegistry<Racing>(); });
  }
  for (auto& t : threads) t.join();
  for (const Registry* r : seen) EXPECT_EQ(r, seen[0]);
}

TEST(AliasRegistryTest, DefineLookupAndList) {
  struct Model {};
  auto& aliases = GetAliasRegistry<Model>();
  std::vector<std::string> all = {"stale"};
  // GetAliases replaces the vector's contents, so "stale" disappears even though no alias exists
  // yet.
  aliases.GetAliases(&all);
  EXPECT_THAT(all, IsEmpty());
  aliases.Insert("face_short", "ShortRangeConfig", "./models.cc");
  // Same alias, same target and same canonical file: accepted without effect.
  aliases.Insert("face_short", "ShortRangeConfig", "models.cc");  // silent
  aliases.Insert("Face_long", "LongRangeConfig", "models.cc");
  EXPECT_TRUE(aliases.Contains("face_short"));
  EXPECT_FALSE(aliases.Contains("face"));
  EXPECT_EQ(aliases.Lookup("face_short"), "ShortRangeConfig");
  aliases.GetAliases(&all);
  // Aliases are listed in byte order, uppercase first.
  EXPECT_THAT(all, ElementsAre("Face_long", "face_short"));
}

TEST(StaticMapTest, EmptyMapAnswersNull) {
  struct Tag;
  auto& map = StaticMap<Tag, int, std::string>::GetSingleton();
  EXPECT_EQ(&map, &(StaticMap<Tag, int, std::string>::GetSingleton()));
  // Without a default, a missing key yields null.
  EXPECT_EQ(map.GetValue(3), nullptr);
  EXPECT_TRUE(map.Insert(3, "three"));
  // A second insert under an existing key fails, and the first value stays.
  EXPECT_FALSE(map.Insert(3, "again"));
  EXPECT_EQ(*map.GetValue(3), "three");
  // Static, so the address given to SetDefaultValue stays valid for as long as the singleton can
  // return it.
  static const std::string fallback = "fallback";
  map.SetDefaultValue(&fallback);
  // Once a default is set, a missing key returns its address.
  EXPECT_EQ(map.GetValue(4), &fallback);
}

TEST(RegistryDeathTest, Conflicts) {
  struct Tag {};
  // A second registration of the same name from another file is fatal.
  EXPECT_DEATH(
      {
        RegisterStatically<DetectorRegisterer>(
            "FssdDetector", kFile, &DetectorRegisterer::Create<FssdDetector>);
        RegisterStatically<DetectorRegisterer>(
            "FssdDetector", "ombrel/vision/human_sensing/tsn/other.h",
            &DetectorRegisterer::Create<FssdDetector>);
      },
      "iter->second.filename == canonical_filename.*: Object FssdDetector is "
      "defined in different files. Please fix the name conflict.");
  // Looking up an absent name is fatal, and the message points at libraries that were not linked.
  EXPECT_DEATH(GetRegistry<Tag>().Lookup("Missing"),
               "item != objects_.end\\(\\) : Object \"Missing\" hasn't been "
               "defined; maybe you forgot to link the library containing this "
               "class");
  EXPECT_DEATH(DetectorRegisterer::CreateByNameOrDie("NoSuchDetector", "", ""),
               "Object \"NoSuchDetector\" hasn't been defined");
}

TEST(AliasRegistryDeathTest, Conflicts) {
  struct Tag {};
  auto& aliases = GetAliasRegistry<Tag>();
  aliases.Insert("alias", "Name", "a.cc");
  // Same alias and same file, but a different target name.
  EXPECT_DEATH(aliases.Insert("alias", "Other", "a.cc"),
               "iter->second.first == name.*: Alias alias was defined for two "
               "different names. Please fix the alias conflict.");
  // With both the file and the name different, the file is reported.
  EXPECT_DEATH(aliases.Insert("alias", "Other", "b.cc"),
               "iter->second.second == canonical_filename.*: Alias alias is "
               "defined in two different files. Please fix the alias "
               "conflict.");
  EXPECT_DEATH(aliases.Lookup("missing"),
               "item != aliases_.end\\(\\) : Alias missing hasn't been "
               "defined;");
  // A null output vector fails a check.
  EXPECT_DEATH(aliases.GetAliases(nullptr), "Check failed: aliases");
}

}  // namespace
}  // namespace util_registration
