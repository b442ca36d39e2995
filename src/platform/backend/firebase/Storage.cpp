// The files of the hosted backend over the file storage's REST API: downloads written apart from the
// target and renamed into place, uploads and paged listings.
#include <algorithm>
#include <cstdio>

#include "platform/backend/firebase/Core.h"

namespace quarvel::firebase {

namespace {

// Each operation builds a request through the shared Core and returns a task at once; the
// completion callback settles that task exactly one way: result, error or cancelled.
class FirebaseStorage final : public FileStorage {
 public:
  explicit FirebaseStorage(std::shared_ptr<Core> core) : core_(std::move(core)) {}

  std::string Bucket() const override { return core_->Options().storageBucket; }

  // The empty flag means the caller has no way to cancel this download.
  Task<std::uint64_t> Download(const std::string& objectPath, const std::filesystem::path& localFile,
                               DownloadProgress progress) override {
    return DownloadWithProgress(objectPath, localFile, std::move(progress), {});
  }

  Task<std::uint64_t> DownloadWithProgress(const std::string& objectPath, const std::filesystem::path& localFile,
                                           DownloadProgress progress, CancelFlag cancel) {
    TaskCompletionSource<std::uint64_t> source;
    std::error_code ec;
    // A bare name such as "a.bin" has no parent, so the current folder stands in for it.
    const std::filesystem::path folder = localFile.has_parent_path() ? localFile.parent_path() : ".";
    // The error code overload keeps a missing folder from throwing. A path ending in a slash has
    // no file name and is refused here too.
    if (localFile.filename().empty() || !std::filesystem::is_directory(folder, ec)) {
      source.SetError(
          BackendError(StorageError::Unknown, "cannot write \"" + localFile.string() + "\": no such folder"));
      return source.GetTask();
    }
    // Written in the folder above the target's and renamed into place, so a failed or cancelled
    // transfer never leaves a partial file where the caller looks, and the target's folder (whose
    // every file may be read as a model) never holds one.
    const std::filesystem::path staging = std::filesystem::absolute(folder, ec).parent_path();
    // For /data/models/a.bin this is /data/.a.bin.part- plus a random suffix, so two downloads of
    // one object do not write to the same partial file. The path is shared because the callback
    // outlives this function.
    auto partial = std::make_shared<std::filesystem::path>(
        staging / ("." + localFile.filename().string() + ".part-" + RandomSuffix()));
    auto file = std::make_shared<std::FILE*>(std::fopen(partial->c_str(), "wb"));
    if (*file == nullptr) {
      source.SetError(BackendError(StorageError::Unknown, "cannot write \"" + partial->string() + "\""));
      return source.GetTask();
    }
    Core* core = core_.get();
    HttpRequest request = core->Request("GET", core->DownloadUrl(objectPath), true);
    request.cancel = std::move(cancel);
    request.progress = std::move(progress);
    // A short write, as on a full disk, returns false and stops the transfer. Bodies other than
    // 2xx bypass the sink, so the service's error text stays in the response for StorageFailure.
    request.sink = [file](std::string_view bytes) {
      return std::fwrite(bytes.data(), 1, bytes.size(), *file) == bytes.size();
    };
    core->SendData(
        std::move(request), core->StorageEmulated(), "Firebase",
        [source, file, partial, localFile, objectPath](HttpResponse response) {
          // Closing comes before any remove or rename: it flushes the buffered bytes, and some
          // systems refuse to move an open file. A failed close means data was lost, so its result
          // decides below whether the file may be used.
          const bool closed = std::fclose(*file) == 0;
          std::error_code error;
          // Cancellation is tested ahead of IsSuccess, so the task ends cancelled instead of with
          // an error.
          if (response.canceled) {
            std::filesystem::remove(*partial, error);
            source.SetCanceled();
            return;
          }
          if (!IsSuccess(response)) {
            std::filesystem::remove(*partial, error);
            source.SetError(StorageFailure(response, objectPath));
            return;
          }
          // The rename replaces an existing target in one step. If it fails, for example because
          // the two folders lie on different file systems, the partial file is removed and the old
          // target stays.
          if (closed) std::filesystem::rename(*partial, localFile, error);
          if (!closed || error) {
            std::filesystem::remove(*partial, error);
            source.SetError(BackendError(StorageError::Unknown, "cannot write \"" + localFile.string() + "\""));
            return;
          }
          source.SetResult(static_cast<std::uint64_t>(std::filesystem::file_size(localFile, error)));
        });
    return source.GetTask();
  }

