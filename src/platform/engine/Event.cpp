/*
 * Resolves a binding authored by name into a method on a live component and runs it. The target's
 * type decides where to look, the authored argument narrows the overload, and the call then runs
 * directly or starts a coroutine, inside a guard that logs exceptions so later bindings still get
 * their turn.
 */
#include "platform/engine/Event.h"

#include "platform/core/Log.h"
#include "platform/engine/Component.h"
#include "platform/engine/EngineWorld.h"
#include "platform/engine/SceneObject.h"

namespace quarvel::detail {

void InvokePersistent(const PersistentCall& call, const Argument& eventArgument) {
  if (!call.target) return;  // none or destroyed: nothing to call
  Component* component = dynamic_cast<Component*>(call.target.Get());
  const MethodInfo* method = nullptr;
  // An authored argument picks the overload of that kind among methods of one name.
  constexpr ArgumentKind kKinds[] = {ArgumentKind::None,  ArgumentKind::Bool,   ArgumentKind::Int,
                                     ArgumentKind::Float, ArgumentKind::String, ArgumentKind::Object};
  // The variant's index selects from kKinds, so the table must keep the order of Argument's
  // alternatives: index 2 gives Int.
  const ArgumentKind kind = call.hasArgument ? kKinds[call.argument.index()] : ArgumentKind::None;
  if (component != nullptr) {
    method = TypeRegistry::FindMethod(*component, call.method, kind);
  } else if (auto* object = dynamic_cast<SceneObject*>(call.target.Get())) {
    for (const auto& c : object->components()) {
      method = TypeRegistry::FindMethod(*c, call.method, kind);
      if (method != nullptr) {
        component = c.get();
        break;
      }
    }
  }
  // Also protects the dereference below: a non-null method implies a non-null component.
  if (method == nullptr || (!method->call && !method->routine)) {
    Log::Error("Event binding: no method '{}' on the target", call.method);
    return;
  }
  // This conditional yields a temporary, which the const reference keeps alive until the function
  // returns.
  const Argument& argument =
      call.hasArgument ? call.argument : (method->parameter != ArgumentKind::None ? eventArgument : Argument{});
  EngineWorld::Guard(*component, call.method.c_str(), [&] {
    if (method->call) {
      method->call(*component, argument);
    } else if (auto routine = method->routine(*component, argument)) {
      component->StartCoroutine(std::move(*routine));
    }
  });
}

}  // namespace quarvel::detail
