// RegistrationPoints: on the tracked-face object the face manager makes from its template, it
// creates pointer objects (a small built-in sphere, or copies of authored templates) and puts
// them on the face's pose on every face update while the face is tracked and the AR session
// runs, so whatever the templates hold follows the head. Owns its pointers: they are destroyed
// when it is disabled and made afresh when it is enabled again. Main thread only.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/ar/ARFace.h"
#include "platform/ar/ARSession.h"
#include "platform/core/Ref.h"
#include "platform/engine/Component.h"
#include "platform/engine/Event.h"

namespace quarvel {

class RegistrationPoints : public Component {
 public:
  Ref<ARFace> arFace;                   // taken at creation from this object
  std::vector<int> registrationPoints;  // only the count is used: pointers per enable
  float pointerScale = 0.01f;
  Ref<SceneObject> optionalPointerPrefab;   // template whose mesh the sphere may take
  Ref<SceneObject> artefato;                // the built-in sphere pointer, made on demand
  std::vector<Ref<SceneObject>> artefatos;  // copies of the templates
  // Absent unless authored; an authored empty list still counts as present.
  std::optional<std::vector<Ref<SceneObject>>> optionalPointerPrefabs;

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;

  void setOptionalPointerPrefab(std::vector<Ref<SceneObject>> prefabs);
  void setOptionalPointerPrefab(Ref<SceneObject> prefab);
  // The list form for scene bindings: template names separated by commas ("" is an empty list).
  void setOptionalPointerPrefabNames(const std::string& names);

 private:
  Ref<SceneObject> instantiatePointer();
  void UpdateVisibility();
  void OnUpdated(const ARFaceUpdatedEventArgs& args);
  void OnSessionStateChanged(const ARSessionStateChangedEventArgs& args);
  void DestroyPointers();

  ListenerId faceListener_ = 0;
  ListenerId sessionListener_ = 0;
  bool subscribed_ = false;
};

}  // namespace quarvel
