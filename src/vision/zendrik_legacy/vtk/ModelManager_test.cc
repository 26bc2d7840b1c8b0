// The model manager handle: its checks in order, models it creates, keys it
// returns, comparisons it answers without the manager, and the relator it
// passes on.
#include "vision/zendrik_legacy/vtk/ModelManager.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/vtk/ClusterTestObjects.h"
#include "vision/zendrik_legacy/vtk/ErrorTestUtil.h"
#include "vision/zendrik_legacy/vtk/Relator.h"

namespace vtk_model_manager_test {
namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Each test starts with a manager loaded from a text record that carries a relator. Templates made
// by word() live in templatesE for the whole test.
class ToolkitModelManagerTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { eau_init(); }
  void SetUp() override { load(managerE, true); }
  static void load(vtk_ModelManager& managerA, bool relatorA) {
    const std::string record = eau_managerRecord(esm_IO_ASCII, relatorA);
    managerA.read(record.data(), static_cast<unsigned int>(record.size()));
  }
  // The template of the value, kept alive by the fixture.
  const void* word(uint32 valueA) {
    templatesE.push_back(eai_template(8, valueA));
    // Moving the inner vectors when templatesE grows keeps their buffers, so pointers returned by
    // earlier word() calls stay valid.
    return templatesE.back().data();
  }
  vtk_Model modelOf(const std::vector<uint32>& valuesA) {
    vtk_Model model;
    // The keyless accept lets the manager pick each key. A null result here would mean the manager
    // refused the template.
    for (uint32 value : valuesA) EXPECT_NE(managerE.accept(word(value), model), nullptr);
    return model;
  }
  // A model handle holding a manager.
  static vtk_Model foreignModel() {
    const std::string record = eau_managerRecord(esm_IO_BINARY);
    // Reading a manager record into a model raises an error but leaves the object held. This gives
    // a handle holding a non-model, which drives the "invalid" paths.
    vtk_Model model;
    EXPECT_THAT(vtk_errorOf([&] { model.read(record.data(), static_cast<int>(record.size())); }),
                HasSubstr("Invalid object (vmm_WgtModelManager)"));
    return model;
  }

  vtk_ModelManager managerE;
  std::vector<std::vector<uint32>> templatesE;
};

TEST_F(ToolkitModelManagerTest, AnEmptyManagerSaysSoBeforeAnyOtherCheck) {
  const vtk_ModelManager empty;
  vtk_Model model;
  const vtk_Model foreign = foreignModel();
  vtk_Relator noRelator;
  vtk_ModelManager target;
  // Every call also carries an argument that would fail on its own (null template, foreign model,
  // empty relator, bad key). A "not loaded" answer therefore shows that the manager check comes
  // first.
  const std::function<void()> calls[] = {
      [&] { target.setRelator(noRelator); },    [&] { target.setMaxModelSize(3); },
      [&] { empty.getMaxModelSize(); },         [&] { empty.compare(nullptr, foreign); },
      [&] { empty.compare(foreign, foreign); }, [&] { empty.accept("a b", nullptr, model); },
      [&] { empty.accept(nullptr, model); },    [&] { empty.accept(foreign, model); },
      [&] { empty.reject(nullptr, model); },    [&] { empty.reject(foreign, model); },
      [&] { empty.shrink(1, model); },
  };
  for (const auto& call : calls) {
    EXPECT_THAT(vtk_errorOf(call), EndsWith(":\nmodel manager was not loaded\n"));
  }
  // The full text shows the layout: signature, colon, newline, message, newline.
  EXPECT_EQ(vtk_errorOf([&] { empty.getMaxModelSize(); }),
            "vtk_Error int vtk_ModelManager::getMaxModelSize() const:\nmodel manager was not "
            "loaded\n");
  // Nothing was created in the model.
  EXPECT_THAT(vtk_errorOf([&] { model.key(0); }), HasSubstr("model is empty"));
}

