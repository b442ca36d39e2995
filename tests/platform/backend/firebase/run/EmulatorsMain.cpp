// quarvel-emulators: starts the auth and document database emulators and the loopback storage
// server as the tests do, prints the variables that point the app and quarvel-admin at them,
// and stops them all when its input closes (Ctrl+D) or it is interrupted.
#include <signal.h>
#include <unistd.h>
#include <iostream>

#include "Emulators.h"

int main() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  auto& emulators = quarvel::testing::Emulators::Shared();
  if (!emulators.Failure().empty()) {
    std::cerr << "quarvel-emulators: " << emulators.Failure() << "\n";
    return 1;
  }
  std::cout << "export FIREBASE_AUTH_EMULATOR_HOST=" << emulators.AuthHost() << "\n"
            << "export FIRESTORE_EMULATOR_HOST=" << emulators.FirestoreHost() << "\n"
            << "export FIREBASE_STORAGE_EMULATOR_HOST=" << emulators.Storage().Host() << "\n"
            << "# project " << quarvel::testing::kEmulatorProject << "; Ctrl+D or Ctrl+C stops them" << std::endl;
  // The input closing ends the wait as a signal does.
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  std::thread([] {
    char c;
    while (read(0, &c, 1) > 0) {
    }
    kill(getpid(), SIGTERM);
  }).detach();
  int received = 0;
  sigwait(&signals, &received);
  return 0;  // the emulators stop with the program
}
