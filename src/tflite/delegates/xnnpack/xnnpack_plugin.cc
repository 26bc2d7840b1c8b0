// The "XNNPackPlugin": XNNPACK delegates made from acceleration settings.
// The thread count comes from the XNNPACK settings, else from the CPU
// settings, else one thread.

#include <memory>

#include "tflite/acceleration/configuration/delegate_registry.h"
#include "tflite/delegates/xnnpack/xnnpack_delegate.h"

namespace tflite {
namespace delegates {
namespace {

class XNNPackPlugin : public DelegatePluginInterface {
 public:
  explicit XNNPackPlugin(const TFLiteSettings& settings)
      : options_(TfLiteXNNPackDelegateOptionsDefault()) {
    const XNNPackSettings* xnnpack = settings.xnnpack_settings();
    const CPUSettings* cpu = settings.cpu_settings();
    if (xnnpack != nullptr && xnnpack->num_threads() > 0) {
      options_.num_threads = xnnpack->num_threads();
    } else if (cpu != nullptr && cpu->num_threads() > 0) {
      options_.num_threads = cpu->num_threads();
    }
    if (xnnpack != nullptr) {
      options_.flags = static_cast<uint32_t>(xnnpack->flags());
    }
  }

  TfLiteDelegatePtr Create() override {
    return TfLiteDelegatePtr(TfLiteXNNPackDelegateCreate(&options_),
                             TfLiteXNNPackDelegateDelete);
  }

  int GetDelegateErrno(TfLiteDelegate*) override { return 0; }

  static std::unique_ptr<DelegatePluginInterface> New(
      const TFLiteSettings& settings) {
    return std::make_unique<XNNPackPlugin>(settings);
  }

 private:
  TfLiteXNNPackDelegateOptions options_;
};

}  // namespace

TFLITE_REGISTER_DELEGATE_FACTORY_FUNCTION(XNNPackPlugin, XNNPackPlugin::New);

}  // namespace delegates
}  // namespace tflite
