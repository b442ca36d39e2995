// The 3D arrangement of the spine viewer: a drag with the primary pointer turns this object (the
// pivot of the 3D camera), two fingers and the mouse wheel change the 3D camera's field of view,
// and the view switch places the main camera and the 3D camera side by side or alone. Sits on the
// pivot in the 3D group; takes the main camera at creation and leaves it full screen when
// destroyed. Its controls are bound in the scene.
#pragma once

#include <cstdint>

#include "platform/core/Math.h"
#include "platform/core/Ref.h"
#include "platform/engine/Component.h"
#include "platform/render/Camera.h"
#include "spine/MissingFields.h"

namespace quarvel {

class RotatePointView : public Component {
 public:
  enum class cameraViews : std::int32_t { Real = 0, Virtual = 1, Mixed = 2 };

  Vector3 hitPosition{0.0f};      // pointer position when the primary button went down, pixels
  Vector3 currentPosition{0.0f};  // pointer position while the button is held
  Vector3 mouseDistance{0.0f};    // (current - hit) × rotationRate
  Vector3 oldRotation{0.0f};      // Euler degrees reached by the previous drags
  Vector3 newRotation{0.0f};      // Euler degrees during the current drag; z stays 0
  Ref<Camera> mainCamera;         // taken at creation, replacing any authored value
  Ref<Camera> superiorView;
  float originalOrthoSize = 0.0f;
  float rotationRate = 0.5f;  // degrees per pixel of drag
  bool canRotate = false;
  cameraViews view = cameraViews::Real;

  void Awake() override;
  void Start() override;
  void Update() override;
  void OnDestroy() override;

  void CanRotate(bool value) { canRotate = value; }
  void SwitchStatus(bool value) { canRotate = value; }
  void ChangeCameraSize(float value);
  void SwithView();
  void SetView();

 private:
  void Drag();
  void Zoom();

  spine::MissingFields missing_{"RotatePointView"};
};

}  // namespace quarvel
