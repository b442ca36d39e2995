/*
 * Makes pointer objects for a tracked face and moves them with it. A present
 * optionalPointerPrefabs list, even an empty one, takes precedence over the built-in sphere;
 * copies are kept in artefatos and the sphere in artefato. OnEnable subscribes to face and session
 * events and creates the pointers, both events lead to UpdateVisibility, and OnDisable undoes the
 * subscriptions and destroys the pointers.
 */
#include "coil/RegistrationPoints.h"

#include "platform/core/Log.h"
#include "platform/engine/Engine.h"
#include "platform/physics/Rigidbody.h"
#include "platform/reflect/Instantiate.h"
#include "platform/reflect/Register.h"
#include "platform/reflect/Templates.h"
#include "platform/render/MeshFilter.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/Primitives.h"

namespace quarvel {

namespace {

constexpr const char* kInstantiated = "arterfato instanciado!!!!!!!!!!!!!!!!!!!!!!!!!!!!";

}  // namespace

void RegistrationPoints::Awake() { arFace = GetComponent<ARFace>(); }

void RegistrationPoints::OnEnable() {
  if (!arFace) {
    Log::Error("RegistrationPoints: arFace is missing (no ARFace on {})", gameObject()->name);
    return;
  }
  // The handlers hold a reference they test before each call, instead of using a bare this.
  const Ref<RegistrationPoints> self(this);
  faceListener_ = arFace->updated.AddListener([self](const ARFaceUpdatedEventArgs& args) {
    if (self) self->OnUpdated(args);
  });
  sessionListener_ = ARSession::stateChanged().AddListener([self](const ARSessionStateChangedEventArgs& args) {
    if (self) self->OnSessionStateChanged(args);
  });
  // Set only after both listeners are added, so a disable that follows the early return above does
  // not try to remove listeners that were never registered.
  subscribed_ = true;
  Ref<Transform> fixation = arFace->fixationPoint();
  if (!fixation) {
    // Without a template list the first pass makes the sphere and later passes reuse it, so five
    // entries still give one sphere. With a list of two valid templates, five entries give ten
    // copies.
    for (std::size_t i = 0; i < registrationPoints.size(); ++i) (void)instantiatePointer();
  } else if (Ref<SceneObject> pointer = instantiatePointer()) {
    pointer->transform()->SetPosition(arFace->transform()->TransformPoint(fixation->position()));
  }
  // Places the new pointers now if the face is already tracked, without waiting for the next
  // event.
  UpdateVisibility();
}

void RegistrationPoints::OnDisable() {
  if (subscribed_) {
    if (arFace) arFace->updated.RemoveListener(faceListener_);
    ARSession::stateChanged().RemoveListener(sessionListener_);
    subscribed_ = false;
  }
  DestroyPointers();
}

void RegistrationPoints::DestroyPointers() {
  if (artefato) Destroy(artefato);
  artefato = nullptr;
  for (const Ref<SceneObject>& copy : artefatos) {
    if (copy) Destroy(copy);
  }
  artefatos.clear();
}

// Returns the sphere, or null when the template list is present, since the copies then go straight
// into artefatos. A missing template is logged and skipped, and the others are still copied.
Ref<SceneObject> RegistrationPoints::instantiatePointer() {
  if (optionalPointerPrefabs) {
    for (const Ref<SceneObject>& prefab : *optionalPointerPrefabs) {
      if (!prefab) {
        Log::Error("RegistrationPoints: an entry of optionalPointerPrefabs is missing");
        continue;
      }
      if (Ref<SceneObject> copy = Instantiate(prefab)) artefatos.push_back(copy);
      Log::Info(kInstantiated);
    }
    return nullptr;
  }
  if (!artefato) {
    artefato = CreatePrimitive(PrimitiveType::Sphere);
    Log::Info(kInstantiated);
  }
  artefato->transform()->SetLocalScale(Vector3(pointerScale));
  return artefato;
}

// Hides and shows nothing: when one of the checks fails, the pointers keep the pose they had last.
void RegistrationPoints::UpdateVisibility() {
  if (!isActiveAndEnabled() || !arFace) return;
  if (arFace->trackingState() == TrackingState::None) return;
  // Depends on the order of the enum values: every state up to and including Ready counts as not
  // running.
  if (ARSession::state() <= ARSessionState::Ready) return;
  Ref<Transform> face = arFace->transform();
  if (!face) return;
  const Vector3 position = face->position();
  const Quaternion rotation = face->rotation();
  if (artefato) {
    artefato->transform()->SetPosition(position);
    artefato->transform()->SetRotation(rotation);
  }
  for (const Ref<SceneObject>& copy : artefatos) {
    if (!copy) continue;
    copy->transform()->SetPosition(position);
    copy->transform()->SetRotation(rotation);
  }
}

void RegistrationPoints::OnUpdated(const ARFaceUpdatedEventArgs&) { UpdateVisibility(); }
void RegistrationPoints::OnSessionStateChanged(const ARSessionStateChangedEventArgs&) { UpdateVisibility(); }

// Replaces all pointers at once, with one copy per template whatever the size of
// registrationPoints. The assignment leaves the optional engaged, so the dereference below is
// valid and later enables use this list too. The new copies are moved to the face by the next face
// or session event.
void RegistrationPoints::setOptionalPointerPrefab(std::vector<Ref<SceneObject>> prefabs) {
  if (artefato) Destroy(artefato);
  artefato = nullptr;
  optionalPointerPrefabs = std::move(prefabs);
  for (const Ref<SceneObject>& copy : artefatos) {
    if (copy) Destroy(copy);
  }
  artefatos.clear();
  for (const Ref<SceneObject>& prefab : *optionalPointerPrefabs) {
    if (!prefab) {
      Log::Error("RegistrationPoints: an entry of optionalPointerPrefabs is missing");
      continue;
    }
    if (Ref<SceneObject> copy = Instantiate(prefab)) artefatos.push_back(copy);
  }
}

// Borrows only the template's mesh, for a sphere that already exists; no copy of the template is
// made. The template's own filter is preferred to one among its children.
void RegistrationPoints::setOptionalPointerPrefab(Ref<SceneObject> prefab) {
  optionalPointerPrefab = prefab;
  if (!prefab) return;
  Ref<MeshFilter> source = prefab->GetComponent<MeshFilter>();
  if (!source) source = prefab->GetComponentInChildren<MeshFilter>(true);
  if (!source || !source->sharedMesh) return;
  const Ref<Mesh> mesh = source->sharedMesh;
  if (!artefato) return;
  if (auto filter = artefato->GetComponent<MeshFilter>()) filter->SetMesh(mesh);
  if (auto collider = artefato->GetComponent<MeshCollider>()) collider->sharedMesh = mesh;
  if (auto renderer = artefato->GetComponent<MeshRenderer>()) renderer->SetEnabled(true);
}

void RegistrationPoints::setOptionalPointerPrefabNames(const std::string& names) {
  std::vector<Ref<SceneObject>> prefabs;
  std::size_t start = 0;
  // Runs once even for empty text, which then yields an empty list. "@templates/Coil, Ring," gives
  // Coil and Ring; the empty piece after the last comma is dropped.
  while (start <= names.size()) {
    std::size_t end = names.find(',', start);
    if (end == std::string::npos) end = names.size();
    std::string name = names.substr(start, end - start);
    // For a name of spaces only, the search returns npos and this erase empties the string; in the
    // next line npos + 1 wraps to 0, a valid position in an empty string.
    name.erase(0, name.find_first_not_of(' '));
    name.erase(name.find_last_not_of(' ') + 1);
    if (name.rfind("@templates/", 0) == 0) name.erase(0, 11);
    if (!name.empty()) prefabs.push_back(Templates::Get(name));
    start = end + 1;
  }
  setOptionalPointerPrefab(std::move(prefabs));
}

namespace {

using TemplateSetter = void (RegistrationPoints::*)(Ref<SceneObject>);

const bool kRegistered =
    reflect::Register<RegistrationPoints>("RegistrationPoints")
        .Base<Component>()
        .Field("registrationPoints", &RegistrationPoints::registrationPoints)
        .Field("pointerScale", &RegistrationPoints::pointerScale)
        .Field("optionalPointerPrefab", &RegistrationPoints::optionalPointerPrefab)
        .Field("optionalPointerPrefabs", &RegistrationPoints::optionalPointerPrefabs)
        // One name, two overloads: an object argument is a template, a text argument a list of names.
        .Method("setOptionalPointerPrefab", static_cast<TemplateSetter>(&RegistrationPoints::setOptionalPointerPrefab))
        .Method("setOptionalPointerPrefab", &RegistrationPoints::setOptionalPointerPrefabNames);

}  // namespace

}  // namespace quarvel
