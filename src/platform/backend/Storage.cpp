/*
 * Turns slash-separated text into a normalized object path and passes calls on that path to the
 * storage the reference shares. Validity is settled once, when the path is parsed; calls that
 * reach the storage check it first and otherwise return an already faulted task.
 */
#include "platform/backend/Storage.h"

#include "platform/core/SafeFiles.h"

namespace quarvel {

namespace {
template <class T>
Task<T> Refused(const std::string& path) {
  return Task<T>::FromError(BackendError(StorageError::Unknown, "invalid storage path \"" + path + "\""));
}
}  // namespace

StorageReference::StorageReference(std::shared_ptr<FileStorage> storage, std::string_view path)
    : storage_(std::move(storage)), valid_(true) {
  // The bound is <= so that a path without a trailing slash still ends cleanly: the last segment
  // sets start to size + 1. "/a//b/" becomes "a/b".
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t slash = path.find('/', start);
    if (slash == std::string_view::npos) slash = path.size();
    const std::string_view segment = path.substr(start, slash - start);
    if (!segment.empty()) {
      if (segment == "." || segment == ".." || segment.find('\\') != std::string_view::npos ||
          segment.find('\0') != std::string_view::npos) {
        // Parsing goes on after a bad segment, so path_ keeps the full text for the error message.
        valid_ = false;
      }
      if (!path_.empty()) path_ += '/';
      path_ += segment;
    }
    start = slash + 1;
  }
}

StorageReference StorageReference::Child(std::string_view name) const {
  // Parsing the joined text again drops the leading slash an empty parent gives, and lets name
  // hold several segments.
  StorageReference child(storage_, path_ + "/" + std::string(name));
  child.valid_ = child.valid_ && valid_;
  return child;
}

std::string StorageReference::Name() const {
  const auto slash = path_.rfind('/');
  return slash == std::string::npos ? path_ : path_.substr(slash + 1);
}

std::string StorageReference::Bucket() const { return storage_ ? storage_->Bucket() : std::string(); }

std::string StorageReference::ToString() const { return "gs://" + Bucket() + "/" + path_; }

Task<std::uint64_t> StorageReference::GetFile(const std::filesystem::path& localFile, DownloadProgress progress) const {
  if (!IsValid() || path_.empty()) return Refused<std::uint64_t>(path_);
  return storage_->Download(path_, localFile, std::move(progress));
}

Task<void> StorageReference::PutFile(const std::filesystem::path& localFile) const {
  if (!IsValid() || path_.empty()) return Refused<void>(path_);
  // The whole file is read into memory on the calling thread before the upload starts.
  Result<std::string> bytes = ReadFileSafely(localFile, kLargestUpload);
  if (!bytes.Ok()) return Task<void>::FromError(BackendError(StorageError::Unknown, bytes.GetError().message));
  return storage_->Upload(path_, std::move(bytes).Value());
}

Task<void> StorageReference::PutBytes(std::string bytes) const {
  if (!IsValid() || path_.empty()) return Refused<void>(path_);
  return storage_->Upload(path_, std::move(bytes));
}

Task<std::vector<std::string>> StorageReference::ListAll() const {
  // An empty path is accepted here, unlike in the transfers: it lists from the root.
  if (!IsValid()) return Refused<std::vector<std::string>>(path_);
  return storage_->List(path_);
}

// The storage must already be owned by a shared_ptr, or shared_from_this throws.
StorageReference FileStorage::Reference(std::string_view path) { return StorageReference(shared_from_this(), path); }

}  // namespace quarvel
