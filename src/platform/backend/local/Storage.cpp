// The file storage of the embedded backend: one file per object under the objects folder, each
// written to a temporary file and renamed into place, so no reader sees half an object.
#include <algorithm>
#include <fstream>
#include <system_error>

#include "platform/backend/local/Core.h"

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

class LocalStorage final : public FileStorage {
 public:
  explicit LocalStorage(std::shared_ptr<Core> core) : core_(std::move(core)) {}

  std::string Bucket() const override { return core_->Options().bucket; }

  Task<std::uint64_t> Download(const std::string& objectPath, const std::filesystem::path& localFile) override {
    return core_->Run<std::uint64_t>([core = core_, objectPath, localFile]() -> Result<std::uint64_t> {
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
      // Copy beside the target and rename, so a failed copy never leaves a partial file there.
      const std::filesystem::path partial = folder / (localFile.filename().string() + ".part-" + RandomId(8));
      std::filesystem::copy_file(source.Value(), partial, std::filesystem::copy_options::overwrite_existing, ec);
      if (!ec) std::filesystem::rename(partial, localFile, ec);
      if (ec) {
        std::error_code ignored;
        std::filesystem::remove(partial, ignored);
        return StorageFailure(StorageError::Unknown, "cannot write \"" + localFile.string() + "\": " + ec.message());
      }
      return static_cast<std::uint64_t>(std::filesystem::file_size(localFile, ec));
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

std::shared_ptr<FileStorage> MakeStorage(std::shared_ptr<Core> core) {
  return std::make_shared<LocalStorage>(std::move(core));
}

}  // namespace quarvel::local
