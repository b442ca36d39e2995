#include "platform/core/SafeFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <random>
#include <system_error>

namespace quarvel {

namespace {

// The files are read on worker threads too, where std::strerror may share one buffer between
// them; the category's message does not.
std::string SystemMessage(int error) { return std::generic_category().message(error); }

// What a file that is not regular is, for the message that refuses it.
std::string KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

Status WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return Error(errc::kIo, SystemMessage(errno));
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return OkStatus();
}

// Six letters that differ between calls and between processes.
std::string UniqueSuffix() {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  static std::atomic<std::uint64_t> calls{0};
  std::seed_seq seed{static_cast<std::uint64_t>(::getpid()), calls.fetch_add(1),
                     static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()),
                     static_cast<std::uint64_t>(std::random_device{}())};
  std::mt19937_64 random(seed);
  std::string suffix(6, 'a');
  for (char& c : suffix) c = kLetters[random() % (sizeof kLetters - 1)];
  return suffix;
}

}  // namespace

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.Release();
  }
  return *this;
}

FileHandle::~FileHandle() {
  if (fd_ >= 0) ::close(fd_);
}

Result<OpenedFile> OpenRegularFile(const std::filesystem::path& path, std::uint64_t maxBytes) {
  const std::string name = path.string();
  // Non-blocking, so that opening a FIFO with no writer returns at once; the type check below
  // refuses it before anything is read.
  FileHandle handle(::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (!handle.IsOpen()) return Error(errc::kIo, "cannot open " + name + ": " + SystemMessage(errno));
  struct stat info {};
  if (::fstat(handle.Get(), &info) != 0) return Error(errc::kIo, "cannot read " + name + ": " + SystemMessage(errno));
  if (!S_ISREG(info.st_mode)) return Error(errc::kIo, name + " is " + KindOf(info.st_mode) + ", not a file");
  const auto size = static_cast<std::uint64_t>(info.st_size);
  if (size > maxBytes) {
    return Error(errc::kIo,
                 name + " is too large (" + std::to_string(size) + " bytes; at most " + std::to_string(maxBytes) + ")");
  }
  const int flags = ::fcntl(handle.Get(), F_GETFL);
  if (flags < 0 || ::fcntl(handle.Get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
    return Error(errc::kIo, "cannot read " + name + ": " + SystemMessage(errno));
  }
  return OpenedFile{std::move(handle), size};
}

Result<std::string> ReadFileSafely(const std::filesystem::path& path, std::uint64_t maxBytes) {
  Result<OpenedFile> opened = OpenRegularFile(path, maxBytes);
  if (!opened.Ok()) return opened.GetError();
  const int fd = opened.Value().handle.Get();
  std::string bytes;
  try {
    bytes.resize(static_cast<std::size_t>(opened.Value().size));
    std::size_t got = 0;
    for (;;) {
      // One byte more than the bound is asked for, to see a file that grew past it.
      if (got == bytes.size()) {
        if (got > maxBytes) break;
        bytes.resize(std::min<std::uint64_t>(maxBytes + 1, std::max<std::uint64_t>(got * 2, got + 4096)));
      }
      const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
      if (n < 0) {
        if (errno == EINTR) continue;
        return Error(errc::kIo, "cannot read " + path.string() + ": " + SystemMessage(errno));
      }
      if (n == 0) break;
      got += static_cast<std::size_t>(n);
    }
    if (got > maxBytes) {
      return Error(errc::kIo, path.string() + " is too large (more than " + std::to_string(maxBytes) + " bytes)");
    }
    bytes.resize(got);
  } catch (const std::bad_alloc&) {
    return Error(errc::kIo, "not enough memory to read " + path.string());
  }
  return bytes;
}

Status WriteFileAtomically(const std::filesystem::path& file, std::string_view contents) {
  const std::string target = file.string();
  const auto failed = [&](const std::string& why) { return Error(errc::kIo, "cannot write " + target + ": " + why); };
  struct stat info {};
  if (::stat(target.c_str(), &info) == 0) {
    // Renaming over a FIFO or a device would silently swap what its readers see for a file.
    if (!S_ISREG(info.st_mode)) return failed("it is " + KindOf(info.st_mode) + ", not a file");
  } else if (errno != ENOENT) {
    return failed(SystemMessage(errno));
  }
  std::filesystem::path folder = file.parent_path();
  if (folder.empty()) folder = ".";
  std::string base = file.filename().string();
  if (base.empty()) return failed("the path names no file");
  // Room for the dot and the suffix within the longest name a folder takes.
  if (base.size() > 200) base.resize(200);
  std::string temporary;
  FileHandle handle;
  for (int attempt = 0; attempt < 100 && !handle.IsOpen(); ++attempt) {
    temporary = (folder / ("." + base + "." + UniqueSuffix() + ".partial")).string();
    // Exclusive and not through a link: a name planted beside the target cannot redirect us.
    handle = FileHandle(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!handle.IsOpen() && errno != EEXIST) return failed(SystemMessage(errno));
  }
  if (!handle.IsOpen()) return failed("no free temporary name beside it");
  const auto discard = [&](const std::string& why) {
    handle = FileHandle();
    ::unlink(temporary.c_str());
    return failed(why);
  };
  if (Status written = WriteAll(handle.Get(), contents); !written.Ok()) return discard(written.GetError().message);
  if (::fsync(handle.Get()) != 0) return discard(SystemMessage(errno));
  if (::close(handle.Release()) != 0) return discard(SystemMessage(errno));
  if (::rename(temporary.c_str(), target.c_str()) != 0) return discard(SystemMessage(errno));
  // The rename itself reaches the disk with the folder; a failure here loses nothing written.
  if (FileHandle dir(::open(folder.string().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)); dir.IsOpen()) {
    (void)::fsync(dir.Get());
  }
  return OkStatus();
}

}  // namespace quarvel
