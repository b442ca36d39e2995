// SavePositionController: keeps the poses of the coil (the instrument) that the user saves,
// with a hidden copy of the coil at each, a numbered selection the up and down buttons move, and
// a flash over the screen that confirms a save. On the module's control object; its operations
// are bound to buttons. Owns the copies (children of `positionParent`); nothing is stored.
// Main thread only.
#pragma once

#include <string>
#include <vector>

#include "platform/core/Math.h"
#include "platform/core/Ref.h"
#include "platform/engine/Component.h"
#include "platform/engine/Routine.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"

namespace quarvel {

class SavePositionController : public Component {
 public:
  Ref<SceneObject> instrumentalPrefab;
  Ref<Transform> instrumentalTransform;
  Ref<Transform> sphereTransform;
  Ref<Transform> positionParent;
  Ref<SceneObject> bobinaListGroup;
  int currentNum = 0;
  int maxNum = 0;
  Ref<Button> saveButton;
  Ref<Text> buttonText;
  Ref<Image> imageToFlash;
  Color imageColor = colors::kWhite;
  float timeToFlash = 0.5f;
  float maxAlpha = 1.0f;
  std::vector<Vector3> positions;
  std::vector<Quaternion> rotations;
  std::vector<Ref<SceneObject>> objects;

  void Start() override;
  void OnDisable() override;

  void SavePosition();
  void SelectUp();
  void SelectDown();
  void ShowSavedPosition();
  void SetInstrumentalTransform(Ref<Transform> value);
  void SetSphereTransform(Ref<Transform> value);
  void ResetTransform();

  // Started by name ("Flash") from FlashScreen; public only so the registry can reach it.
  Routine Flash();

 private:
  void UpdateTextButton();
  void FlashScreen();
  void EndFlash();
  bool Require(bool present, const char* field) const;
};

}  // namespace quarvel
