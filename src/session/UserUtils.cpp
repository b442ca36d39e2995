/*
 * Builds the table that pairs three module keys with their display names, anew on each call.
 */
#include "session/UserUtils.h"

namespace quarvel {

ModuleNameDictionary UserUtils::GetModuleNameDictionary() {
  ModuleNameDictionary modules;
  modules.Add("ColunaLombar", "Coluna Lombar");
  modules.Add("ManequimOralMenor", "Manequim Oral Menor");
  modules.Add("Pe", "Pé");
  return modules;
}

}  // namespace quarvel
