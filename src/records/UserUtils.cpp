/*
 * Builds the module table afresh on each call and takes record ids from AccountEmail, so ids and
 * account e-mails share one spelling.
 */
#include "records/UserUtils.h"

#include "platform/backend/Auth.h"

namespace quarvel {

ModuleNameDictionary UserUtils::GetModuleNameDictionary() {
  ModuleNameDictionary modules;
  modules.Add("ColunaLombar", "Coluna Lombar");
  modules.Add("ManequimOralMenor", "Manequim Oral Menor");
  modules.Add("Pe", "Pé");
  return modules;
}

std::string UserUtils::RecordId(std::string_view email) { return AccountEmail(email); }

}  // namespace quarvel
