// The file storage of the embedded backend: one file per object under the objects folder, each
// written to a temporary file and renamed into place, so no reader sees half an object; downloads
// are staged the same way outside the target's folder.
#include <algorithm>
#include <chrono>
#include <fstream>
#include <system_error>
#include <vector>

#include "platform/backend/local/Core.h"
#include "platform/core/Log.h"

namespace quarvel::local {

namespace {

Error StorageFailure(StorageError code, std::string text) { return BackendError(code, std::move(text)); }

// The object's file, or an error when the path could leave the objects folder.
Result<std::filesystem::path> ObjectFile(const Core& core, const std::string& objectPath) {
  std::filesystem::path file = core.ObjectsRoot();
  std::size_t start = 0;
  bool any = false;
  while (start <= objectPath.size()) {
    std::size_t slash = objectPath.find('/', start);
    if (slash == std::string::npos) slash = objectPath.size();
    const std::string segment = objectPath.substr(start, slash - start);
    if (segment.empty() || segment == "." || segment == ".." || segment.find('\\') != std::string::npos ||
        segment.find('\0') != std::string::npos) {
      return StorageFailure(StorageError::Unknown, "invalid storage path \"" + objectPath + "\"");
    }
    file /= segment;
    any = true;
    start = slash + 1;
  }
  if (!any) return StorageFailure(StorageError::Unknown, "empty storage path");
  return file;
}

constexpr int kCrossDevice = 1;

// Copies `source` into a new file of `staging` in pieces, telling `progress`, and renames it to
// `target`; the staging file goes when anything fails. kCrossDevice when the rename cannot cross
// to the target's file system.
Result<std::uint64_t> Fetch(const std::filesystem::path& source, const std::filesystem::path& staging,
                            const std::filesystem::path& target, const DownloadProgress& progress) {
  std::error_code ec;
  const std::uint64_t total = std::filesystem::file_size(source, ec);
  if (ec) return Error(0, ec.message());
  const std::filesystem::path partial = staging / (".download-" + RandomId(12));
  std::uint64_t received = 0;
  {
    std::ifstream in(source, std::ios::binary);
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    if (!in || !out) return Error(0, "cannot open the staging file");
    if (progress) progress(0, total);
    std::vector<char> piece(std::size_t{1} << 20);
    while (in) {
      in.read(piece.data(), static_cast<std::streamsize>(piece.size()));
      const std::streamsize got = in.gcount();
      if (got <= 0) break;
      out.write(piece.data(), got);
      if (!out) break;
      received += static_cast<std::uint64_t>(got);
      if (progress) progress(received, std::max(total, received));
    }
    out.close();
    if (!out || received != total) {
      std::filesystem::remove(partial, ec);
      return Error(0, "the copy stopped short");
    }
  }
  std::filesystem::rename(partial, target, ec);
  if (ec) {
    std::error_code ignored;
    std::filesystem::remove(partial, ignored);
    return Error(ec == std::errc::cross_device_link ? kCrossDevice : 0, ec.message());
  }
  return received;
}

// A live transfer copies a local file in pieces of a megabyte and touches its staging file with
// each one; an hour without a write means its process is gone.
constexpr std::chrono::hours kStagingStaleAfter{1};

class LocalStorage final : public FileStorage {
 public:
  explicit LocalStorage(std::shared_ptr<Core> core) : core_(std::move(core)) {}

  std::string Bucket() const override { return core_->Options().bucket; }

