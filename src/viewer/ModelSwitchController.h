// The model-scene toggles of the viewer: turning a toggle on loads the scene named like the
// toggle's object on top of the loaded scenes and unloads the model scene this component loaded
// before (also while that one is still queued). When the model scene goes another way (a content
// switch unloads every scene but the main one), its toggle is turned off again, so no toggle
// stays marked for a model no longer shown. Main thread only.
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
  void OnDestroy() override;
  // False when the scene is outside the build list (nothing changes then).
  bool LoadScene(std::string sceneName);

 private:
  void ToggleValueChanged(const Ref<Toggle>& toggle);
  void ModelSceneGone(const Scene* scene);
  std::unique_ptr<SceneLoads> loads_;
  // The scene entry of currentModel's load: an earlier copy of the same scene going is no news.
  const Scene* currentScene_ = nullptr;
  ListenerId unloadListener_ = 0;
};

}  // namespace quarvel
