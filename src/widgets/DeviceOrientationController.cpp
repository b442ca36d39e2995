#include "widgets/DeviceOrientationController.h"

#include "platform/core/Log.h"
#include "platform/reflect/Register.h"

namespace quarvel {

void DeviceOrientationController::Start() {
  // Anything but portrait, so the first frame moves the content.
  orientation = DeviceOrientation::LandscapeLeft;
}

void DeviceOrientationController::Update() {
  if (orientation != DeviceOrientation::Portrait) ChangeOrientation();
  orientation = GetDeviceOrientation();
}

DeviceOrientation DeviceOrientationController::GetDeviceOrientation() const {
  // The screens are laid out for portrait only, whatever the device reports.
  return DeviceOrientation::Portrait;
}

void DeviceOrientationController::ChangeOrientation() {
  if (horizontalLayout) horizontalLayout->SetActive(false);
  if (verticalLayout) verticalLayout->SetActive(true);
  if (horizontalLayout && verticalLayout) ChangeParent(horizontalLayout->transform(), verticalLayout->transform());
}

void DeviceOrientationController::ChangeParent(const Ref<Transform>& oldParent, const Ref<Transform>& newParent) {
  if (!oldParent || !newParent) return;
  // From the last child down, each made the first: the content keeps its order and comes ahead
  // of what the new parent already holds.
  for (int i = oldParent->childCount() - 1; i >= 0; --i) {
    Ref<Transform> child = oldParent->GetChild(i);
    if (!child) continue;
    Log::Info("moving object: {}", child->gameObject()->name);
    child->SetParent(newParent, false);
    child->SetAsFirstSibling();
  }
}

namespace {

const bool kRegistered = reflect::Register<DeviceOrientationController>("DeviceOrientationController")
                             .Base<Component>()
                             .Field("horizontalLayout", &DeviceOrientationController::horizontalLayout)
                             .Field("verticalLayout", &DeviceOrientationController::verticalLayout);

}  // namespace

}  // namespace quarvel