TEST_F(ToolkitModelManagerTest, AnotherObjectReadIsHeldButRefused) {
  const vtk_Model model = modelOf({50});
  unsigned char* bytes = nullptr;
  const int size = model.write(&bytes);
  vtk_ModelManager manager;
  // The model's bytes parse as an object, so the error names its class, and the object stays held.
  EXPECT_EQ(vtk_errorOf([&] { manager.read(bytes, static_cast<unsigned int>(size)); }),
            "vtk_Error void vtk_ModelManager::read( const void* bufferPtrA, unsigned int "
            "bufferSizeA ):\nInvalid object (vmm_WgtModel)\n");
  vtk_free(bytes);
  // With a held non-manager, later calls say "invalid model manager" rather than "not loaded".
  EXPECT_EQ(vtk_errorOf([&] { manager.getMaxModelSize(); }),
            "vtk_Error int vtk_ModelManager::getMaxModelSize() const:\ninvalid model manager "
            "(vmm_WgtModel)\n");

  char name[] = "/tmp/vtk_manager_XXXXXX";
  const int fd = mkstemp(name);
  ASSERT_GE(fd, 0);
  close(fd);
  // A null reference reads without error but is refused, and the held object is dropped, which the
  // next check shows.
  std::ofstream(name) << "ebs_ObjectRef to NULL\n";
  EXPECT_EQ(vtk_errorOf([&] { manager.read(name); }),
            std::string("vtk_Error void vtk_ModelManager::read( const char* fileA ):\nInvalid "
                        "object in file '") +
                name + "'\n");
  EXPECT_THAT(vtk_errorOf([&] { manager.getMaxModelSize(); }),
              HasSubstr("model manager was not loaded"));
  std::ofstream(name) << eau_managerRecord(esm_IO_ASCII);
  manager.read(name);
  remove(name);
  manager.setMaxModelSize(7);
  EXPECT_EQ(manager.getMaxModelSize(), 7);
  // Copies clone the manager with its settings.
  vtk_ModelManager copy(manager);
  manager.setMaxModelSize(3);
  EXPECT_EQ(copy.getMaxModelSize(), 7);
}

TEST_F(ToolkitModelManagerTest, AcceptFillsAnEmptyModelAndReturnsFreshKeys) {
  vtk_Model model;
  const char* first = managerE.accept(word(50), model);
  ASSERT_NE(first, nullptr);
  ASSERT_EQ(model.size(), 1);
  // The returned pointer is the model's own key text, not a copy.
  EXPECT_EQ(first, model.key(0));
  // The key is copied because the returned text stays valid only until the model changes, and the
  // next accept changes it.
  const std::string firstKey = first;
  const char* second = managerE.accept(word(52), model);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(firstKey, second);
  EXPECT_EQ(model.size(), 2);
  EXPECT_TRUE(managerE.accept("mine", word(54), model));
  EXPECT_TRUE(model.contains("mine"));
  // A null pointer-to-pointer asks only for the size: 8 words of 4 bytes give 32.
  EXPECT_EQ(model.getTemplate("mine", static_cast<unsigned int**>(nullptr)), 32);

  // A key the model refuses is the manager's internal error.
  EXPECT_THAT(vtk_errorOf([&] { managerE.accept("a b", word(1), model); }),
              StartsWith("vtk_Error bool vtk_ModelManager::accept( const char* keyA, const void* "
                         "templatePtrA, vtk_Model& modelA ) const:\nert_Error"));
  EXPECT_THAT(vtk_errorOf([&] { managerE.accept(nullptr, model); }),
              EndsWith("const:\ntemplatePtrA is NULL\n"));
  // Neither failing call added a template: the model still has the 3 taken before.
  EXPECT_EQ(model.size(), 3);

  // A manager without relator creates the model and then fails.
  vtk_ModelManager withoutRelator;
  load(withoutRelator, false);
  vtk_Model created;
  EXPECT_THAT(vtk_errorOf([&] { withoutRelator.accept(word(50), created); }), EndsWith("\n"));
  // Size 0 together with an out-of-range error, rather than "model is empty", shows that the
  // handle now holds a created model.
  EXPECT_EQ(created.size(), 0);
  EXPECT_THAT(vtk_errorOf([&] { created.key(0); }), HasSubstr("indexA (0) is out of range"));
}

