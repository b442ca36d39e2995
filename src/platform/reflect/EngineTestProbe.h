// EngineTestProbe: a component carrying one field of every kind a scene can author, and methods
// of every bindable shape. The EngineTest scene puts it on its objects so a headless run shows
// that loading, bindings and copies work end to end. It has no behaviour of its own beyond
// recording what was called.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/Math.h"
#include "platform/core/Ref.h"
#include "platform/engine/Component.h"
#include "platform/engine/Event.h"
#include "platform/engine/Routine.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Transform.h"

namespace quarvel {

enum class ProbeMode { Idle = 0, Running = 1, Finished = 7 };

// A plain record authored inside the probe (and in lists of them).
struct ProbeEntry {
  std::string label;
  float weight = 1.0f;
  Ref<SceneObject> target;
};

class EngineTestProbe : public Component {
 public:
  bool flag = false;
  int count = 0;
  std::int64_t bigCount = 0;
  float ratio = 0.5f;
  double precise = 0.0;
  std::string label = "default";
  ProbeMode mode = ProbeMode::Idle;
  Vector2 offset{0.0f};
  Vector3 point{0.0f};
  Vector4 weights{0.0f};
  Quaternion turn{1.0f, 0.0f, 0.0f, 0.0f};
  Color tint = colors::kWhite;
  Rect area;
  Ref<SceneObject> target;
  Ref<Transform> targetTransform;
  Ref<EngineTestProbe> peer;
  Ref<SceneObject> spawn;  // usually a template
  std::vector<Vector3> points;
  std::vector<bool> switches;
  std::vector<Ref<EngineTestProbe>> peers;
  ProbeEntry entry;
  std::vector<ProbeEntry> entries;
  Event<> onFired;
  Event<bool> onToggled;

  // What the bindable methods were called with, newest last, e.g. "SetFlag(True)".
  std::vector<std::string> calls;

  void Fire();
  void SetFlag(bool value);
  void SetCount(int value);
  void SetRatio(float value);
  void SetLabel(const std::string& value);
  void SetTarget(Ref<SceneObject> value);
  Routine Blink();

  // Keeps the registration in every program that loads scenes.
  static bool IsRegistered();
};

}  // namespace quarvel
