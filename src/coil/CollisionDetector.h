// CollisionDetector: marks where its object touches other bodies. When a contact begins it drops
// a small red sphere at each contact point (under this object's parent), moves them with the
// points while the contact goes on, and destroys them when it ends. Each contact keeps its own
// markers, so overlapping contacts never take each other's, and an end removes every marker its
// contact made whatever count the end reports. Owns the markers; main thread only.
#pragma once

#include <vector>

#include "platform/core/Ref.h"
#include "platform/engine/Component.h"

namespace quarvel {

class CollisionDetector : public Component {
 public:
  // Every live marker, in the order the contacts began (never a destroyed one).
  std::vector<Ref<SceneObject>> spheres;

  void OnCollisionEnter(const Collision& collision) override;
  void OnCollisionStay(const Collision& collision) override;
  void OnCollisionExit(const Collision& collision) override;
  void OnDestroy() override;

 private:
  struct Marker {
    Ref<SceneObject> sphere;
    Ref<SceneObject> other;          // the body of the contact that made it
    const void* otherKey = nullptr;  // still names the body once it is destroyed
  };
  void Prune();
  void Place(const Ref<SceneObject>& sphere, const Vector3& point) const;

  std::vector<Marker> markers_;
};

}  // namespace quarvel
