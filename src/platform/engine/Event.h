// Event<Args...>: the engine's UI event list (a button's click, a toggle's value change).
// Persistent calls, authored in scenes and bound to methods by name through the TypeRegistry,
// run first; then runtime listeners in the order they were added. A listener removed during an
// invocation still receives that invocation; one added during it is first called next time.
// Main thread only; listeners run synchronously inside Invoke.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/core/Ref.h"
#include "platform/engine/TypeRegistry.h"

namespace quarvel {

// A binding authored in a scene: call `method` on `target` (a Component, or the first component
// of a SceneObject that has such a method), with the authored argument when hasArgument, else
// with the event's own first argument when the method takes one, else with nothing.
struct PersistentCall {
  Ref<Object> target;
  std::string method;
  Argument argument;
  bool hasArgument = false;
};

using ListenerId = std::uint64_t;

namespace detail {
// Runs one persistent call; logs an error for a missing method, skips a destroyed target.
void InvokePersistent(const PersistentCall& call, const Argument& eventArgument);

template <class A>
Argument ToArgument(const A& value) {
  using D = std::decay_t<A>;
  if constexpr (std::is_same_v<D, bool>) {
    return value;
  } else if constexpr (std::is_integral_v<D> || std::is_enum_v<D>) {
    return static_cast<int>(value);
  } else if constexpr (std::is_floating_point_v<D>) {
    return static_cast<float>(value);
  } else if constexpr (std::is_convertible_v<D, std::string>) {
    return std::string(value);
  } else if constexpr (std::is_convertible_v<D, Ref<Object>>) {
    return Ref<Object>(value);
  } else {
    return std::monostate{};
  }
}
}  // namespace detail

template <class... Args>
class Event {
 public:
  using Listener = std::function<void(Args...)>;

  std::vector<PersistentCall> persistent;

  ListenerId AddListener(Listener listener) {
    const ListenerId id = ++lastId_;
    listeners_.push_back({id, std::make_shared<Listener>(std::move(listener))});
    return id;
  }
  void RemoveListener(ListenerId id) {
    std::erase_if(listeners_, [id](const Entry& e) { return e.id == id; });
  }
  // Runtime listeners only; persistent calls stay.
  void RemoveAllListeners() { listeners_.clear(); }
  [[nodiscard]] std::size_t listenerCount() const { return listeners_.size(); }

  void Invoke(Args... args) {
    if (!persistent.empty()) {
      Argument eventArgument;
      if constexpr (sizeof...(Args) > 0) eventArgument = FirstArgument(args...);
      // Copy: a bound method may edit this event's bindings.
      const std::vector<PersistentCall> calls = persistent;
      for (const auto& call : calls) detail::InvokePersistent(call, eventArgument);
    }
    // Iterate over a copy: a listener may add or remove listeners while we call it.
    const std::vector<Entry> snapshot = listeners_;
    for (const auto& entry : snapshot) (*entry.listener)(args...);
  }

 private:
  struct Entry {
    ListenerId id;
    std::shared_ptr<Listener> listener;
  };
  template <class First, class... Rest>
  static Argument FirstArgument(const First& first, const Rest&...) {
    return detail::ToArgument(first);
  }

  std::vector<Entry> listeners_;
  ListenerId lastId_ = 0;
};

}  // namespace quarvel
