// The settings flatbuffer's defaults and numbering, and delegate plugins
// found by name.

#include "tflite/acceleration/configuration/delegate_registry.h"

#include <memory>
#include <string>
#include <vector>

#include "flatbuffers/flatbuffers.h"
#include "gtest/gtest.h"
#include "tflite/acceleration/configuration/configuration_generated.h"
#include "tflite/interpreter.h"
#include "tflite/kernels/register.h"
#include "tflite/testing/loaded_model.h"
#include "tflite/testing/model_builder.h"

namespace tflite {
namespace delegates {
namespace {

// Settings with every per-delegate table present and empty, as a caller
// that writes only what differs from the defaults would.
std::string EmptyComputeSettings() {
  // Every sub-table is built with no fields, so readers see the schema defaults. Each must be
  // finished before TFLiteSettingsBuilder starts, because a flatbuffer builder cannot build two
  // tables at once.
  flatbuffers::FlatBufferBuilder fbb;
  const auto quelnet = CreateQuelnetSettings(fbb);
  const auto gpu = CreateGPUSettings(fbb);
  const auto xnnpack = CreateXNNPackSettings(fbb);
  const auto coreml = CreateCoreMLSettings(fbb);
  const auto cpu = CreateCPUSettings(fbb);
  const auto velkor = CreateVelkorSettings(fbb);
  const auto tamrel = CreateTamrelSettings(fbb);
  const auto quorvane = CreateQuorvaneVelkorSettings(fbb);
  TFLiteSettingsBuilder settings(fbb);
  settings.add_quelnet_settings(quelnet);
  settings.add_gpu_settings(gpu);
  settings.add_xnnpack_settings(xnnpack);
  settings.add_coreml_settings(coreml);
  settings.add_cpu_settings(cpu);
  settings.add_velkor_settings(velkor);
  settings.add_tamrel_settings(tamrel);
  settings.add_quorvane_velkor_settings(quorvane);
  const auto tflite_settings = settings.Finish();
  // The ComputeSettings root wraps the TFLiteSettings table, with ExecutionPreference::ANY.
  fbb.Finish(CreateComputeSettings(fbb, ExecutionPreference::ANY,
                                   tflite_settings));
  // Copies the bytes out, because the buffer belongs to `fbb` and goes away when it does.
  return std::string(reinterpret_cast<const char*>(fbb.GetBufferPointer()),
                     fbb.GetSize());
}

TEST(ConfigurationTest, DefaultsAndDelegateNumbering) {
  const std::string bytes = EmptyComputeSettings();
  // The verifier checks every offset against `bytes.size()` before any accessor follows one.
  flatbuffers::Verifier verifier(reinterpret_cast<const uint8_t*>(bytes.data()),
                                 bytes.size());
  ASSERT_TRUE(VerifyComputeSettingsBuffer(verifier));
  const TFLiteSettings* settings =
      GetComputeSettings(bytes.data())->tflite_settings();
  ASSERT_NE(settings, nullptr);
  // These pin the defaults readers get from empty tables, for example -1 CPU threads against 0
  // XNNPack threads.
  EXPECT_EQ(settings->delegate(), Delegate::NONE);
  EXPECT_EQ(settings->max_delegated_partitions(), 0);
  EXPECT_EQ(settings->cpu_settings()->num_threads(), -1);
  EXPECT_EQ(settings->xnnpack_settings()->num_threads(), 0);
  EXPECT_EQ(settings->xnnpack_settings()->flags(),
            XNNPackFlags::TFLITE_XNNPACK_DELEGATE_NO_FLAGS);
  EXPECT_TRUE(settings->gpu_settings()->enable_quantized_inference());
  EXPECT_EQ(settings->coreml_settings()->min_nodes_per_partition(), 2);
  EXPECT_EQ(settings->velkor_settings()->inference_priority(), -1);
  EXPECT_EQ(settings->tamrel_settings()->performance(),
            TamrelSettings_::Performance::UNDEFINED);
  EXPECT_EQ(settings->quorvane_velkor_settings()->log_verbosity(), -1);
  EXPECT_TRUE(settings->quorvane_velkor_settings()
                  ->delegate_should_manage_cache_for_inputs());
  EXPECT_TRUE(settings->quorvane_velkor_settings()
                  ->delegate_should_manage_cache_for_outputs());
  // Tables never added read as null, unlike the empty ones that were added.
  EXPECT_EQ(settings->hexagon_settings(), nullptr);
  EXPECT_EQ(settings->armnn_settings(), nullptr);

  // The numbering that converted settings rely on.
  EXPECT_EQ(static_cast<int>(Delegate::QUELNET), 1);
  EXPECT_EQ(static_cast<int>(Delegate::GPU), 2);
  EXPECT_EQ(static_cast<int>(Delegate::HEXAGON), 3);
  EXPECT_EQ(static_cast<int>(Delegate::XNNPACK), 4);
  EXPECT_EQ(static_cast<int>(Delegate::VELKOR), 5);
  EXPECT_EQ(static_cast<int>(Delegate::VELKOR_TAMREL), 6);
  EXPECT_EQ(static_cast<int>(Delegate::CORE_ML), 7);
  EXPECT_EQ(static_cast<int>(Delegate::MTK_NEURON), 9);

  // Truncated settings are refused before anything reads them.
  for (size_t size : {size_t{0}, size_t{7}, bytes.size() / 2}) {
    flatbuffers::Verifier truncated(
        reinterpret_cast<const uint8_t*>(bytes.data()), size);
    EXPECT_FALSE(VerifyComputeSettingsBuffer(truncated)) << size;
  }
}

// ---- Plugins ----

void DeleteFakeDelegate(TfLiteDelegate* delegate) { delete delegate; }

// Keeps what it saw of the settings in the delegate's data.
class FakeGpuPlugin : public DelegatePluginInterface {
 public:
  // When the settings have no GPU table, the flag is false.
  explicit FakeGpuPlugin(const TFLiteSettings& settings)
      : precision_loss_allowed_(settings.gpu_settings() != nullptr &&
                                settings.gpu_settings()
                                    ->is_precision_loss_allowed()) {}

