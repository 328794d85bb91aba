#include "common/file_io.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <functional>
#include <map>

#include "common/cp866.h"

namespace lodex {
namespace {

namespace fs = std::filesystem;

std::atomic<int> g_failing_writes{0};

FileOperationHook g_hook = nullptr;

void Note(std::string_view what, const fs::path& path) {
  if (g_hook != nullptr) g_hook(what, path);
}

Error IoError(const fs::path& path, FileAction operation, int err) {
  return Error{Error::Kind::kIo,
               FileErrorText(operation, path, SystemReason(err)), path.string(),
               0};
}

// A device, FIFO, socket or directory where a working file belongs. For a
// read it is a content no working file has (kFormat); for a write a target
// that must not be replaced (kIo).
Error NotRegular(const fs::path& path, FileAction operation, Error::Kind kind) {
  return Error{kind,
               FileErrorText(operation, path, Cp866("это не обычный файл")),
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
      return IoError(path, FileAction::kWrite, errno);
    }
    if (!S_ISLNK(st.st_mode)) return at;
    std::string target(PATH_MAX, '\0');
    const ssize_t n = ::readlink(at.c_str(), target.data(), target.size());
    if (n < 0) return IoError(path, FileAction::kWrite, errno);
    target.resize(static_cast<size_t>(n));
    const fs::path next(target);
    at = next.is_absolute() ? next : at.parent_path() / next;
  }
  return IoError(path, FileAction::kWrite, ELOOP);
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

std::string SystemReason(int err) {
  switch (err) {
    case 0:
      return {};
    case ENOSPC:
      return Cp866("нет места на диске");
    case EDQUOT:
      return Cp866("превышена дисковая квота");
    case EFBIG:
      return Cp866("файл слишком велик");
    case EROFS:
      return Cp866("файловая система только для чтения");
    case EACCES:
    case EPERM:
      return Cp866("нет прав доступа");
    case EISDIR:
      return Cp866("это каталог");
    case ENOENT:
      return Cp866("нет такого файла или каталога");
    case ENOTDIR:
      return Cp866("часть пути не каталог");
    case EIO:
      return Cp866("ошибка ввода-вывода");
    case ELOOP:
      return Cp866("слишком много символических ссылок");
    case ENAMETOOLONG:
      return Cp866("слишком длинное имя");
    case EMFILE:
    case ENFILE:
      return Cp866("открыто слишком много файлов");
    case EBUSY:
    case ETXTBSY:
      return Cp866("файл занят");
    default:
      // The system's own words for the rare ones: ASCII, so CP866 too.
      return Cp866("ошибка ") + std::to_string(err) + " (" +
             std::strerror(err) + ")";
  }
}

std::string FileErrorText(FileAction operation, const fs::path& path,
                          std::string_view reason) {
  std::string text;
  switch (operation) {
    case FileAction::kRead:
      text = Cp866("Ошибка чтения файла ");
      break;
    case FileAction::kWrite:
      text = Cp866("Ошибка записи файла ");
      break;
    case FileAction::kRemove:
      text = Cp866("Ошибка удаления файла ");
      break;
  }
  text += Cp866(path.string());
  if (!reason.empty()) {
    text += ": ";
    text += reason;
  }
  return text;
}

Error FileError(FileAction operation, const fs::path& path,
                std::string_view reason) {
  return Error{Error::Kind::kIo, FileErrorText(operation, path, reason),
               path.string(), 0};
}

void SetFileOperationHookForTesting(FileOperationHook hook) { g_hook = hook; }

void NoteFileOperationForTesting(std::string_view what, const fs::path& path) {
  Note(what, path);
}

void AppendFileLine(std::string& out, std::string_view text) {
  out += text;
  out += "\r\n";
}

Result<FilePrefix> ReadFilePrefix(const fs::path& path, size_t limit) {
  Note("read", path);
  // Looked at before it is opened: opening a FIFO waits for a writer, and
  // opening some devices does something.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0)
    return IoError(path, FileAction::kRead, errno);
  // A directory is a file that cannot be read, as the system says.
  if (S_ISDIR(st.st_mode)) return IoError(path, FileAction::kRead, EISDIR);
  if (!S_ISREG(st.st_mode)) {
    return NotRegular(path, FileAction::kRead, Error::Kind::kFormat);
  }
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return IoError(path, FileAction::kRead, errno);
  // The name may have changed hands since the look.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return NotRegular(path, FileAction::kRead, Error::Kind::kFormat);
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
  if (err != 0) return IoError(path, FileAction::kRead, err);
  return prefix;
}

Result<std::string> ReadWholeFile(const fs::path& path) {
  Result<FilePrefix> prefix = ReadFilePrefix(path, SIZE_MAX);
  if (!prefix.ok()) return prefix.error();
  return std::move(prefix->bytes);
}

namespace {

// Copies what is left of `in` to `out`; 0, or the errno of the step that
// failed. The kernel moves the bytes, so a large file costs no memory.
int CopyAll(int in, int out) {
  for (;;) {
    const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0);
    if (n == 0) return 0;
    if (n > 0) continue;
    if (errno == EINTR) continue;
    if (errno != EXDEV && errno != EINVAL && errno != ENOSYS &&
        errno != EOPNOTSUPP) {
      return errno;
    }
    break;
  }
  char buf[65536];
  for (;;) {
    const ssize_t got = ::read(in, buf, sizeof buf);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return errno;
    if (got == 0) return 0;
    if (int err =
            WriteAll(out, std::string_view(buf, static_cast<size_t>(got)));
        err != 0) {
      return err;
    }
  }
}

// Opens a regular file for reading; -1 with errno set, EINVAL standing for
// "not a regular file". A missing file is ENOENT.
int OpenRegular(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    return -1;
  }
  return fd;
}

// The target of a replacement: the end of the link chain, and its status
// when it exists.
struct Target {
  fs::path file;
  bool exists = false;
  struct stat old {};
};

Result<Target> ReplaceableTarget(const fs::path& path) {
  Result<fs::path> file = ResolveLinks(path);
  if (!file.ok()) return file.error();
  Target target;
  target.file = *file;
  target.exists = ::stat(target.file.c_str(), &target.old) == 0;
  if (!target.exists && errno != ENOENT) {
    return IoError(path, FileAction::kWrite, errno);
  }
  if (target.exists && !S_ISREG(target.old.st_mode)) {
    return NotRegular(path, FileAction::kWrite, Error::Kind::kIo);
  }
  return target;
}

// Gives a file about to replace the target the target's owner and mode.
int TakeOwnerAndMode(int fd, const Target& target) {
  if (!target.exists) return 0;
  // The owner first: a change of owner clears set-user-ID bits that the
  // mode then gives back. Another owner is kept only where the process may
  // give files away; the group where it belongs to it.
  if (::fchown(fd, target.old.st_uid, target.old.st_gid) != 0) {
    [[maybe_unused]] const int ignored =
        ::fchown(fd, static_cast<uid_t>(-1), target.old.st_gid);
  }
  if (::fchmod(fd, target.old.st_mode & 07777) != 0) return errno;
  return 0;
}

// Replaces `path` by what `fill` writes into a temporary beside it; the
// contract of WriteFileAtomically. `fill` returns 0 or an errno.
Status ReplaceThroughTemporary(const fs::path& path,
                               const std::function<int(int fd)>& fill) {
  if (g_failing_writes > 0) return IoError(path, FileAction::kWrite, EIO);
  Result<Target> target = ReplaceableTarget(path);
  if (!target.ok()) return target.error();

  const fs::path temp =
      Beside(target->file,
             TemporaryName(target->file.filename().string(), ::getpid()));
  const int flags = O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC;
  // A rewrite takes the old mode below; until then only the owner may look.
  const mode_t mode = target->exists ? 0600 : 0666;
  Note("create", temp);
  int fd = ::open(temp.c_str(), flags, mode);
  if (fd < 0 && errno == EEXIST) {
    // Left by an earlier process of the same number.
    ::unlink(temp.c_str());
    fd = ::open(temp.c_str(), flags, mode);
  }
  if (fd < 0) return IoError(path, FileAction::kWrite, errno);

  int err = TakeOwnerAndMode(fd, *target);
  if (err == 0) err = fill(fd);
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err != 0) {
    ::unlink(temp.c_str());
    return IoError(path, FileAction::kWrite, err);
  }
  Note("rename", target->file);
  if (::rename(temp.c_str(), target->file.c_str()) != 0) {
    err = errno;
    ::unlink(temp.c_str());
    return IoError(path, FileAction::kWrite, err);
  }
  return Status::Ok();
}

