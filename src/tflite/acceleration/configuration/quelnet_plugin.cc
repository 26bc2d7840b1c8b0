// The plugin of the Quelnet accelerator. Its delegate looks for a Quelnet
// device and claims the nodes it can run there; this platform has none, so
// the delegate claims no node and the whole graph runs on the CPU kernels.
// It never fails, so its error number is always 0.

#include <memory>

#include "tflite/acceleration/configuration/delegate_registry.h"

namespace tflite {
namespace delegates {
namespace {

TfLiteStatus PrepareWithoutDevice(TfLiteContext*, TfLiteDelegate*) {
  return kTfLiteOk;
}

void DeleteDelegate(TfLiteDelegate* delegate) { delete delegate; }

class QuelnetPlugin : public DelegatePluginInterface {
 public:
  TfLiteDelegatePtr Create() override {
    auto* delegate = new TfLiteDelegate(TfLiteDelegateCreate());
    delegate->Prepare = PrepareWithoutDevice;
    return TfLiteDelegatePtr(delegate, DeleteDelegate);
  }

  int GetDelegateErrno(TfLiteDelegate*) override { return 0; }

  static std::unique_ptr<DelegatePluginInterface> New(const TFLiteSettings&) {
    return std::make_unique<QuelnetPlugin>();
  }
};

}  // namespace

TFLITE_REGISTER_DELEGATE_FACTORY_FUNCTION(QuelnetPlugin, QuelnetPlugin::New);

}  // namespace delegates
}  // namespace tflite
