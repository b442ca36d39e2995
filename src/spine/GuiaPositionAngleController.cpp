/*
 * Shows the guide's local pose as text every frame and, on request, hands that pose over to the
 * tare object. The readout looks only at the guide's local values, so a tare needs no stored
 * offset: once they are zeroed, the next Update prints zeros. Formatting and pose arithmetic are
 * left to SpineMath.
 */
#include "spine/GuiaPositionAngleController.h"

#include "platform/core/Log.h"
#include "platform/engine/Transform.h"
#include "platform/reflect/Register.h"
#include "spine/SpineMath.h"

namespace quarvel {

void GuiaPositionAngleController::Update() {
  if (!missing_.Check(static_cast<bool>(guia), "guia")) return;
  Ref<Transform> guide = guia->transform();
  // Each label is checked by itself, so a missing one does not stop the other.
  if (missing_.Check(static_cast<bool>(textPosition), "textPosition")) {
    textPosition->SetText(spine::PositionText(guide->localPosition()));
  }
  if (missing_.Check(static_cast<bool>(textAngle), "textAngle")) {
    textAngle->SetText(spine::AngleText(guide->localEulerAngles()));
  }
}

void GuiaPositionAngleController::OnTara() {
  Log::Info("Tara!");
  if (!missing_.Check(static_cast<bool>(guia), "guia") || !missing_.Check(static_cast<bool>(tara), "tara")) return;
  Ref<Transform> guide = guia->transform();
  Ref<Transform> tare = tara->transform();
  // Composed rather than added component by component, so the guide keeps its place and
  // direction also under a rotated or scaled tare object.
  const spine::Pose moved = spine::ComposeTare({tare->localPosition(), tare->localRotation()}, tare->localScale(),
                                               {guide->localPosition(), guide->localRotation()});
  // `moved` is complete before the first write. Zeroing the guide any earlier would compose with
  // an empty pose and lose its place.
  tare->SetLocalPosition(moved.position);
  tare->SetLocalRotation(moved.rotation);
  guide->SetLocalPosition(Vector3(0.0f));
  // The quaternion takes w first, so this is the identity rotation.
  guide->SetLocalRotation(Quaternion(1.0f, 0.0f, 0.0f, 0.0f));
}

namespace {

const bool kRegistered = reflect::Register<GuiaPositionAngleController>("GuiaPositionAngleController")
                             .Base<Component>()
                             .Field("guia", &GuiaPositionAngleController::guia)
                             .Field("textPosition", &GuiaPositionAngleController::textPosition)
                             .Field("textAngle", &GuiaPositionAngleController::textAngle)
                             .Field("tara", &GuiaPositionAngleController::tara)
                             .Method("OnTara", &GuiaPositionAngleController::OnTara);

}  // namespace

}  // namespace quarvel
