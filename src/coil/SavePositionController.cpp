/*
 * Records coil poses and lets the user step through them and toggle a copy at each. Every save
 * adds one entry to positions, rotations and objects, and maxNum counts the saves; numbers shown
 * to the user start at 1, so number n lives at index n - 1. A save switches the save button off
 * and ends in a flash, and the button comes back when the flash ends, when there is no image to
 * flash, or when the component is disabled.
 */
#include "coil/SavePositionController.h"

#include "coil/SpherePlaceManager.h"
#include "platform/core/Log.h"
#include "platform/engine/Time.h"
#include "platform/reflect/Instantiate.h"
#include "platform/reflect/Register.h"

namespace quarvel {

namespace {

constexpr float kEndShade = 1.0f / 255.0f;

}  // namespace

// Hands its argument back, so a caller can log a missing field and skip the step in one condition.
bool SavePositionController::Require(bool present, const char* field) const {
  if (!present) Log::Error("SavePositionController: {} is not set; that step is skipped", field);
  return present;
}

void SavePositionController::Start() {
  if (buttonText) buttonText->SetText("");
}

void SavePositionController::SavePosition() {
  // Leaves before the button is switched off, because no flash would follow to switch it on again.
  if (!instrumentalTransform) return;
  if (Require(static_cast<bool>(bobinaListGroup), "bobinaListGroup")) bobinaListGroup->SetActive(true);
  if (Require(static_cast<bool>(saveButton), "saveButton")) saveButton->SetEnabled(false);
  positions.push_back(instrumentalTransform->position());
  rotations.push_back(instrumentalTransform->rotation());
  // Only the first save selects itself. After a second save the label still shows 1, until
  // SelectUp moves it to 2.
  const bool first = maxNum == 0;
  ++maxNum;
  if (first) {
    currentNum = 1;
    UpdateTextButton();
  }
  // Done before the copy is made below, so the copy of this save carries the change as well.
  if (sphereTransform && instrumentalPrefab) {
    Ref<SpherePlaceManager> place = instrumentalPrefab->GetComponent<SpherePlaceManager>();
    // The template keeps the change, so every later copy carries the sphere there too.
    if (place) place->SetSpherePosition(sphereTransform->localPosition());
  }
  Ref<SceneObject> copy;
  if (Require(static_cast<bool>(instrumentalPrefab), "instrumentalPrefab") &&
      Require(static_cast<bool>(positionParent), "positionParent")) {
    // Relies on maxNum having equalled the length of positions and rotations before this save; the
    // index then points at the pose just added.
    const auto index = static_cast<std::size_t>(maxNum - 1);
    copy = Instantiate(instrumentalPrefab, positions[index], rotations[index], positionParent);
  }
  // An entry even without a copy, so entry i still belongs to number i + 1.
  objects.push_back(copy);
  if (copy) copy->SetActive(false);
  FlashScreen();
}

void SavePositionController::SelectUp() {
  // With nothing saved both numbers are 0, so this returns and the label stays empty.
  if (currentNum >= maxNum) return;
  ++currentNum;
  UpdateTextButton();
}

void SavePositionController::SelectDown() {
  // Stops at 1, the lowest number in use, and also does nothing at the initial 0.
  if (currentNum <= 1) return;
  --currentNum;
  UpdateTextButton();
}

// Toggles the selected copy and leaves the others as they are, so several can be visible together.
// Number 3 toggles objects[2]; a save that produced no copy has an empty entry, which is ignored.
void SavePositionController::ShowSavedPosition() {
  if (currentNum < 1 || currentNum > static_cast<int>(objects.size())) return;
  const Ref<SceneObject>& copy = objects[static_cast<std::size_t>(currentNum - 1)];
  if (copy) copy->SetActive(!copy->activeSelf());
}

void SavePositionController::SetInstrumentalTransform(Ref<Transform> value) {
  instrumentalTransform = std::move(value);
}
void SavePositionController::SetSphereTransform(Ref<Transform> value) { sphereTransform = std::move(value); }

// Forgets the live coil and sphere but keeps the saved poses and copies. SavePosition does nothing
// until a new instrument transform is set.
void SavePositionController::ResetTransform() {
  instrumentalTransform = nullptr;
  sphereTransform = nullptr;
}

void SavePositionController::UpdateTextButton() {
  if (Require(static_cast<bool>(buttonText), "buttonText")) buttonText->SetText(std::to_string(currentNum));
}

void SavePositionController::FlashScreen() {
  if (!Require(static_cast<bool>(imageToFlash), "imageToFlash")) {
    // Without the image there is nothing to fade; the save button must still come back.
    if (saveButton) saveButton->SetEnabled(true);
    return;
  }
  imageToFlash->color = imageColor;
  // The clamped value is written back to the field, so Flash can use it directly as the peak
  // opacity.
  maxAlpha = Clamp01(maxAlpha);
  StartCoroutine("Flash");
}

// Raises the opacity from 0 to maxAlpha over the first half of timeToFlash and lowers it over the
// second. With 0.5 s each half lasts 0.25 s; 0.1 s into a half the opacity is 0.4 of maxAlpha on
// the way up and 0.6 on the way down.
Routine SavePositionController::Flash() {
  const auto setAlpha = [this](float alpha) {
    // Tested at every write, because the image can go away while the routine waits for a frame.
    if (imageToFlash) imageToFlash->color.a = alpha;
  };
  // A flash of no length ends at once: 0 / 0 would give the image no defined opacity.
  if (timeToFlash > 0.0f) {
    float duration = timeToFlash * 0.5f;
    float t = 0.0f;
    // Frame times rarely land exactly on the end, so the last value written may fall short of the
    // target. The second loop starts from maxAlpha itself, and EndFlash sets the final 0.
    while (t <= duration) {
      setAlpha(maxAlpha * Clamp01(t / duration));
      co_await NextFrame();
      t += Time::deltaTime();
    }
    duration = timeToFlash * 0.5f;
    t = 0.0f;
    while (t <= duration) {
      setAlpha(maxAlpha + (0.0f - maxAlpha) * Clamp01(t / duration));
      co_await NextFrame();
      t += Time::deltaTime();
    }
  }
  EndFlash();
}

void SavePositionController::EndFlash() {
  if (imageToFlash) imageToFlash->color = Color(kEndShade, kEndShade, kEndShade, 0.0f);
  if (saveButton) saveButton->SetEnabled(true);
}

void SavePositionController::OnDisable() {
  // Deactivation stops the flash; it must not leave the image showing or the button dead.
  StopCoroutine("Flash");
  if (imageToFlash) imageToFlash->color.a = 0.0f;
  if (saveButton) saveButton->SetEnabled(true);
}

namespace {

// The name "Flash" must match the string used in FlashScreen and OnDisable.
const bool kRegistered = reflect::Register<SavePositionController>("SavePositionController")
                             .Base<Component>()
                             .Field("instrumentalPrefab", &SavePositionController::instrumentalPrefab)
                             .Field("instrumentalTransform", &SavePositionController::instrumentalTransform)
                             .Field("sphereTransform", &SavePositionController::sphereTransform)
                             .Field("positionParent", &SavePositionController::positionParent)
                             .Field("bobinaListGroup", &SavePositionController::bobinaListGroup)
                             .Field("currentNum", &SavePositionController::currentNum)
                             .Field("maxNum", &SavePositionController::maxNum)
                             .Field("saveButton", &SavePositionController::saveButton)
                             .Field("buttonText", &SavePositionController::buttonText)
                             .Field("imageToFlash", &SavePositionController::imageToFlash)
                             .Field("imageColor", &SavePositionController::imageColor)
                             .Field("timeToFlash", &SavePositionController::timeToFlash)
                             .Field("maxAlpha", &SavePositionController::maxAlpha)
                             .Method("SavePosition", &SavePositionController::SavePosition)
                             .Method("SelectUp", &SavePositionController::SelectUp)
                             .Method("SelectDown", &SavePositionController::SelectDown)
                             .Method("ShowSavedPosition", &SavePositionController::ShowSavedPosition)
                             .Method("SetInstrumentalTransform", &SavePositionController::SetInstrumentalTransform)
                             .Method("SetSphereTransform", &SavePositionController::SetSphereTransform)
                             .Method("ResetTransform", &SavePositionController::ResetTransform)
                             .Method("Flash", &SavePositionController::Flash);

}  // namespace

}  // namespace quarvel
