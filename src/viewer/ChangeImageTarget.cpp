/*
 * Collects the tagged models anew at each call and hangs them under the target passed as argument.
 * The four target fields are registered but not read here; the caller's argument alone picks the
 * destination.
 */
#include "viewer/ChangeImageTarget.h"

#include "platform/reflect/Register.h"

namespace quarvel {

void ChangeImageTarget::Show3dObjects(Ref<SceneObject> imageTarget) {
  // Both checks come before the loop, so a missing target leaves the models under their present
  // parents instead of detaching them.
  if (!imageTarget) return;
  Ref<Transform> target = imageTarget->transform();
  if (!target) return;
  for (const Ref<SceneObject>& model : SceneObject::FindGameObjectsWithTag("3dObject")) {
    // A target tagged like its models cannot take itself.
    if (model && model != imageTarget) model->transform()->SetParent(target, false);
  }
}

namespace {

const bool kRegistered = reflect::Register<ChangeImageTarget>("ChangeImageTarget")
                             .Base<Component>()
                             .Field("frontImageTarget", &ChangeImageTarget::frontImageTarget)
                             .Field("backImageTarget", &ChangeImageTarget::backImageTarget)
                             .Field("rightImageTarget", &ChangeImageTarget::rightImageTarget)
                             .Field("leftImageTarget", &ChangeImageTarget::leftImageTarget)
                             .Method("Show3dObjects", &ChangeImageTarget::Show3dObjects)
                             .Method("Hide3dObjects", &ChangeImageTarget::Hide3dObjects);

}  // namespace

}  // namespace quarvel