// True when both are regular files of the same bytes.
bool SameContent(const fs::path& a, const fs::path& b) {
  struct stat sa {
  }, sb{};
  if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
  if (!S_ISREG(sa.st_mode) || !S_ISREG(sb.st_mode) ||
      sa.st_size != sb.st_size) {
    return false;
  }
  const int fa = OpenRegular(a);
  if (fa < 0) return false;
  const int fb = OpenRegular(b);
  if (fb < 0) {
    ::close(fa);
    return false;
  }
  bool same = true;
  char ba[65536], bb[65536];
  while (same) {
    const ssize_t na = ::read(fa, ba, sizeof ba);
    if (na <= 0) {
      same = na == 0;
      break;
    }
    size_t got = 0;
    while (got < static_cast<size_t>(na)) {
      const ssize_t nb = ::read(fb, bb + got, static_cast<size_t>(na) - got);
      if (nb <= 0) break;
      got += static_cast<size_t>(nb);
    }
    same = got == static_cast<size_t>(na) && std::memcmp(ba, bb, got) == 0;
  }
  ::close(fa);
  ::close(fb);
  return same;
}

}  // namespace

Status CheckReplaceable(const fs::path& path) {
  Result<Target> target = ReplaceableTarget(path);
  if (!target.ok()) return target.error();
  return Status::Ok();
}

