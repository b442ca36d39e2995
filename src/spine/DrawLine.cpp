/*
 * Keeps a two-point line stretched between two objects: Awake finds the renderer, Start sizes it,
 * and Update copies both positions.
 */
#include "spine/DrawLine.h"

#include "platform/reflect/Register.h"

namespace quarvel {

void DrawLine::Awake() { line = GetComponent<LineRenderer>(); }

void DrawLine::Start() {
  // The two points must exist before Update writes indices 0 and 1.
  if (missing_.Check(static_cast<bool>(line), "line")) line->SetPositionCount(2);
}

void DrawLine::Update() {
  if (!missing_.Check(static_cast<bool>(line), "line")) return;
  // Each end is checked alone, so one unset object does not stop the other end from following.
  if (missing_.Check(static_cast<bool>(pos1), "pos1")) line->SetPosition(0, pos1->position());
  if (missing_.Check(static_cast<bool>(pos2), "pos2")) line->SetPosition(1, pos2->position());
}

namespace {

const bool kRegistered = reflect::Register<DrawLine>("DrawLine")
                             .Base<Component>()
                             .Field("pos1", &DrawLine::pos1)
                             .Field("pos2", &DrawLine::pos2);

}  // namespace

}  // namespace quarvel
