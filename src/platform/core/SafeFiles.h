// Reading and writing files whose paths come from outside (settings, command lines, downloads):
// a read opens only regular files, never blocks on a FIFO or a device and stops at a size the
// caller sets; a write replaces its target whole or not at all, through a temporary file of its
// own that no planted link can redirect. Plain system calls on the calling thread; no state.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/core/Error.h"

namespace quarvel {

// An open file descriptor, closed when the holder goes.
class FileHandle {
 public:
  FileHandle() = default;
  explicit FileHandle(int fd) : fd_(fd) {}
  FileHandle(FileHandle&& other) noexcept : fd_(other.Release()) {}
  FileHandle& operator=(FileHandle&& other) noexcept;
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  ~FileHandle();

  [[nodiscard]] int Get() const { return fd_; }
  [[nodiscard]] bool IsOpen() const { return fd_ >= 0; }
  int Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_ = -1;
};

// An opened regular file and its size at the time it was opened.
struct OpenedFile {
  FileHandle handle;
  std::uint64_t size = 0;
};

// Opens `path` for reading when it is a regular file (a link to one is followed) of at most
// `maxBytes` bytes. The open itself does not block: a FIFO, a device, a socket or a folder is
// refused with an error naming the path and what it is; the handle reads in blocking mode.
[[nodiscard]] Result<OpenedFile> OpenRegularFile(const std::filesystem::path& path, std::uint64_t maxBytes);

// The whole content of a regular file of at most `maxBytes` bytes (as OpenRegularFile; a file
// that grows past the bound while it is read is refused too).
[[nodiscard]] Result<std::string> ReadFileSafely(const std::filesystem::path& path, std::uint64_t maxBytes);

// Replaces `file` with `contents`: the bytes go to a new temporary file beside it (created
// exclusively, links not followed), are flushed to disk and renamed over `file`. A target that
// exists and is not a regular file (a FIFO, a device, a folder, a link to one of them) is refused
// and left as it was; on any failure the temporary is removed and `file` is unchanged.
[[nodiscard]] Status WriteFileAtomically(const std::filesystem::path& file, std::string_view contents);

}  // namespace quarvel
