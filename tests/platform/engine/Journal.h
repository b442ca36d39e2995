// Test helpers: a component that writes every lifecycle call it gets to a journal, as
// "<object name>.<hook>", so tests can assert the order the engine calls things in.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/SceneObject.h"

namespace quarvel::testing {

inline std::vector<std::string>& JournalLines() {
  static std::vector<std::string> lines;
  return lines;
}

// The entries of the journal that mention `fragment`, in order.
inline std::vector<std::string> JournalWith(const std::string& fragment) {
  std::vector<std::string> found;
  std::copy_if(JournalLines().begin(), JournalLines().end(), std::back_inserter(found),
               [&](const std::string& line) { return line.find(fragment) != std::string::npos; });
  return found;
}

class Recorder : public Component {
 public:
  void Awake() override { Note("Awake"); }
  void OnEnable() override { Note("OnEnable"); }
  void Start() override { Note("Start"); }
  void Update() override { Note("Update"); }
  void LateUpdate() override { Note("LateUpdate"); }
  void OnDisable() override { Note("OnDisable"); }
  void OnDestroy() override { Note("OnDestroy"); }
  void OnApplicationQuit() override { Note("OnApplicationQuit"); }

 protected:
  void Note(const char* hook) {
    name_ = owner() != nullptr ? owner()->name : name_;
    JournalLines().push_back(name_ + "." + hook);
  }

 private:
  std::string name_;  // kept for OnDestroy after release
};

}  // namespace quarvel::testing
