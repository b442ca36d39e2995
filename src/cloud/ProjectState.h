// What a project row says about the project's local copy ("Baixado", "Não baixado",
// "Falhou: …", "Baixando 42%"), read from the project's folder and a small failure note kept
// beside the projects folder (never inside a project's folder, whose every file the viewer
// imports). The note outlives the app, so a failure still shows on the next visit. Main thread;
// the notes are written atomically.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Error.h"

namespace quarvel::cloud {

// The folder under the data folder that holds one failure note per project.
inline constexpr std::string_view kStateFolderName = "project-state";

// The state of a project that no download is fetching now. `fileNames` is the project's list
// (its map's values): "Falhou: REASON" when the last download left a note; "Baixado" when every
// listed .obj file is in the folder (or, with no .obj listed, when the folder exists);
// "Falhou: download interrompido" when only some are (a download cut short by a quit); else
// "Não baixado".
[[nodiscard]] std::string StoredProjectState(std::string_view dataFolder, std::string_view projectName,
                                             const std::vector<std::string>& fileNames);

// "Baixando N%" for the share of the project fetched so far (0 to 1, rounded down).
[[nodiscard]] std::string DownloadingState(double fraction);

// The short Portuguese reason shown after "Falhou: " for a file whose download ended in `error`.
[[nodiscard]] std::string DownloadFailureReason(const Error& error, std::string_view fileName);

// Keeps `reason` as the project's failure note, or (an empty reason) removes the note. A note
// that cannot be written is logged; the row then shows what the folder says.
void RecordDownloadOutcome(std::string_view dataFolder, std::string_view projectName, std::string_view reason);

// The import's line for file `number` of `count` ("Importando a.obj (2 de 3)") and its summary
// at the end ("2 modelos importados, 1 arquivo ignorado").
[[nodiscard]] std::string ImportProgressText(std::string_view fileName, std::size_t number, std::size_t count);
[[nodiscard]] std::string ImportSummaryText(std::size_t imported, std::size_t skipped);

// True when the folder holds at least one regular file: something the viewer can import.
[[nodiscard]] bool HoldsAnyFile(std::string_view folder);

}  // namespace quarvel::cloud
