// The content-scene toggles of the viewer's main scene: turning a toggle on loads the scene named
// like the toggle's object on top of the main scene and unloads every other scene but the main
// one (also scenes still queued to load, as soon as they land); the chosen toggle is not
// interactable until another is chosen. `firstToTurnOn` is turned on before the first frame.
// Main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/core/Ref.h"
#include "platform/engine/Component.h"
#include "platform/ui/Toggle.h"
#include "viewer/SceneLoads.h"

namespace quarvel {

class SceneController : public Component {
 public:
  std::vector<Ref<Toggle>> toggleList;
  std::string mainScene;
  Ref<Toggle> firstToTurnOn;

  void Awake() override;
  // Stops carrying out unloads for a scene that is gone.
  void OnDestroy() override { loads_.reset(); }
  void Start() override;
  // False when the scene is outside the build list (nothing changes then).
  bool ChangeScene(std::string sceneName);

 private:
  void ToggleValueChanged(const Ref<Toggle>& toggle);
  std::unique_ptr<SceneLoads> loads_;
};

}  // namespace quarvel
