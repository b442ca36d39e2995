/*
 * Raises a target's found and lost events and switches the renderers below its object to match.
 * Start() sets the first visibility from the target's current state.
 */
#include "platform/ar/TargetEventHandler.h"

#include "platform/ar/TargetBehaviour.h"
#include "platform/reflect/Register.h"
#include "platform/render/Renderer.h"

namespace quarvel {

void TargetEventHandler::Start() {
  // Without a target on the object the test below is false, as for a lost one.
  Ref<TargetBehaviour> target = GetComponent<TargetBehaviour>();
  ShowContent(target && target->isFound());
}

void TargetEventHandler::TargetFound() { OnTargetFound.Invoke(); }

void TargetEventHandler::TargetLost() { OnTargetLost.Invoke(); }

// With hideWhenLost off the renderers keep the state they have. Otherwise a renderer disabled
// elsewhere is enabled again while the target is found.
void TargetEventHandler::ShowContent(bool visible) {
  if (!hideWhenLost) return;
  Ref<SceneObject> object = gameObject();
  if (!object) return;
  for (const Ref<Renderer>& renderer : object->GetComponentsInChildren<Renderer>(true)) {
    if (renderer && renderer->enabled() != visible) renderer->SetEnabled(visible);
  }
}

namespace {

const bool kRegistered = reflect::Register<TargetEventHandler>("TargetEventHandler")
                             .Base<Component>()
                             .Field("OnTargetFound", &TargetEventHandler::OnTargetFound)
                             .Field("OnTargetLost", &TargetEventHandler::OnTargetLost)
                             .Field("hideWhenLost", &TargetEventHandler::hideWhenLost);

}  // namespace

}  // namespace quarvel
