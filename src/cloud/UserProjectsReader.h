// Writes the whole projects document of a fixed test account (the setting
// projectsReaderDocumentId) to the log, once, when its scene starts. No screen. Main thread only.
#pragma once

#include "platform/engine/Component.h"

namespace quarvel {

class UserProjectsReader : public Component {
 public:
  void Start() override;

 private:
  void GetFileName();
};

}  // namespace quarvel
