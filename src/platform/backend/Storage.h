// The file storage: references by path ("owner@x.com/project/model.obj"), children by name, the
// text form "gs://<bucket>/<path>", download of an object to a local file, upload and listing.
// References are cheap values naming their storage; calls return Tasks that end on the
// storage's own thread, completed, faulted with a BackendError of StorageError codes (2 no such
// object, 1 local file or path refused), or cancelled.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/backend/BackendError.h"
#include "platform/core/Task.h"

namespace quarvel {

class FileStorage;

// Progress of one download: bytes received so far and the object's size in bytes (0 while it is
// not known). Called on the storage's own thread, at least once at the start (received 0) and
// once when every byte is in (received == total), never after the download's task has ended.
using DownloadProgress = std::function<void(std::uint64_t received, std::uint64_t total)>;

class StorageReference {
 public:
  StorageReference() = default;
  // Empty segments (leading, trailing or doubled slashes) are dropped; "." and ".." segments
  // and backslashes make the reference invalid, and every call on it faults.
  StorageReference(std::shared_ptr<FileStorage> storage, std::string_view path);

  [[nodiscard]] bool IsValid() const { return storage_ != nullptr && valid_; }
  [[nodiscard]] StorageReference Child(std::string_view name) const;
  [[nodiscard]] const std::string& FullPath() const { return path_; }
  [[nodiscard]] std::string Name() const;
  [[nodiscard]] std::string Bucket() const;
  [[nodiscard]] std::string ToString() const;  // "gs://<bucket>/<path>"

  // Writes the object to exactly `localFile` (replacing it) and completes with its size; a
  // missing object faults ObjectNotFound and leaves the local file as it was. The bytes are
  // received outside the folder of `localFile` and moved into place whole, so that folder never
  // holds a partial file. `progress`, when set, hears how far the download is.
  [[nodiscard]] Task<std::uint64_t> GetFile(const std::filesystem::path& localFile,
                                            DownloadProgress progress = {}) const;
  // Uploads a regular file of at most kLargestUpload bytes; anything else faults at once.
  static constexpr std::uint64_t kLargestUpload = std::uint64_t{2} << 30;
  [[nodiscard]] Task<void> PutFile(const std::filesystem::path& localFile) const;
  [[nodiscard]] Task<void> PutBytes(std::string bytes) const;
  // Paths of every object under this reference, sorted.
  [[nodiscard]] Task<std::vector<std::string>> ListAll() const;

 private:
  std::shared_ptr<FileStorage> storage_;
  std::string path_;
  bool valid_ = false;
};

class FileStorage : public std::enable_shared_from_this<FileStorage> {
 public:
  virtual ~FileStorage() = default;
  [[nodiscard]] StorageReference Reference(std::string_view path = {});

  [[nodiscard]] virtual std::string Bucket() const = 0;
  // As StorageReference::GetFile; `progress` may be empty.
  [[nodiscard]] virtual Task<std::uint64_t> Download(const std::string& objectPath,
                                                     const std::filesystem::path& localFile,
                                                     DownloadProgress progress) = 0;
  [[nodiscard]] virtual Task<void> Upload(const std::string& objectPath, std::string bytes) = 0;
  [[nodiscard]] virtual Task<std::vector<std::string>> List(const std::string& prefix) = 0;
};

}  // namespace quarvel