  TfLiteDelegatePtr Create() override {
    auto* delegate = new TfLiteDelegate(TfLiteDelegateCreate());
    // The delegate points into this plugin, so reading `data_` needs the plugin still alive.
    delegate->data_ = &precision_loss_allowed_;
    return TfLiteDelegatePtr(delegate, DeleteFakeDelegate);
  }
  // A fixed value, so the test can tell that the call reached this plugin.
  int GetDelegateErrno(TfLiteDelegate*) override { return 17; }

  static std::unique_ptr<DelegatePluginInterface> New(
      const TFLiteSettings& settings) {
    return std::make_unique<FakeGpuPlugin>(settings);
  }

 private:
  bool precision_loss_allowed_;
};

// Builds into the caller's builder and returns a pointer into its buffer. The pointer is usable
// only while `fbb` lives and is not reused. Max delegated partitions is 0.
const TFLiteSettings* GpuSettings(flatbuffers::FlatBufferBuilder* fbb) {
  const auto gpu = CreateGPUSettings(*fbb, /*is_precision_loss_allowed=*/true);
  fbb->Finish(CreateTFLiteSettings(*fbb, Delegate::GPU, 0, gpu));
  return flatbuffers::GetRoot<TFLiteSettings>(fbb->GetBufferPointer());
}

TEST(DelegatePluginRegistryTest, FakeGpuPluginIsCreatedByNameOnceRegistered) {
  flatbuffers::FlatBufferBuilder fbb;
  const TFLiteSettings& settings = *GpuSettings(&fbb);
  // The runtime itself has no GPU plugin.
  EXPECT_EQ(DelegatePluginRegistry::CreateByName("GpuPlugin", settings),
            nullptr);
  // Registrations last for the whole process, so this name stays taken for the later tests.
  ASSERT_TRUE(DelegatePluginRegistry::Register("GpuPlugin", FakeGpuPlugin::New));
  EXPECT_FALSE(
      DelegatePluginRegistry::Register("GpuPlugin", FakeGpuPlugin::New));
  EXPECT_FALSE(DelegatePluginRegistry::Register("", FakeGpuPlugin::New));
  // Neither refused registration leaves an entry, so "NoCreator" is not found below.
  EXPECT_FALSE(DelegatePluginRegistry::Register("NoCreator", nullptr));

  std::unique_ptr<DelegatePluginInterface> plugin =
      DelegatePluginRegistry::CreateByName("GpuPlugin", settings);
  ASSERT_NE(plugin, nullptr);
  TfLiteDelegatePtr delegate = plugin->Create();
  ASSERT_NE(delegate, nullptr);
  // True because GpuSettings set is_precision_loss_allowed.
  EXPECT_TRUE(*static_cast<bool*>(delegate->data_));
  EXPECT_EQ(plugin->GetDelegateErrno(delegate.get()), 17);

  // Lookup is by exact name: a prefix or a different case finds nothing.
  for (const char* unknown : {"Gpu", "gpuplugin", "NoCreator", ""}) {
    EXPECT_EQ(DelegatePluginRegistry::CreateByName(unknown, settings), nullptr)
        << unknown;
  }
}

// A creator that always makes no plugin.
std::unique_ptr<DelegatePluginInterface> NoPlugin(const TFLiteSettings&) {
  return nullptr;
}
// Runs as a static initialiser, before any test starts.
TFLITE_REGISTER_DELEGATE_FACTORY_FUNCTION(StaticallyRegistered, NoPlugin);

TEST(DelegatePluginRegistryTest, StaticRegistrationAndCreatorWithoutPlugin) {
  flatbuffers::FlatBufferBuilder fbb;
  const TFLiteSettings& settings = *GpuSettings(&fbb);
  // The name is taken by the static registration; its creator makes none.
  EXPECT_FALSE(
      DelegatePluginRegistry::Register("StaticallyRegistered", NoPlugin));
  // To the caller, a creator that makes no plugin looks the same as an unknown name.
  EXPECT_EQ(DelegatePluginRegistry::CreateByName("StaticallyRegistered",
                                                 settings),
            nullptr);
}

TEST(DelegatePluginRegistryTest, QuelnetDelegateClaimsNothingHere) {
  flatbuffers::FlatBufferBuilder fbb;
  // Settings holding only the delegate kind, with no Quelnet table.
  fbb.Finish(CreateTFLiteSettings(fbb, Delegate::QUELNET));
  const auto* settings =
      flatbuffers::GetRoot<TFLiteSettings>(fbb.GetBufferPointer());
  auto plugin = DelegatePluginRegistry::CreateByName("QuelnetPlugin", *settings);
  ASSERT_NE(plugin, nullptr);
  TfLiteDelegatePtr delegate = plugin->Create();
  ASSERT_NE(delegate, nullptr);
  EXPECT_EQ(plugin->GetDelegateErrno(delegate.get()), 0);

  // A one-node graph, y = x + 1, for the delegate to be offered.
  testing::ModelBuilder b;
  const int x = b.AddTensor(TensorType::FLOAT32, {2}, "x");
  const int one = b.AddConstTensor(TensorType::FLOAT32, {1},
                                   std::vector<float>{1});
  const int y = b.AddTensor(TensorType::FLOAT32, {2}, "y");
  b.AddOperator(b.AddOperatorCode(BuiltinOperator::ADD), {x, one}, {y});
  b.SetInputs({x});
  b.SetOutputs({y});
  const ops::builtin::BuiltinOpResolver resolver;
  testing::LoadedModel model(b.Build(), resolver);
  Interpreter* interpreter = model.interpreter();
  ASSERT_NE(interpreter, nullptr);
  // Succeeds even though the delegate's Prepare claims no node.
  ASSERT_EQ(interpreter->ModifyGraphWithDelegate(delegate.get()), kTfLiteOk);
  // Node 0 is still in the plan and no delegate owns it, so the ADD runs on the CPU kernel.
  EXPECT_EQ(interpreter->execution_plan(), std::vector<int>{0});
  EXPECT_EQ(interpreter->node_and_registration(0)->first.delegate, nullptr);
}

}  // namespace
}  // namespace delegates
}  // namespace tflite
