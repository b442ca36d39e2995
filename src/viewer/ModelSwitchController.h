// The model-scene toggles of the viewer: turning a toggle on loads the scene named like the
// toggle's object on top of the loaded scenes and unloads the model scene this component loaded
// before (also while that one is still queued). Main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/core/Ref.h"
#include "platform/engine/Component.h"
#include "platform/ui/Toggle.h"
#include "viewer/SceneLoads.h"

namespace quarvel {

class ModelSwitchController : public Component {
 public:
  std::string currentModel;
  std::vector<Ref<Toggle>> toggleList;

  void Awake() override;
  // Stops carrying out unloads for a scene that is gone.
  void OnDestroy() override { loads_.reset(); }
  // False when the scene is outside the build list (nothing changes then).
  bool LoadScene(std::string sceneName);

 private:
  void ToggleValueChanged(const Ref<Toggle>& toggle);
  std::unique_ptr<SceneLoads> loads_;
};

}  // namespace quarvel