TEST_F(ToolkitModelManagerTest, ComparisonsOfTemplatesAndModels) {
  const vtk_Model one = modelOf({50});
  const vtk_Model two = modelOf({50, 52});
  const vtk_Model empty;
  // Similarities 1 / (1 + |a - b|), pooled by the power mean of exponent 32.
  EXPECT_FLOAT_EQ(managerE.compare(word(50), one), 1.0f);
  // Trace: |51 - 50| = 1 gives 1 / (1 + 1) = 0.5.
  EXPECT_NEAR(managerE.compare(word(51), one), 0.5, 1e-6);
  // The template 50 meets 50 (similarity 1) and 52 (1 / (1 + 2) = 1/3), and the power mean pools
  // these two values.
  EXPECT_NEAR(managerE.compare(one, two), std::pow((1.0 + std::pow(1.0 / 3.0, 32)) / 2.0, 1.0 / 32),
              1e-6);
  // The 0 comes from the handle for an empty model on either side, without asking the manager.
  EXPECT_EQ(managerE.compare(empty, two), 0.0f);
  EXPECT_EQ(managerE.compare(two, empty), 0.0f);

  // An empty model is not shown to the manager, which here could not
  // compare anything.
  vtk_ModelManager withoutRelator;
  load(withoutRelator, false);
  // Without a relator the manager cannot compare, yet empty models still give 0 because the
  // manager is never asked.
  EXPECT_EQ(withoutRelator.compare(word(50), empty), 0.0f);
  EXPECT_EQ(withoutRelator.compare(empty, one), 0.0f);
  EXPECT_THAT(vtk_errorOf([&] { withoutRelator.compare(word(50), one); }),
              StartsWith("vtk_Error float vtk_ModelManager::compare( const void* templatePtrA, "
                         "const vtk_Model& modelA ) const:\nert_Error"));

  const vtk_Model foreign = foreignModel();
  // Each message names the parameter that held the non-model: "model", "model 1" or "model 2".
  EXPECT_EQ(vtk_errorOf([&] { managerE.compare(word(1), foreign); }),
            "vtk_Error float vtk_ModelManager::compare( const void* templatePtrA, const "
            "vtk_Model& modelA ) const:\ninvalid model (vmm_WgtModelManager)\n");
  EXPECT_THAT(vtk_errorOf([&] { managerE.compare(foreign, one); }),
              EndsWith(":\ninvalid model 1 (vmm_WgtModelManager)\n"));
  EXPECT_THAT(vtk_errorOf([&] { managerE.compare(one, foreign); }),
              EndsWith(":\ninvalid model 2 (vmm_WgtModelManager)\n"));
}

TEST_F(ToolkitModelManagerTest, ModelsGivenToModels) {
  vtk_Model empty;
  vtk_Model target;
  EXPECT_FALSE(managerE.accept(empty, target));
  EXPECT_FALSE(managerE.reject(empty, target));
  EXPECT_FALSE(managerE.shrink(1, empty));
  // An empty inModelA returns before outModelA is prepared, so target stays an empty handle.
  EXPECT_EQ(target.size(), 0);
  EXPECT_THAT(vtk_errorOf([&] { target.key(0); }), HasSubstr("model is empty"));

  vtk_Model three = modelOf({10, 20, 30});
  EXPECT_TRUE(managerE.accept(three, target));
  EXPECT_EQ(target.size(), 3);
  // A model offered to itself stays whole.
  EXPECT_TRUE(managerE.accept(three, three));
  EXPECT_EQ(three.size(), 3);
  EXPECT_TRUE(managerE.shrink(1, three));
  EXPECT_EQ(three.size(), 1);

  vtk_Model foreign = foreignModel();
  // The checks name the offending parameter, inModelA or outModelA, and single-model calls say
  // "model".
  EXPECT_THAT(vtk_errorOf([&] { managerE.accept(foreign, target); }),
              EndsWith(":\ninvalid inModelA (vmm_WgtModelManager)\n"));
  EXPECT_THAT(vtk_errorOf([&] { managerE.reject(three, foreign); }),
              EndsWith(":\ninvalid outModelA (vmm_WgtModelManager)\n"));
  EXPECT_THAT(vtk_errorOf([&] { managerE.accept(word(5), foreign); }),
              EndsWith(":\ninvalid model (vmm_WgtModelManager)\n"));
  EXPECT_THAT(vtk_errorOf([&] { managerE.shrink(1, foreign); }),
              EndsWith(":\ninvalid model (vmm_WgtModelManager)\n"));
}

TEST_F(ToolkitModelManagerTest, TheRelatorInForceReachesTheManager) {
  vtk_ModelManager manager;
  load(manager, false);
  vtk_Relator relator;
  // A relator handle that never read anything is refused before the manager sees it.
  EXPECT_EQ(vtk_errorOf([&] { manager.setRelator(relator); }),
            "vtk_Error void vtk_ModelManager::setRelator( const vtk_Relator& relatorA ):\nrelator "
            "was not loaded\n");
  const eai_WordRelator word;
  const std::string module = eai_moduleRecord(&word, esm_IO_ASCII);
  // The relator now holds an eai_WordRelator read from its text record.
  relator.read(module.data(), static_cast<uint32>(module.size()));
  manager.setRelator(relator);
  vtk_Model model;
  // this-> is needed because the local relator named word hides the fixture's word().
  ASSERT_NE(manager.accept(this->word(50), model), nullptr);
  // With the new relator, |53 - 50| = 3 gives 1 / (1 + 3) = 0.25.
  EXPECT_NEAR(manager.compare(this->word(53), model), 0.25, 1e-6);
}

}  // namespace
}  // namespace vtk_model_manager_test