  // The whole content is held in memory and moved into the request body. No cancel flag is set
  // here.
  Task<void> Upload(const std::string& objectPath, std::string bytes) override {
    TaskCompletionSource<void> source;
    Core* core = core_.get();
    HttpRequest request = core->Request("POST", core->UploadUrl(objectPath), true);
    request.headers.push_back("Content-Type: application/octet-stream");
    request.body = std::move(bytes);
    core->SendData(std::move(request), core->StorageEmulated(), "Firebase",
                   [source, objectPath](HttpResponse response) {
                     if (response.canceled) {
                       source.SetCanceled();
                     } else if (!IsSuccess(response)) {
                       source.SetError(StorageFailure(response, objectPath));
                     } else {
                       source.SetResult();
                     }
                   });
    return source.GetTask();
  }

  // Pages are fetched one after another, each from the completion of the one before. The task
  // settles after the last page; a failure on a later page discards the names gathered so far.
  Task<std::vector<std::string>> List(const std::string& prefix) override {
    TaskCompletionSource<std::vector<std::string>> source;
    ListPage(prefix, {}, {}, source);
    return source.GetTask();
  }

 private:
  // `sofar` carries the names through the chain of pages, and the copies of `source` all refer to
  // the one task that List returned.
  void ListPage(std::string prefix, std::string pageToken, std::vector<std::string> sofar,
                TaskCompletionSource<std::vector<std::string>> source) {
    Core* core = core_.get();
    HttpRequest request = core->Request("GET", core->ListUrl(prefix, pageToken), true);
    // Keeps this object, and through it the Core, alive until the callback has run, even if the
    // caller lets go of the storage between pages. It requires the object to be owned by a
    // shared_ptr, as MakeStorage arranges.
    auto self = std::static_pointer_cast<FirebaseStorage>(shared_from_this());
    core->SendData(
        std::move(request), core->StorageEmulated(), "Firebase",
        [self, prefix, sofar = std::move(sofar), source](HttpResponse response) mutable {
          if (response.canceled) {
            source.SetCanceled();
            return;
          }
          if (!IsSuccess(response)) {
            source.SetError(StorageFailure(response, prefix));
            return;
          }
          // A 2xx with another content type is refused before decoding, so a web page sent in
          // place of the listing gets an error that says so.
          if (!IsJsonContentType(response.contentType)) {
            source.SetError(BackendError(StorageError::Unknown, WrongContent(response, "file storage").message));
            return;
          }
          auto page = DecodeStorageList(response.body);
          if (!page.Ok()) {
            source.SetError(BackendError(StorageError::Unknown, page.GetError().message));
            return;
          }
          // The listing matches by text prefix; keep the object itself and what lies
          // under it as a folder.
          for (auto& name : page.Value().names) {
            // With the prefix "models/a", "models/a" and "models/a/x.bin" are kept and "models/ab"
            // is dropped. An empty prefix keeps all names.
            if (prefix.empty() || name == prefix || name.rfind(prefix + "/", 0) == 0) {
              sofar.push_back(std::move(name));
            }
          }
          // A page may contribute no names and still carry a token, so the token alone decides
          // whether to go on.
          if (!page.Value().nextPageToken.empty()) {
            self->ListPage(prefix, page.Value().nextPageToken, std::move(sofar), source);
            return;
          }
          // Sorting has to come first, because std::unique removes just neighbouring duplicates.
          std::sort(sofar.begin(), sofar.end());
          sofar.erase(std::unique(sofar.begin(), sofar.end()), sofar.end());
          source.SetResult(std::move(sofar));
        });
  }

  std::shared_ptr<Core> core_;
};

}  // namespace

std::shared_ptr<FileStorage> MakeStorage(std::shared_ptr<Core> core) {
  return std::make_shared<FirebaseStorage>(std::move(core));
}

// The cast is unchecked: `storage` must be an object made by MakeStorage, since another
// FileStorage here would be undefined behaviour.
Task<std::uint64_t> DownloadWithProgress(FileStorage& storage, const std::string& objectPath,
                                         const std::filesystem::path& localFile, DownloadProgress progress,
                                         CancelFlag cancel) {
  return static_cast<FirebaseStorage&>(storage).DownloadWithProgress(objectPath, localFile, std::move(progress),
                                                                     std::move(cancel));
}

}  // namespace quarvel::firebase
