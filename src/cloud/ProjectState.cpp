/*
 * Derives a project's row text from the disk and words the messages of downloads and imports.
 * RecordDownloadOutcome and StoredProjectState are the two ends of one note file: the reason the
 * first writes is what the second shows after "Falhou: ". Nothing is cached here, so each query
 * looks at the disk afresh.
 */
#include "cloud/ProjectState.h"

#include <cmath>
#include <filesystem>
#include <system_error>

#include "cloud/CloudNames.h"
#include "platform/backend/BackendError.h"
#include "platform/core/Log.h"
#include "platform/core/SafeFiles.h"

namespace quarvel::cloud {

namespace {

// A note is one short line; anything longer was not written by us.
constexpr std::uint64_t kMaxNoteBytes = 512;

// The name must have passed IsValidLocalName: an absolute right operand such as "/x" would replace
// the data folder altogether.
std::filesystem::path NotePath(std::string_view dataFolder, std::string_view projectName) {
  return std::filesystem::path(dataFolder) / kStateFolderName / std::filesystem::path(projectName);
}

}  // namespace

std::string StoredProjectState(std::string_view dataFolder, std::string_view projectName,
                               const std::vector<std::string>& fileNames) {
  if (!IsValidLocalName(projectName)) return "Não baixado";
  std::error_code ec;
  const std::filesystem::path note = NotePath(dataFolder, projectName);
  // A note wins over the files, even a complete set; one that is empty or cannot be read lets the
  // files decide.
  if (std::filesystem::is_regular_file(note, ec)) {
    Result<std::string> text = ReadFileSafely(note, kMaxNoteBytes);
    if (text.Ok() && !text.Value().empty()) return "Falhou: " + text.Value();
  }
  const std::optional<std::string> folder = ProjectFolder(dataFolder, projectName);
  if (!folder || !std::filesystem::is_directory(*folder, ec)) return "Não baixado";
  std::size_t wanted = 0;
  std::size_t present = 0;
  for (const std::string& name : fileNames) {
    // The extension starts at the first dot and its case matters, so "a.OBJ" and "bone.left.obj"
    // ("left.obj") are not counted.
    if (!IsValidLocalName(name) || FileExtension(name) != "obj") continue;
    ++wanted;
    if (std::filesystem::is_regular_file(JoinLocalPath(*folder, name), ec)) ++present;
  }
  // Tested before the zero case, so 0 of 0 wanted files reads "Baixado". With 3 wanted, 1 present
  // means an interrupted download and 0 means none.
  if (present == wanted) return "Baixado";
  return present == 0 ? "Não baixado" : "Falhou: download interrompido";
}

std::string DownloadingState(double fraction) {
  // NaN and infinities become 0, as converting them to int would be undefined. Rounding down keeps
  // 0.999 at 99%.
  const double clamped = std::isfinite(fraction) ? std::min(1.0, std::max(0.0, fraction)) : 0.0;
  return "Baixando " + std::to_string(static_cast<int>(std::floor(clamped * 100.0))) + "%";
}

std::string DownloadFailureReason(const Error& error, std::string_view fileName) {
  const std::string file(fileName);
  switch (static_cast<StorageError>(error.code)) {
    case StorageError::ObjectNotFound:
      return file + " não encontrado";
    case StorageError::Unauthenticated:
    case StorageError::Unauthorized:
      return file + " sem permissão";
    case StorageError::Cancelled:
      return file + " cancelado";
    default:
      return file + " não baixado";
  }
}

void RecordDownloadOutcome(std::string_view dataFolder, std::string_view projectName, std::string_view reason) {
  if (!IsValidLocalName(projectName)) return;
  const std::filesystem::path note = NotePath(dataFolder, projectName);
  std::error_code ec;
  // Without the removal an old failure would go on hiding a later success. Removing a note that
  // does not exist is no error.
  if (reason.empty()) {
    std::filesystem::remove(note, ec);
    return;
  }
  std::filesystem::create_directories(note.parent_path(), ec);
  const Status written = WriteFileAtomically(note, reason);
  if (!written.Ok())
    Log::Error("cannot keep the download state of " + std::string(projectName) + ": " + written.GetError().message);
}

std::string ImportProgressText(std::string_view fileName, std::size_t number, std::size_t count) {
  return "Importando " + std::string(fileName) + " (" + std::to_string(number) + " de " + std::to_string(count) + ")";
}

std::string ImportSummaryText(std::size_t imported, std::size_t skipped) {
  std::string text = std::to_string(imported) + (imported == 1 ? " modelo importado" : " modelos importados");
  if (skipped > 0)
    text += ", " + std::to_string(skipped) + (skipped == 1 ? " arquivo ignorado" : " arquivos ignorados");
  return text;
}

bool HoldsAnyFile(std::string_view folder) {
  std::error_code ec;
  // A folder that is missing or cannot be opened ends the loop at once and gives false; subfolders
  // are not entered.
  for (std::filesystem::directory_iterator it(std::filesystem::path(folder), ec), end; !ec && it != end;
       it.increment(ec)) {
    std::error_code kind;
    if (it->is_regular_file(kind)) return true;
  }
  return false;
}

}  // namespace quarvel::cloud
