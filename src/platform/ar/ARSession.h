// The AR session's global state and its change event, as the face tracking reports it: a source
// moves the state from Ready through SessionInitializing to SessionTracking when it runs, and
// back when it stops. Statics, main thread only; the state goes back to None at engine shutdown.
#pragma once

#include "platform/engine/Event.h"

namespace quarvel {

enum class ARSessionState {
  None = 0,
  Unsupported = 1,
  CheckingAvailability = 2,
  NeedsInstall = 3,
  Installing = 4,
  Ready = 5,
  SessionInitializing = 6,
  SessionTracking = 7,
};

struct ARSessionStateChangedEventArgs {
  ARSessionState state = ARSessionState::None;
};

class ARSession {
 public:
  [[nodiscard]] static ARSessionState state() { return state_; }
  // Sets the state and, when it changed, raises stateChanged with the new state.
  static void SetState(ARSessionState value);
  [[nodiscard]] static Event<ARSessionStateChangedEventArgs>& stateChanged() { return stateChanged_; }

 private:
  friend class FaceTracking;  // resets the state at shutdown
  static ARSessionState state_;
  static Event<ARSessionStateChangedEventArgs> stateChanged_;
};

}  // namespace quarvel