Result<std::string> ReadFileTail(const fs::path& path, size_t limit) {
  Note("read", path);
  const int fd = OpenRegular(path);
  if (fd < 0) {
    if (errno == EINVAL) {
      return NotRegular(path, FileAction::kRead, Error::Kind::kFormat);
    }
    return IoError(path, FileAction::kRead, errno);
  }
  struct stat st {};
  std::string tail;
  int err = 0;
  if (::fstat(fd, &st) != 0) err = errno;
  if (err == 0 && static_cast<size_t>(st.st_size) > limit &&
      ::lseek(fd, st.st_size - static_cast<off_t>(limit), SEEK_SET) < 0) {
    err = errno;
  }
  char buf[65536];
  while (err == 0 && tail.size() < limit) {
    const ssize_t got =
        ::read(fd, buf, std::min(sizeof buf, limit - tail.size()));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) err = errno;
    if (got <= 0) break;
    tail.append(buf, static_cast<size_t>(got));
  }
  ::close(fd);
  if (err != 0) return IoError(path, FileAction::kRead, err);
  return tail;
}

Status WriteFileAtomically(const fs::path& path, std::string_view content) {
  return ReplaceThroughTemporary(path,
                                 [&](int fd) { return WriteAll(fd, content); });
}

Status CopyFileAtomically(const fs::path& from, const fs::path& to) {
  Note("read", from);
  const int in = OpenRegular(from);
  if (in < 0) {
    if (errno == EINVAL) {
      return NotRegular(from, FileAction::kRead, Error::Kind::kIo);
    }
    return IoError(from, FileAction::kRead, errno);
  }
  const Status copied =
      ReplaceThroughTemporary(to, [&](int fd) { return CopyAll(in, fd); });
  ::close(in);
  return copied;
}

Status AppendAtomically(const fs::path& path, std::string_view tail) {
  int in = -1;
  Note("read", path);
  if (::access(path.c_str(), F_OK) == 0) {
    in = OpenRegular(path);
    if (in < 0) {
      if (errno == EINVAL) {
        return NotRegular(path, FileAction::kWrite, Error::Kind::kIo);
      }
      return IoError(path, FileAction::kRead, errno);
    }
  }
  const Status written = ReplaceThroughTemporary(path, [&](int fd) {
    if (in >= 0) {
      if (int err = CopyAll(in, fd); err != 0) return err;
    }
    return WriteAll(fd, tail);
  });
  if (in >= 0) ::close(in);
  return written;
}

Status MoveFileInPlace(const fs::path& from, const fs::path& path) {
  if (g_failing_writes > 0) return IoError(path, FileAction::kWrite, EIO);
  Result<Target> target = ReplaceableTarget(path);
  if (!target.ok()) return target.error();
  if (target->exists && SameContent(from, target->file)) {
    ::unlink(from.c_str());
    return Status::Ok();
  }
  const int fd = OpenRegular(from);
  if (fd < 0) return IoError(from, FileAction::kRead, errno);
  int err = TakeOwnerAndMode(fd, *target);
  ::close(fd);
  if (err != 0) return IoError(path, FileAction::kWrite, err);
  Note("rename", target->file);
  if (::rename(from.c_str(), target->file.c_str()) == 0) return Status::Ok();
  if (errno != EXDEV) return IoError(path, FileAction::kWrite, errno);
  // The target stands on another file system (a link leads there): the
  // bytes go through a temporary beside it.
  Status copied = CopyFileAtomically(from, path);
  if (copied.ok()) ::unlink(from.c_str());
  return copied;
}

Status RemoveFile(const fs::path& path) {
  if (g_failing_writes > 0) return IoError(path, FileAction::kRemove, EIO);
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return Status::Ok();
    return IoError(path, FileAction::kRemove, errno);
  }
  // Only a file of ours or a link to one goes; a device, FIFO, socket or
  // directory of the name stays where it is.
  if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
    return NotRegular(path, FileAction::kRemove, Error::Kind::kIo);
  }
  Note("remove", path);
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
    return IoError(path, FileAction::kRemove, errno);
  }
  return Status::Ok();
}

Status AppendToFile(const fs::path& path, std::string_view content) {
  if (g_failing_writes > 0) return IoError(path, FileAction::kWrite, EIO);
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    return NotRegular(path, FileAction::kWrite, Error::Kind::kIo);
  }
  Note("append", path);
  // Without O_NONBLOCK a FIFO put there since the look would hold the open.
  const int fd =
      ::open(path.c_str(),
             O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) return IoError(path, FileAction::kWrite, errno);
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return NotRegular(path, FileAction::kWrite, Error::Kind::kIo);
  }
  int err = WriteAll(fd, content);
  if (err != 0) {
    // What the failed write added is taken back, so that the file ends with
    // its last whole addition.
    [[maybe_unused]] const int ignored = ::ftruncate(fd, st.st_size);
  }
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err != 0) return IoError(path, FileAction::kWrite, err);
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
