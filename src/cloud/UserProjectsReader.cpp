/*
 * Fetches one document of the `user_projects` collection and prints its fields to the log, going
 * one map level deep. Start only launches the read; the printing happens in a continuation on the
 * main thread, and the component stores nothing.
 */
#include "cloud/UserProjectsReader.h"

#include <string>

#include "platform/backend/App.h"
#include "platform/backend/Documents.h"
#include "platform/core/CurrentSettings.h"
#include "platform/core/Log.h"
#include "platform/reflect/Register.h"

namespace quarvel {

void UserProjectsReader::Start() { GetFileName(); }

void UserProjectsReader::GetFileName() {
  const std::string id = CurrentSettings::Get().projectsReaderDocumentId;
  auto documents = Backend::Default().documents;
  if (!documents || id.empty()) {
    Log::Error("no projects document to read: no backend or no projectsReaderDocumentId");
    return;
  }
  DocumentReference document(documents, ResourcePath({"user_projects", id}));
  (void)document.Get().ContinueWithOnMainThread([self = Ref(this)](const Task<DocumentSnapshot>& read) {
    // The component may be destroyed before the read ends; nothing is logged then.
    if (!self) return;
    if (!read.IsCompletedSuccessfully()) {
      // Only a faulted read has an error to quote, so a cancelled one gets a fixed word.
      Log::Error("the projects document cannot be read: " +
                 (read.IsFaulted() ? read.GetError().message : std::string("cancelled")));
      return;
    }
    for (const auto& [name, value] : read.Result().GetData()) {
      Log::Info("CHAVE: " + name);
      const FieldMap* entries = value.AsMap();
      // A field that is not a map has only its name logged, without its value.
      if (entries == nullptr) continue;
      for (const auto& [key, entry] : *entries) Log::Info("\t" + key + " = " + entry.ToString());
    }
  });
}

namespace {

const bool kRegistered = reflect::Register<UserProjectsReader>("UserProjectsReader").Base<Component>();

}  // namespace

}  // namespace quarvel
