#include "common/file_io.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <map>

#include "common/cp866.h"

namespace lodex {
namespace {

namespace fs = std::filesystem;

std::atomic<int> g_failing_writes{0};

Error IoError(const fs::path& path, const char* operation, int err) {
  return Error{Error::Kind::kIo,
               Cp866(std::string(operation) + " " + path.string() + ": " +
                     std::strerror(err)),
               path.string(), 0};
}

// A device, FIFO, socket or directory where a working file belongs. For a
// read it is a content no working file has (kFormat); for a write a target
// that must not be replaced (kIo). CP866, as IoError.
Error NotRegular(const fs::path& path, const char* operation,
                 Error::Kind kind) {
  return Error{kind,
               Cp866(std::string(operation) + " " + path.string() +
                     ": not a regular file"),
               path.string(), 0};
}

// Writes all of `content`; 0, or the errno of the write that failed.
int WriteAll(int fd, std::string_view content) {
  while (!content.empty()) {
    const ssize_t n = ::write(fd, content.data(), content.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return EIO;
    content.remove_prefix(static_cast<size_t>(n));
  }
  return 0;
}

// The file a write of `path` replaces: `path` itself, or the end of its
// chain of symbolic links, which need not exist yet.
Result<fs::path> ResolveLinks(const fs::path& path) {
  fs::path at = path;
  // The system's own limit on links followed in one lookup.
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (::lstat(at.c_str(), &st) != 0) {
      if (errno == ENOENT) return at;
      return IoError(path, "write", errno);
    }
    if (!S_ISLNK(st.st_mode)) return at;
    std::string target(PATH_MAX, '\0');
    const ssize_t n = ::readlink(at.c_str(), target.data(), target.size());
    if (n < 0) return IoError(path, "write", errno);
    target.resize(static_cast<size_t>(n));
    const fs::path next(target);
    at = next.is_absolute() ? next : at.parent_path() / next;
  }
  return IoError(path, "write", ELOOP);
}

// The temporary's name for a target named `name`, cut so that it stays a
// valid file name when the target's name is long.
std::string TemporaryName(const std::string& name, pid_t pid) {
  std::string temp =
      std::string(kTemporaryPrefix) + std::to_string(pid) + "." + name;
  if (temp.size() > NAME_MAX) temp.resize(NAME_MAX);
  return temp;
}

fs::path Beside(const fs::path& target, const std::string& name) {
  return target.parent_path() / name;
}

}  // namespace

void AppendFileLine(std::string& out, std::string_view text) {
  out += text;
  out += "\r\n";
}

Result<FilePrefix> ReadFilePrefix(const fs::path& path, size_t limit) {
  // Looked at before it is opened: opening a FIFO waits for a writer, and
  // opening some devices does something.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return IoError(path, "read", errno);
  // A directory is a file that cannot be read, as the system says.
  if (S_ISDIR(st.st_mode)) return IoError(path, "read", EISDIR);
  if (!S_ISREG(st.st_mode)) {
    return NotRegular(path, "read", Error::Kind::kFormat);
  }
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return IoError(path, "read", errno);
  // The name may have changed hands since the look.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return NotRegular(path, "read", Error::Kind::kFormat);
  }
  FilePrefix prefix;
  if (st.st_size > 0) {
    prefix.bytes.reserve(std::min(static_cast<size_t>(st.st_size), limit));
  }
  char buf[65536];
  int err = 0;
  while (true) {
    const size_t room = limit - prefix.bytes.size();
    // One byte beyond the limit tells a cut file from one that fits.
    const size_t want = room == 0 ? 1 : std::min(room, sizeof buf);
    const ssize_t got = ::read(fd, buf, want);
    if (got < 0) {
      if (errno == EINTR) continue;
      err = errno;
      break;
    }
    if (got == 0) break;
    if (room == 0) {
      prefix.cut = true;
      break;
    }
    prefix.bytes.append(buf, static_cast<size_t>(got));
  }
  ::close(fd);
  if (err != 0) return IoError(path, "read", err);
  return prefix;
}

Result<std::string> ReadWholeFile(const fs::path& path) {
  Result<FilePrefix> prefix = ReadFilePrefix(path, SIZE_MAX);
  if (!prefix.ok()) return prefix.error();
  return std::move(prefix->bytes);
}

