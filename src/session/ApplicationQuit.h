// The persistent quit component: one per run, kept across scene loads. When the app quits it
// closes the document database (after the visit records still on their way) and signs the
// account out when the login panel's remember-me was off.
#pragma once

#include "platform/core/Ref.h"
#include "platform/engine/Component.h"

namespace quarvel {

class ApplicationQuit : public Component {
 public:
  static Ref<ApplicationQuit> instance;

  void Start() override;
  void OnApplicationQuit() override;
};

}  // namespace quarvel
