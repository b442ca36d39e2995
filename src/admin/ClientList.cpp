#include "admin/ClientList.h"

#include "admin/ClientEditPrefab.h"
#include "admin/FiltroPesquisa.h"
#include "admin/MailOutbox.h"
#include "platform/core/Log.h"
#include "platform/reflect/Instantiate.h"
#include "platform/reflect/Register.h"
#include "platform/ui/Text.h"
#include "records/EnumExtensionMethods.h"

namespace quarvel {

void ClientList::Start() {
  if (pendingMessages) pendingMessages->gameObject()->SetActive(false);
  Backend backend = Backend::Default();
  app = backend.app;
  auth = backend.auth;
  firestore = backend.documents;
  if (auth) {
    if (Ref<Account> current = auth->CurrentAccount()) loggedEmail = current->Email();
  }
  GetClient();
}

void ClientList::GetClient() {
  if (!firestore || loggedEmail.empty()) {
    Log::Error("nobody is signed in: no user is listed");
    return;
  }
  DocumentReference own(firestore, ResourcePath({"user_sheets", loggedEmail}));
  (void)own.Get().ContinueWithOnMainThread([self = Ref(this)](const Task<DocumentSnapshot>& read) {
    // The scene can be left while the read runs; without this test the callback would use a
    // component that is gone.
    if (!self) return;
    if (read.IsCanceled() || read.IsFaulted()) {
      Log::Error("the own record could not be read: {}", read.IsFaulted() ? read.GetError().message : "cancelled");
      return;
    }
    // A document that does not exist still gives a successful read, so it needs a test apart from
    // the fault check above.
    if (!read.Result().Exists()) {
      Log::Error("user record {} does not exist: no user is listed", self->loggedEmail);
      return;
    }
    Result<UserData> record = UserData::FromDocument(read.Result());
    if (!record.Ok()) {
      Log::Error("user record {} cannot be read: {}", self->loggedEmail, record.GetError().message);
      return;
    }
    // GetDocuments takes role and client from this field, so it must be set before the call.
    self->currentUserData = record.Value();
    self->GetDocuments();
  });
}

void ClientList::GetDocuments() {
  Result<UserRoleEnum> role = currentUserData.role();
  if (!role.Ok()) {
    Log::Error("the own record has no readable role: {}", role.GetError().message);
    return;
  }
  Query query;
  if (role.Value() == UserRoleEnum::Admin) {
    query = firestore->Collection("user_sheets").OrderBy("info.client");
    ShowPendingMessages();
  } else if (role.Value() == UserRoleEnum::Client_Admin) {
    const std::optional<std::string> client = currentUserData.client();
    if (!client) {
      Log::Error("the own record has no client: no user is listed");
      return;
    }
    query = firestore->Collection("user_sheets")
                .WhereEqualTo("info.client", Value(*client))
                .WhereEqualTo("info.role", Value(static_cast<int>(UserRoleEnum::Client_User)));
  } else {
    return;  // a Client_User manages nobody
  }
  (void)query.Get().ContinueWithOnMainThread([self = Ref(this)](const Task<QuerySnapshot>& found) {
    if (!self) return;
    if (found.IsCanceled() || found.IsFaulted()) {
      Log::Error("the user list could not be read: {}", found.IsFaulted() ? found.GetError().message : "cancelled");
      return;
    }
    for (const DocumentSnapshot& document : found.Result()) {
      if (document.Exists()) {
        self->InstanciateUser(document.Id());
        self->ShowDetails(document);
      } else {
        Log::Info("Documento não existe.");
      }
    }
    if (self->filtroPesquisa) self->filtroPesquisa->Refresh();
  });
}

void ClientList::ShowPendingMessages() {
  if (!pendingMessages) return;
  (void)MailOutbox::CountPending(firestore).ContinueWithOnMainThread([self =
                                                                          Ref(this)](const Task<std::size_t>& count) {
    if (!self || !self->pendingMessages) return;
    if (!count.IsCompletedSuccessfully()) {
      Log::Error("the mail outbox could not be read: {}", count.IsFaulted() ? count.GetError().message : "cancelled");
      return;
    }
    self->pendingMessages->text = "Mensagens pendentes: " + std::to_string(count.Result());
    self->pendingMessages->gameObject()->SetActive(true);
  });
}

void ClientList::ShowDetails(const DocumentSnapshot& document) {
  if (!lastRow_) return;
  Ref<ClientEditPrefab> prefab = lastRow_->GetComponent<ClientEditPrefab>();
  if (!prefab) return;
  Result<UserData> record = UserData::FromDocument(document);
  if (!record.Ok()) return;
  std::string details = record.Value().client().value_or("");
  if (Result<UserRoleEnum> role = record.Value().role(); role.Ok()) {
    details += (details.empty() ? "" : " · ") + EnumExtensions::EnumExtensionMethods::GetDescription(role.Value());
  }
  prefab->SetDetails(details);
}

void ClientList::InstanciateUser(const std::string& userID) {
  lastRow_.Reset();
  if (!clientPrefab) return;
  Ref<SceneObject> row = Instantiate(clientPrefab, content);
  if (!row) return;
  lastRow_ = row;
  row->name = userID;
  if (Ref<ClientEditPrefab> prefab = row->GetComponent<ClientEditPrefab>()) prefab->UpdateUserName(userID);
  if (filtroPesquisa) filtroPesquisa->AddObjectToList(row);
}

namespace {
const bool kRegistered = reflect::Register<ClientList>("ClientList")
                             .Base<Component>()
                             .Field("clientPrefab", &ClientList::clientPrefab)
                             .Field("content", &ClientList::content)
                             .Field("filtroPesquisa", &ClientList::filtroPesquisa)
                             .Field("pendingMessages", &ClientList::pendingMessages);
}  // namespace

}  // namespace quarvel
