#include "common/file_io.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>

#include "common/cp866.h"

namespace lodex {
namespace {

namespace fs = std::filesystem;

std::atomic<int> g_failing_writes{0};

FileOperationHook g_hook = nullptr;

FileFault g_fault;

void Note(std::string_view what, const fs::path& path) {
  if (g_hook != nullptr) g_hook(what, path);
}

// The writers' system calls, each through the fault seam first.
int Faulted(std::string_view call, const fs::path& path) {
  return g_fault ? g_fault(call, path) : 0;
}

}  // namespace

int FaultFor(std::string_view call, const fs::path& path) {
  return Faulted(call, path);
}

int SysOpen(const fs::path& path, int flags, mode_t mode) {
  if (const int err = Faulted("open", path); err != 0) {
    errno = err;
    return -1;
  }
  return ::open(path.c_str(), flags, mode);
}

int SysRename(const fs::path& from, const fs::path& to) {
  if (const int err = Faulted("rename", to); err != 0) {
    errno = err;
    return -1;
  }
  return ::rename(from.c_str(), to.c_str());
}

int SysUnlink(const fs::path& path) {
  if (const int err = Faulted("unlink", path); err != 0) {
    errno = err;
    return -1;
  }
  return ::unlink(path.c_str());
}

int SysMkdir(const fs::path& path, mode_t mode) {
  if (const int err = Faulted("mkdir", path); err != 0) {
    errno = err;
    return -1;
  }
  return ::mkdir(path.c_str(), mode);
}

int SysFcntlLock(int fd, int command, struct ::flock* range,
                 const fs::path& path) {
  if (const int err = Faulted("fcntl", path); err != 0) {
    errno = err;
    return -1;
  }
  return ::fcntl(fd, command, range);
}

int SysFlock(int fd, int operation, const fs::path& path) {
  if (const int err = Faulted("flock", path); err != 0) {
    errno = err;
    return -1;
  }
  return ::flock(fd, operation);
}

fs::path ProcessFaultPath(pid_t pid) { return "/proc/" + std::to_string(pid); }

int SysKill(pid_t pid, int sig) {
  if (g_fault) {
    if (const int err = g_fault("kill", ProcessFaultPath(pid)); err != 0) {
      errno = err;
      return -1;
    }
  }
  return ::kill(pid, sig);
}

namespace {

// True when `file` stands in a scratch directory, whose files need no sync.
bool InScratchDir(const fs::path& file) {
  return ScratchDirMaker(file.parent_path().filename().string()) != 0;
}

// Syncs an open file; 0 or the errno. A file system that cannot sync
// (EINVAL, ENOTSUP) has nothing more to give.
int SyncFile(int fd, const fs::path& path) {
  if (const int err = Faulted("fsync", path); err != 0) return err;
  if (::fsync(fd) == 0 || errno == EINVAL || errno == ENOTSUP) return 0;
  return errno;
}

// Syncs the directory that holds `file`, so that a rename into it survives
// a power cut; 0 or the errno. A directory that the process may write but
// not open for reading cannot be synced, and is left as it is.
int SyncDirectoryOf(const fs::path& file) {
  fs::path dir = file.parent_path();
  if (dir.empty()) dir = ".";
  const int fd = SysOpen(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno == EACCES || errno == EPERM ? 0 : errno;
  const int err = SyncFile(fd, dir);
  ::close(fd);
  return err;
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

// Writes all of `content`; 0, or the errno of the write that failed. With
// a `path`, each write goes through the fault seam; without one nothing but
// the system call runs, as a signal handler needs.
int WriteAll(int fd, std::string_view content, const fs::path* path = nullptr) {
  while (!content.empty()) {
    if (path != nullptr) {
      if (const int err = Faulted("write", *path); err != 0) return err;
    }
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

// True when a link that `owner` owns, standing at `link`, may be followed:
// it is the user's own or that of the directory's owner, who could put any
// file there anyway.
bool MayFollow(const fs::path& link, uid_t owner) {
  if (owner == ::geteuid()) return true;
  fs::path dir = link.parent_path();
  if (dir.empty()) dir = ".";
  struct stat st {};
  return ::stat(dir.c_str(), &st) == 0 && st.st_uid == owner;
}

// The file a write of `path` replaces: `path` itself, or the end of its
// chain of symbolic links, which need not exist yet. Each link is read
// through a descriptor of its own, so that its owner and its target are
// those of one and the same link.
Result<fs::path> ResolveLinks(const fs::path& path) {
  fs::path at = path;
  // The system's own limit on links followed in one lookup.
  for (int hops = 0; hops < 40; ++hops) {
    const int fd = ::open(at.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
      if (errno == ENOENT) return at;
      return IoError(path, FileAction::kWrite, errno);
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
      const int err = errno;
      ::close(fd);
      return IoError(path, FileAction::kWrite, err);
    }
    if (!S_ISLNK(st.st_mode)) {
      ::close(fd);
      return at;
    }
    if (!MayFollow(at, st.st_uid)) {
      ::close(fd);
      std::string reason = Cp866("символическая ссылка другого пользователя");
      if (at != path) reason += " (" + Cp866(at.string()) + ")";
      return FileError(FileAction::kWrite, path, reason);
    }
    std::string target(PATH_MAX, '\0');
    const ssize_t n = ::readlinkat(fd, "", target.data(), target.size());
    const int err = errno;
    ::close(fd);
    if (n < 0) return IoError(path, FileAction::kWrite, err);
    target.resize(static_cast<size_t>(n));
    const fs::path next(target);
    at = next.is_absolute() ? next : at.parent_path() / next;
  }
  return IoError(path, FileAction::kWrite, ELOOP);
}

// The temporary's name for a target named `name`, with `random` between
// the writer's number and the name (none: the form of earlier versions),
// cut so that it stays a valid file name when the target's name is long.
std::string TemporaryName(const std::string& name, pid_t pid,
                          std::string_view random) {
  std::string temp = std::string(kTemporaryPrefix) + std::to_string(pid) + ".";
  if (!random.empty()) {
    temp += random;
    temp += '.';
  }
  temp += name;
  if (temp.size() > NAME_MAX) temp.resize(NAME_MAX);
  return temp;
}

constexpr size_t kRandomLength = 6;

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
    case EEXIST:
      return Cp866("файл уже существует");
    default:
      // The system's own words for the rare ones: ASCII, so CP866 too.
      return Cp866("ошибка ") + std::to_string(err) + " (" +
             std::strerror(err) + ")";
  }
}

Error ReadFailure(const fs::path& path, const Error& cause) {
  if (cause.kind == Error::Kind::kIo && cause.file == path.string()) {
    return cause;
  }
  return FileError(FileAction::kRead, path, cause.message);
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

void SetFileFaultForTesting(FileFault fault) { g_fault = std::move(fault); }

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

std::string TooLargeReason(size_t limit) {
  std::string bound;
  if (limit >= (size_t{1} << 20) && limit % (size_t{1} << 20) == 0) {
    bound = std::to_string(limit >> 20) + " Мбайт";
  } else if (limit >= 1024 && limit % 1024 == 0) {
    bound = std::to_string(limit >> 10) + " Кбайт";
  } else {
    bound = std::to_string(limit) + " байт";
  }
  return Cp866("файл слишком велик: больше " + bound);
}

Result<std::string> ReadWholeFile(const fs::path& path, size_t limit) {
  // A file known to be too large is not read at all.
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
      static_cast<uintmax_t>(st.st_size) > limit) {
    Note("read", path);
    return FileError(FileAction::kRead, path, TooLargeReason(limit));
  }
  Result<FilePrefix> prefix = ReadFilePrefix(path, limit);
  if (!prefix.ok()) return prefix.error();
  if (prefix->cut) {
    return FileError(FileAction::kRead, path, TooLargeReason(limit));
  }
  return std::move(prefix->bytes);
}

namespace {

// Copies what is left of `in` to `out`, the file `out_path`; 0, or the
// errno of the step that failed. The kernel moves the bytes, so a large file
// costs no memory.
int CopyAll(int in, int out, const fs::path& out_path) {
  for (;;) {
    if (const int err = Faulted("write", out_path); err != 0) return err;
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
    if (int err = WriteAll(out, std::string_view(buf, static_cast<size_t>(got)),
                           &out_path);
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
  // The end of the chain is no link (a link put there since is replaced by
  // the rename, never followed).
  target.exists = ::lstat(target.file.c_str(), &target.old) == 0;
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

// Makes the temporary that will replace `target`, beside it: exclusively,
// never through a link, under a name that no other process can have made
// ahead; another name is tried when one is taken. The descriptor, or -1
// with errno set.
int CreateTemporary(const fs::path& target, mode_t mode, fs::path& temp) {
  const std::string name = target.filename().string();
  for (int tries = 0; tries < 16; ++tries) {
    temp = Beside(target, TemporaryName(name, ::getpid(), RandomNamePart()));
    Note("create", temp);
    const int fd = SysOpen(
        temp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

// Replaces `path` by what `fill` writes into a temporary beside it; the
// contract of WriteFileAtomically. `fill` gets the temporary's descriptor
// and name and returns 0 or an errno.
// The replacement of `path` written beside it and synced, not yet in place.
struct Staged {
  fs::path path;  // as named by the caller, for messages
  fs::path file;  // the end of its links, which the rename replaces
  fs::path temp;
  bool durable = true;
};

Result<Staged> StageThroughTemporary(
    const fs::path& path,
    const std::function<int(int fd, const fs::path& temp)>& fill,
    FileLife life = FileLife::kKept) {
  if (g_failing_writes > 0) return IoError(path, FileAction::kWrite, EIO);
  Result<Target> target = ReplaceableTarget(path);
  if (!target.ok()) return target.error();

  // A rewrite takes the old mode below; until then only the owner may look.
  Staged staged{path,
                target->file,
                {},
                life == FileLife::kKept && !InScratchDir(target->file)};
  const int fd =
      CreateTemporary(target->file, target->exists ? 0600 : 0666, staged.temp);
  if (fd < 0) return IoError(path, FileAction::kWrite, errno);

  int err = TakeOwnerAndMode(fd, *target);
  if (err == 0) err = fill(fd, staged.temp);
  // Durable before visible: the bytes are on the disk before the name
  // points at them.
  if (err == 0 && staged.durable) err = SyncFile(fd, staged.temp);
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err != 0) {
    SysUnlink(staged.temp);
    return IoError(path, FileAction::kWrite, err);
  }
  return staged;
}

// Puts a staged replacement in place; the temporary is gone either way.
Status PutInPlace(const Staged& staged) {
  Note("rename", staged.file);
  if (SysRename(staged.temp, staged.file) != 0) {
    const int err = errno;
    SysUnlink(staged.temp);
    return IoError(staged.path, FileAction::kWrite, err);
  }
  // The new file is in place; a directory that cannot be synced is told,
  // since the rename may not outlive a power cut.
  if (const int err = staged.durable ? SyncDirectoryOf(staged.file) : 0;
      err != 0) {
    return IoError(staged.path, FileAction::kWrite, err);
  }
  return Status::Ok();
}

Status ReplaceThroughTemporary(
    const fs::path& path,
    const std::function<int(int fd, const fs::path& temp)>& fill,
    FileLife life = FileLife::kKept) {
  Result<Staged> staged = StageThroughTemporary(path, fill, life);
  if (!staged.ok()) return staged.error();
  return PutInPlace(*staged);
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

Status WriteFileAtomically(const fs::path& path, std::string_view content,
                           FileLife life) {
  return ReplaceThroughTemporary(
      path,
      [&](int fd, const fs::path& temp) {
        return WriteAll(fd, content, &temp);
      },
      life);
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
  const Status copied = ReplaceThroughTemporary(
      to, [&](int fd, const fs::path& temp) { return CopyAll(in, fd, temp); });
  ::close(in);
  return copied;
}

Status AppendAtomically(const fs::path& path, std::string_view tail) {
  // The old bytes are those of the file that the replacement takes the
  // place of, not of what another user's link names.
  Result<fs::path> file = ResolveLinks(path);
  if (!file.ok()) return file.error();
  int in = -1;
  Note("read", path);
  if (::access(file->c_str(), F_OK) == 0) {
    in = OpenRegular(*file);
    if (in < 0) {
      if (errno == EINVAL) {
        return NotRegular(path, FileAction::kWrite, Error::Kind::kIo);
      }
      return IoError(path, FileAction::kRead, errno);
    }
  }
  const Status written =
      ReplaceThroughTemporary(path, [&](int fd, const fs::path& temp) {
        if (in >= 0) {
          if (int err = CopyAll(in, fd, temp); err != 0) return err;
        }
        return WriteAll(fd, tail, &temp);
      });
  if (in >= 0) ::close(in);
  return written;
}

// The source of a move once its bytes are in place: a source that cannot
// be removed is told, since the move promises it is gone.
Status RemovedAfterMove(const fs::path& from) {
  if (SysUnlink(from) != 0 && errno != ENOENT) {
    return IoError(from, FileAction::kRemove, errno);
  }
  return Status::Ok();
}

Status MoveFileInPlace(const fs::path& from, const fs::path& path) {
  if (g_failing_writes > 0) return IoError(path, FileAction::kWrite, EIO);
  Result<Target> target = ReplaceableTarget(path);
  if (!target.ok()) return target.error();
  if (target->exists && SameContent(from, target->file)) {
    return RemovedAfterMove(from);
  }
  const int fd = OpenRegular(from);
  if (fd < 0) return IoError(from, FileAction::kRead, errno);
  int err = TakeOwnerAndMode(fd, *target);
  // A product made in a scratch directory was never synced.
  const bool durable = !InScratchDir(target->file);
  if (err == 0 && durable) err = SyncFile(fd, from);
  ::close(fd);
  if (err != 0) return IoError(path, FileAction::kWrite, err);
  Note("rename", target->file);
  if (SysRename(from, target->file) != 0) {
    if (errno != EXDEV) return IoError(path, FileAction::kWrite, errno);
    // The target stands on another file system (a link leads there): the
    // bytes go through a temporary beside it.
    Status copied = CopyFileAtomically(from, path);
    if (!copied.ok()) return copied;
    return RemovedAfterMove(from);
  }
  if (err = durable ? SyncDirectoryOf(target->file) : 0; err != 0) {
    return IoError(path, FileAction::kWrite, err);
  }
  return Status::Ok();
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
  if (SysUnlink(path) != 0 && errno != ENOENT) {
    return IoError(path, FileAction::kRemove, errno);
  }
  return Status::Ok();
}

Status AppendToFile(const fs::path& path, std::string_view content) {
  if (g_failing_writes > 0) return IoError(path, FileAction::kWrite, EIO);
  Result<fs::path> file = ResolveLinks(path);
  if (!file.ok()) return file.error();
  struct stat st {};
  if (::lstat(file->c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    return NotRegular(path, FileAction::kWrite, Error::Kind::kIo);
  }
  Note("append", path);
  // Without O_NONBLOCK a FIFO put there since the look would hold the open;
  // without O_NOFOLLOW a link put there since would be followed unchecked.
  const int fd = SysOpen(
      *file,
      O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC,
      0666);
  if (fd < 0) {
    if (errno == ELOOP) {
      return NotRegular(path, FileAction::kWrite, Error::Kind::kIo);
    }
    return IoError(path, FileAction::kWrite, errno);
  }
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return NotRegular(path, FileAction::kWrite, Error::Kind::kIo);
  }
  int err = WriteAll(fd, content, &*file);
  if (err != 0) {
    // What the failed write added is taken back, so that the file ends with
    // its last whole addition.
    [[maybe_unused]] const int ignored = ::ftruncate(fd, st.st_size);
  }
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err != 0) return IoError(path, FileAction::kWrite, err);
  return Status::Ok();
}

std::string RandomNamePart() {
  static constexpr std::string_view kLetters =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char bytes[kRandomLength];
  if (::getrandom(bytes, sizeof bytes, GRND_NONBLOCK) !=
      static_cast<ssize_t>(sizeof bytes)) {
    // No entropy yet (early at boot): the clock, the process and a count,
    // which still make a name that is not taken ahead in practice.
    static std::atomic<uint64_t> count{0};
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    uint64_t x = static_cast<uint64_t>(now.tv_nsec) ^
                 (static_cast<uint64_t>(now.tv_sec) << 30) ^
                 (static_cast<uint64_t>(::getpid()) << 48) ^ ++count;
    for (unsigned char& b : bytes) {
      x = x * 6364136223846793005u + 1442695040888963407u;
      b = static_cast<unsigned char>(x >> 56);
    }
  }
  std::string part;
  for (unsigned char b : bytes) part += kLetters[b % kLetters.size()];
  return part;
}

namespace {

constexpr std::string_view kScratchSuffix = ".run";

bool IsRandomPart(std::string_view text) {
  return text.size() == kRandomLength &&
         std::all_of(text.begin(), text.end(),
                     [](char c) { return std::isalnum(c & 0xff) != 0; });
}

}  // namespace

std::string ScratchDirName() {
  return std::string(kTemporaryPrefix) + std::to_string(::getpid()) + "." +
         RandomNamePart() + std::string(kScratchSuffix);
}

pid_t ScratchDirMaker(std::string_view name) {
  if (!name.starts_with(kTemporaryPrefix) || !name.ends_with(kScratchSuffix)) {
    return 0;
  }
  std::string_view middle = name.substr(
      kTemporaryPrefix.size(),
      name.size() - kTemporaryPrefix.size() - kScratchSuffix.size());
  if (const size_t dot = middle.find('.'); dot != std::string_view::npos) {
    if (!IsRandomPart(middle.substr(dot + 1))) return 0;
    middle = middle.substr(0, dot);
  }
  if (middle.empty() || middle.size() > 9 ||
      middle.find_first_not_of("0123456789") != std::string_view::npos) {
    return 0;
  }
  return static_cast<pid_t>(std::stol(std::string(middle)));
}

Result<std::vector<std::string>> ListDirectory(const fs::path& dir) {
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return IoError(dir, FileAction::kRead, errno);
  std::vector<std::string> names;
  int err = 0;
  for (;;) {
    errno = 0;
    const dirent* e = ::readdir(d);
    if (e == nullptr) {
      err = errno;
      break;
    }
    const std::string_view name = e->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  ::closedir(d);
  if (err != 0) return IoError(dir, FileAction::kRead, err);
  return names;
}

fs::path TemporaryDirectory() {
  const char* dir = std::getenv("TMPDIR");
  struct stat st {};
  if (dir != nullptr && dir[0] != '\0' && ::stat(dir, &st) == 0 &&
      S_ISDIR(st.st_mode)) {
    return dir;
  }
  return "/tmp";
}

namespace {

// True when `file` is a temporary that process `pid` made for a target
// named `name`, in either form of its name.
bool IsTemporaryOf(const std::string& file, const std::string& name,
                   pid_t pid) {
  if (file == TemporaryName(name, pid, {})) return true;
  const size_t random_at =
      kTemporaryPrefix.size() + std::to_string(pid).size() + 1;
  if (file.size() < random_at + kRandomLength + 1) return false;
  const std::string random = file.substr(random_at, kRandomLength);
  return IsRandomPart(random) && file == TemporaryName(name, pid, random);
}

}  // namespace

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
    Result<std::vector<std::string>> files = ListDirectory(dir);
    if (!files.ok()) continue;
    for (const std::string& file : *files) {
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
                         return IsTemporaryOf(file, name, pid);
                       })) {
        continue;
      }
      // A writer that still runs may be about to rename it.
      if (pid == ::getpid() || SysKill(pid, 0) == 0 || errno != ESRCH) continue;
      // Only a plain file of the user's own: another user's file of the
      // name is none of ours to remove.
      const fs::path at = JoinPath(dir, file);
      struct stat st {};
      if (::lstat(at.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
          st.st_uid != ::geteuid()) {
        continue;
      }
      ::unlink(at.c_str());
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

struct StagedFiles::Entry {
  Staged staged;
};

StagedFiles::StagedFiles() = default;

StagedFiles::~StagedFiles() { Discard(); }

Status StagedFiles::Stage(const fs::path& path, std::string_view content) {
  Result<Staged> staged =
      StageThroughTemporary(path, [&](int fd, const fs::path& temp) {
        return WriteAll(fd, content, &temp);
      });
  if (!staged.ok()) return staged.error();
  entries_.push_back(std::make_unique<Entry>(Entry{std::move(*staged)}));
  return Status::Ok();
}

Status StagedFiles::Commit() {
  // The signals that end a program wait until every file is in place (or
  // the first rename failed); the one that came then ends it as it asks.
  sigset_t held, before;
  sigemptyset(&held);
  for (int sig : {SIGINT, SIGTERM, SIGQUIT, SIGHUP}) sigaddset(&held, sig);
  ::sigprocmask(SIG_BLOCK, &held, &before);
  Status result;
  for (auto& entry : entries_) {
    if (!result.ok()) {
      SysUnlink(entry->staged.temp);
      continue;
    }
    result = PutInPlace(entry->staged);
  }
  entries_.clear();
  ::sigprocmask(SIG_SETMASK, &before, nullptr);
  return result;
}

void StagedFiles::Discard() {
  for (auto& entry : entries_) SysUnlink(entry->staged.temp);
  entries_.clear();
}

}  // namespace lodex
