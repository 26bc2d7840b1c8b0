#ifndef TFLITE_ACCELERATION_CONFIGURATION_DELEGATE_REGISTRY_H_
#define TFLITE_ACCELERATION_CONFIGURATION_DELEGATE_REGISTRY_H_

// Delegate plugins: a plugin makes delegates of one kind from acceleration
// settings (configuration.fbs), and the registry finds plugins by name, so
// that a caller can choose a delegate from settings without linking against
// it. A plugin is registered under its name by a static registration in the
// library that provides it; a program gets the plugins of the libraries it
// links.
//
//   TFLITE_REGISTER_DELEGATE_FACTORY_FUNCTION(MyPlugin, MyPlugin::New);
//   auto plugin = DelegatePluginRegistry::CreateByName("MyPlugin", settings);
//   if (plugin != nullptr) { TfLiteDelegatePtr delegate = plugin->Create(); }
//
// The runtime registers "XNNPackPlugin" (tflite/delegates/xnnpack) and
// "QuelnetPlugin" (here). There is no GPU here: nothing registers
// "GpuPlugin", so asking for it finds nothing.

#include <functional>
#include <memory>
#include <string>

#include "tflite/acceleration/configuration/configuration_generated.h"
#include "tflite/c/common.h"

namespace tflite {
namespace delegates {

// A delegate with the function that releases it.
using TfLiteDelegatePtr =
    std::unique_ptr<TfLiteDelegate, void (*)(TfLiteDelegate*)>;

class DelegatePluginInterface {
 public:
  virtual ~DelegatePluginInterface() = default;
  // A new delegate made from the plugin's settings; null when none can be
  // made. The delegate may outlive the plugin.
  virtual TfLiteDelegatePtr Create() = 0;
  // The delegate's own error number for its last failure, 0 when it has
  // none; `from_delegate` is one this plugin created.
  virtual int GetDelegateErrno(TfLiteDelegate* from_delegate) = 0;
};

class DelegatePluginRegistry {
 public:
  // Makes a plugin from settings; null when it cannot.
  using CreatorFunction = std::function<std::unique_ptr<DelegatePluginInterface>(
      const TFLiteSettings& settings)>;

  // The plugin that the creator registered under `name` makes from
  // `settings`; null when no plugin has that name or its creator made none.
  // Safe to call from any thread.
  static std::unique_ptr<DelegatePluginInterface> CreateByName(
      const std::string& name, const TFLiteSettings& settings);

  // Registers `creator` under `name`. False, and nothing changes, for an
  // empty name or creator and for a name already registered.
  static bool Register(const std::string& name, CreatorFunction creator);

  // Registers from a static initialiser; a refused registration (a name
  // taken twice) is a packaging error that stops the process.
  class Registerer {
   public:
    Registerer(const std::string& name, CreatorFunction creator);
  };
};

}  // namespace delegates
}  // namespace tflite

// Registers `creator` under the plugin name `name` (an identifier).
#define TFLITE_REGISTER_DELEGATE_FACTORY_FUNCTION(name, creator)          \
  static const ::tflite::delegates::DelegatePluginRegistry::Registerer    \
      tflite_delegate_plugin_registerer_##name(#name, creator)

#endif  // TFLITE_ACCELERATION_CONFIGURATION_DELEGATE_REGISTRY_H_
