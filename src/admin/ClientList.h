// The list panel of the user-administration scene: one row per record the signed-in account
// manages (an Admin: every record that has a client, by client and e-mail; a Client_Admin: the
// Client_Users of its own client), each handed to the search filter. Read once per load of the
// scene. An Admin also sees how many notice mails wait in the outbox. Main thread.
#pragma once

#include <memory>
#include <string>

#include "platform/backend/App.h"
#include "platform/core/Ref.h"
#include "platform/engine/Component.h"
#include "records/UserData.h"

namespace quarvel {

class FiltroPesquisa;
class Text;
class Transform;

class ClientList : public Component {
 public:
  Ref<SceneObject> clientPrefab;  // a row carrying a ClientEditPrefab
  Ref<Transform> content;
  Ref<FiltroPesquisa> filtroPesquisa;
  Ref<Text> pendingMessages;  // "Mensagens pendentes: N", shown to an Admin only
  std::shared_ptr<DocumentStore> firestore;
  std::shared_ptr<AuthService> auth;
  std::shared_ptr<BackendApp> app;
  std::string loggedEmail;
  UserData currentUserData;

  void Start() override;

 private:
  void GetClient();
  void GetDocuments();
  void InstanciateUser(const std::string& userID);
  void ShowPendingMessages();
  // The second line of the row just made: the record's client and role.
  void ShowDetails(const DocumentSnapshot& document);

  Ref<SceneObject> lastRow_;
};

}  // namespace quarvel
