/*
 * Treats the front of the list as the current coil: adding and removing both end in
 * CheckCurrentBobina, which reads the front anew and activates it. Changes made directly to the
 * public list take effect only at the next such call.
 */
#include "coil/BobinaManager.h"

#include <algorithm>

#include "platform/reflect/Register.h"

namespace quarvel {

void BobinaManager::AddToList(Ref<Transform> bobina) {
  bobinas.push_back(std::move(bobina));
  CheckCurrentBobina();
}

void BobinaManager::RemoveFromList(Ref<Transform> bobina) {
  // Erases the first match only, so a coil added twice stays listed once. It is still deactivated
  // below, but the check turns it on again if it is now at the front.
  auto it = std::find_if(bobinas.begin(), bobinas.end(), [&](const Ref<Transform>& b) { return b == bobina; });
  if (it != bobinas.end()) bobinas.erase(it);
  if (bobina) bobina->gameObject()->SetActive(false);
  CheckCurrentBobina();
}

void BobinaManager::CheckCurrentBobina() {
  if (bobinas.empty()) {
    currentBobina = nullptr;
    return;
  }
  currentBobina = bobinas.front();
  if (currentBobina) currentBobina->gameObject()->SetActive(true);
}

namespace {

const bool kRegistered = reflect::Register<BobinaManager>("BobinaManager")
                             .Base<Component>()
                             .Field("currentBobina", &BobinaManager::currentBobina)
                             .Field("bobinas", &BobinaManager::bobinas)
                             .Method("AddToList", &BobinaManager::AddToList)
                             .Method("RemoveFromList", &BobinaManager::RemoveFromList);

}  // namespace

}  // namespace quarvel