Status WriteFileAtomically(const fs::path& path, std::string_view content) {
  if (g_failing_writes > 0) return IoError(path, "write", EIO);
  Result<fs::path> target = ResolveLinks(path);
  if (!target.ok()) return target.error();
  struct stat old {};
  const bool exists = ::stat(target->c_str(), &old) == 0;
  if (!exists && errno != ENOENT) return IoError(path, "write", errno);
  if (exists && !S_ISREG(old.st_mode)) {
    return NotRegular(path, "write", Error::Kind::kIo);
  }

  const fs::path temp =
      Beside(*target, TemporaryName(target->filename().string(), ::getpid()));
  const int flags = O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC;
  // A rewrite takes the old mode below; until then only the owner may look.
  const mode_t mode = exists ? 0600 : 0666;
  int fd = ::open(temp.c_str(), flags, mode);
  if (fd < 0 && errno == EEXIST) {
    // Left by an earlier process of the same number.
    ::unlink(temp.c_str());
    fd = ::open(temp.c_str(), flags, mode);
  }
  if (fd < 0) return IoError(path, "write", errno);

  int err = 0;
  if (exists) {
    // The owner first: a change of owner clears set-user-ID bits that the
    // mode then gives back. Another owner is kept only where the process
    // may give files away; the group where it belongs to it.
    if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
      [[maybe_unused]] const int ignored =
          ::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
    }
    if (::fchmod(fd, old.st_mode & 07777) != 0) err = errno;
  }
  if (err == 0) err = WriteAll(fd, content);
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err != 0) {
    ::unlink(temp.c_str());
    return IoError(path, "write", err);
  }
  if (::rename(temp.c_str(), target->c_str()) != 0) {
    err = errno;
    ::unlink(temp.c_str());
    return IoError(path, "rename", err);
  }
  return Status::Ok();
}

Status AppendToFile(const fs::path& path, std::string_view content) {
  if (g_failing_writes > 0) return IoError(path, "append", EIO);
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    return NotRegular(path, "append", Error::Kind::kIo);
  }
  // Without O_NONBLOCK a FIFO put there since the look would hold the open.
  const int fd =
      ::open(path.c_str(),
             O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) return IoError(path, "append", errno);
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return NotRegular(path, "append", Error::Kind::kIo);
  }
  int err = WriteAll(fd, content);
  if (err != 0) {
    // What the failed write added is taken back, so that the file ends with
    // its last whole addition.
    [[maybe_unused]] const int ignored = ::ftruncate(fd, st.st_size);
  }
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err != 0) return IoError(path, "append", err);
  return Status::Ok();
}

void RemoveStaleTemporaries(const std::vector<fs::path>& targets) {
  // The targets' names by the directory they stand in, so that a directory
  // is listed once however many of the targets it holds.
  std::map<fs::path, std::vector<std::string>> names_in;
  for (const fs::path& path : targets) {
    Result<fs::path> target = ResolveLinks(path);
    if (!target.ok()) continue;
    fs::path dir = target->parent_path();
    if (dir.empty()) dir = ".";
    names_in[dir].push_back(target->filename().string());
  }
  for (const auto& [dir, names] : names_in) {
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir, ec)) {
      const std::string file = entry.path().filename().string();
      if (!file.starts_with(kTemporaryPrefix)) continue;
      const size_t digits = kTemporaryPrefix.size();
      const size_t dot = file.find('.', digits);
      if (dot == std::string::npos || dot == digits) continue;
      const std::string pid_text = file.substr(digits, dot - digits);
      if (pid_text.find_first_not_of("0123456789") != std::string::npos ||
          pid_text.size() > 9) {
        continue;
      }
      const pid_t pid = static_cast<pid_t>(std::stol(pid_text));
      if (std::none_of(names.begin(), names.end(),
                       [&](const std::string& name) {
                         return file == TemporaryName(name, pid);
                       })) {
        continue;
      }
      // A writer that still runs may be about to rename it.
      if (pid == ::getpid() || ::kill(pid, 0) == 0 || errno != ESRCH) continue;
      if (entry.is_symlink(ec) || !entry.is_regular_file(ec)) continue;
      ::unlink(entry.path().c_str());
    }
  }
}

void IgnoreFileSizeSignal() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGXFSZ, &ignore, nullptr);
}

Status WriteToDescriptor(int fd, std::string_view bytes,
                         std::string_view name) {
  if (const int err = WriteAll(fd, bytes); err != 0) {
    return Error{Error::Kind::kIo,
                 Cp866(std::string(name) + ": " + std::strerror(err)), "", 0};
  }
  return Status::Ok();
}

std::string FileErrorText(FileAction action, const fs::path& path) {
  const char* what = action == FileAction::kRead ? "Ошибка чтения файла "
                                                 : "Ошибка записи файла ";
  return Cp866(what + path.string());
}

std::string_view BeforeCtrlZ(std::string_view content) {
  return content.substr(0, content.find(kCtrlZ));
}

std::vector<std::string_view> SplitLines(std::string_view content) {
  std::vector<std::string_view> lines;
  while (!content.empty()) {
    const size_t end = content.find('\n');
    std::string_view line = content.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    content.remove_prefix(end + 1);
  }
  return lines;
}

fs::path JoinPath(const fs::path& dir, std::string_view name) {
  std::string joined = dir.string();
  if (joined.empty() || joined.back() != '/') joined += '/';
  joined += name;
  return joined;
}

ScopedWriteFailureForTesting::ScopedWriteFailureForTesting() {
  ++g_failing_writes;
}
ScopedWriteFailureForTesting::~ScopedWriteFailureForTesting() {
  --g_failing_writes;
}

}  // namespace lodex
