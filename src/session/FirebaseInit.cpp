#include "session/FirebaseInit.h"

#include "platform/backend/App.h"
#include "platform/core/Log.h"
#include "platform/reflect/Register.h"

namespace quarvel {

void FirebaseInit::Start() {
  Backend backend = Backend::Default();
  if (!backend.app) return;
  // Runs on the backend's thread: it only starts more backend work.
  (void)backend.app->CheckAndFixDependencies().ContinueWith(
      [analytics = backend.analytics](const Task<DependencyStatus>&) {
        if (analytics) (void)analytics->SetAnalyticsCollectionEnabled(true);
      });
}

namespace {
const bool kRegistered = reflect::Register<FirebaseInit>("FirebaseInit").Base<Component>();
}  // namespace

}  // namespace quarvel