  Task<std::uint64_t> Download(const std::string& objectPath, const std::filesystem::path& localFile,
                               DownloadProgress progress) override {
    return core_->Run<std::uint64_t>(
        [core = core_, objectPath, localFile, progress = std::move(progress)]() -> Result<std::uint64_t> {
          Result<std::filesystem::path> source = ObjectFile(*core, objectPath);
          if (!source.Ok()) return source.GetError();
          std::error_code ec;
          if (!std::filesystem::is_regular_file(source.Value(), ec)) {
            return StorageFailure(StorageError::ObjectNotFound, "Object \"" + objectPath + "\" does not exist.");
          }
          const std::filesystem::path folder = localFile.has_parent_path() ? localFile.parent_path() : ".";
          if (localFile.filename().empty() || !std::filesystem::is_directory(folder, ec)) {
            return StorageFailure(StorageError::Unknown, "cannot write \"" + localFile.string() + "\": no such folder");
          }
          // The bytes come in outside the target's folder (whose every file may be read as a model)
          // and are renamed into place whole. A staging folder on another file system than the
          // target falls back to the folder above the target's.
          std::filesystem::create_directories(core->IncomingRoot(), ec);
          Result<std::uint64_t> size = Fetch(source.Value(), core->IncomingRoot(), localFile, progress);
          if (!size.Ok() && size.GetError().code == kCrossDevice) {
            const std::filesystem::path above = std::filesystem::absolute(folder, ec).parent_path();
            size = Fetch(source.Value(), above, localFile, progress);
          }
          if (!size.Ok()) {
            return StorageFailure(StorageError::Unknown,
                                  "cannot write \"" + localFile.string() + "\": " + size.GetError().message);
          }
          return size;
        });
  }

  Task<void> Upload(const std::string& objectPath, std::string bytes) override {
    return core_->Run<void>([core = core_, objectPath, bytes = std::move(bytes)]() -> Status {
      Result<std::filesystem::path> target = ObjectFile(*core, objectPath);
      if (!target.Ok()) return target.GetError();
      std::error_code ec;
      std::filesystem::create_directories(target.Value().parent_path(), ec);
      std::filesystem::create_directories(core->IncomingRoot(), ec);
      const std::filesystem::path incoming = core->IncomingRoot() / RandomId(16);
      {
        std::ofstream out(incoming, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out) return StorageFailure(StorageError::Unknown, "cannot store \"" + objectPath + "\"");
      }
      std::filesystem::rename(incoming, target.Value(), ec);
      if (ec) {
        std::error_code ignored;
        std::filesystem::remove(incoming, ignored);
        return StorageFailure(StorageError::Unknown, "cannot store \"" + objectPath + "\": " + ec.message());
      }
      return OkStatus();
    });
  }

  Task<std::vector<std::string>> List(const std::string& prefix) override {
    return core_->Run<std::vector<std::string>>([core = core_, prefix]() -> Result<std::vector<std::string>> {
      std::filesystem::path folder = core->ObjectsRoot();
      if (!prefix.empty()) {
        Result<std::filesystem::path> at = ObjectFile(*core, prefix);
        if (!at.Ok()) return at.GetError();
        folder = at.Value();
      }
      std::vector<std::string> paths;
      std::error_code ec;
      if (std::filesystem::is_regular_file(folder, ec)) return std::vector<std::string>{prefix};
      if (!std::filesystem::is_directory(folder, ec)) return paths;
      for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
           !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_regular_file(ec)) {
          paths.push_back(std::filesystem::relative(it->path(), core->ObjectsRoot(), ec).generic_string());
        }
      }
      std::sort(paths.begin(), paths.end());
      return paths;
    });
  }

 private:
  std::shared_ptr<Core> core_;
};

}  // namespace

void RemoveStaleStagingFiles(const Core& core) {
  const auto now = std::chrono::system_clock::time_point(std::chrono::milliseconds(core.NowMs()));
  std::error_code ec;
  std::size_t removed = 0;
  for (auto it = std::filesystem::directory_iterator(core.IncomingRoot(), ec);
       !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    std::error_code fileError;
    if (!it->is_regular_file(fileError) || it->is_symlink(fileError)) continue;
#ifdef __EMSCRIPTEN__
    // Its C++ library's file clock has no to_sys; it counts from the same epoch as the system's.
    const auto written =
        std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
            it->last_write_time(fileError).time_since_epoch()));
#else
    const auto written = std::chrono::file_clock::to_sys(it->last_write_time(fileError));
#endif
    if (fileError || now - written < kStagingStaleAfter) continue;
    if (std::filesystem::remove(it->path(), fileError)) ++removed;
  }
  if (removed > 0) Log::Info("local backend: removed {} staging files left by interrupted transfers", removed);
}

std::shared_ptr<FileStorage> MakeStorage(std::shared_ptr<Core> core) {
  return std::make_shared<LocalStorage>(std::move(core));
}

}  // namespace quarvel::local
