/*
 * Goes through the list once in Start, deactivating and logging each object that is set.
 */
#include "viewer/DisableObjects.h"

#include "platform/core/Log.h"
#include "platform/reflect/Register.h"

namespace quarvel {

void DisableObjects::Start() {
  for (const auto& object : listObjects) {
    // An empty entry is skipped, so the objects after it are still hidden.
    if (!object) continue;
    object->SetActive(false);
    Log::Info("{} disabled", object->name);
  }
}

namespace {

const bool kRegistered = reflect::Register<DisableObjects>("DisableObjects")
                             .Base<Component>()
                             .Field("listObjects", &DisableObjects::listObjects);

}  // namespace

}  // namespace quarvel
