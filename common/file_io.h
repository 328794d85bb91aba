// Whole-file reads and writes of the working files. Every write of the
// project goes through here, so that a test can make writes fail and show
// that a failure loses nothing.
//
// Only regular files hold working files: a device, FIFO, socket or directory
// under a working file's name is neither replaced nor read. A symbolic link
// is followed to the file it names, which is the one replaced, but only a
// link of the user's own or of the owner of the directory it stands in: in a
// shared directory another user's link would make the write land on any file
// the user may write (the rule the kernel keeps for sticky directories, which
// it cannot apply here, since the writers resolve links themselves).
//
// A replacement is durable before it is visible: the temporary is synced
// before its rename and the directory after it, so that a power cut leaves
// the old file or the new one, never an empty one.
#ifndef LODEX_COMMON_FILE_IO_H_
#define LODEX_COMMON_FILE_IO_H_

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

struct flock;

namespace lodex {

// What a failed file operation was doing, for its message.
enum class FileAction { kRead, kWrite, kRemove };

// The system's reason for the error number `err` (CP866): in Russian for
// the common ones (no space, file too large, read-only, no permission, a
// directory, no such file...), else the number and the system's words.
// Empty for 0.
std::string SystemReason(int err);

// The one message of a failed file operation (CP866): "Ошибка чтения
// файла <path>", "Ошибка записи файла <path>" or "Ошибка удаления файла
// <path>", then ": " and the reason when there is one. Every error of this
// module carries it; the callers that tell of a file make theirs by it.
std::string FileErrorText(FileAction operation,
                          const std::filesystem::path& path,
                          std::string_view reason = {});
// The same as a kIo Error that names the file.
Error FileError(FileAction operation, const std::filesystem::path& path,
                std::string_view reason = {});

// A failure to read `path`, for a message that names the file and says why:
// `cause` itself when it is an error of this module about that file, else
// FileError(kRead, path) with cause's message as the reason.
Error ReadFailure(const std::filesystem::path& path, const Error& cause);

// Adds one line of a working file: the text, then CR LF.
void AppendFileLine(std::string& out, std::string_view text);

// The first bytes of a file, up to a bound.
struct FilePrefix {
  std::string bytes;
  bool cut = false;  // the file holds more than `bytes`
};

// Reads a regular file up to `limit` bytes. A FIFO, device or socket fails
// with kFormat without waiting for a writer or reading a byte: it holds
// nothing a working file could. kIo with the system's reason when the file
// cannot be opened or read, a directory among them.
Result<FilePrefix> ReadFilePrefix(const std::filesystem::path& path,
                                  size_t limit);

// The last bytes of a regular file, up to `limit`; the errors of
// ReadFilePrefix.
Result<std::string> ReadFileTail(const std::filesystem::path& path,
                                 size_t limit);

// What a reader of a whole file takes at most unless it names its own
// bound: far above any working file, far below what would exhaust memory.
inline constexpr size_t kWholeFileLimit = size_t{64} << 20;

// The reason for a file beyond a reader's bound (CP866), the bound in it:
// "файл слишком велик: больше 64 Мбайт".
std::string TooLargeReason(size_t limit);

// Reads the whole regular file as bytes; the errors of ReadFilePrefix, and
// kIo with TooLargeReason for a file of more than `limit` bytes.
Result<std::string> ReadWholeFile(const std::filesystem::path& path,
                                  size_t limit = kWholeFileLimit);

// Replacements of several files that go into place as one: each is written
// beside its file and synced when staged, and Commit renames them in the
// order staged with SIGINT, SIGTERM, SIGQUIT and SIGHUP held back, so that
// such a signal ends the program before the first rename or after the last,
// never between. What is not committed is removed when the set goes.
class StagedFiles {
 public:
  StagedFiles();
  ~StagedFiles();
  StagedFiles(const StagedFiles&) = delete;
  StagedFiles& operator=(const StagedFiles&) = delete;

  // Writes the replacement of `path` (the errors of WriteFileAtomically
  // before its rename); the file itself is not touched yet.
  Status Stage(const std::filesystem::path& path, std::string_view content);
  // Puts every staged file in place. A rename that fails stops there: the
  // later files stay as they were and their replacements are removed.
  Status Commit();
  // Removes the staged replacements; no file is touched.
  void Discard();
  bool empty() const { return entries_.empty(); }

 private:
  struct Entry;
  std::vector<std::unique_ptr<Entry>> entries_;
};

// A file kept is synced before its rename and its directory after; a
// passing one, which its program removes again within the command (the
// viewer's format files), is not: a power cut can only lose it.
enum class FileLife { kKept, kPassing };

// Creates the file anew: writes a temporary file beside it and renames it
// over the old one, so that a failure half-way (a full disk, a file-size
// limit) leaves the old file whole and no temporary behind. A symbolic link
// of the user or of the directory's owner is written through: the file it
// names is replaced and the link stays; another user's link fails with kIo,
// naming it, and nothing is written. The temporary gets a name no other
// process can guess and is made exclusively (never through a link). A
// rewrite keeps the old file's mode and, where the process may, its owner
// and group; a new file gets 0666 under the umask. A target that exists and
// is not a regular file fails with kIo and is left as it is.
Status WriteFileAtomically(const std::filesystem::path& path,
                           std::string_view content,
                           FileLife life = FileLife::kKept);

// Ok when WriteFileAtomically could replace the file: it is missing or a
// regular file (through links that may be followed). Else its error, and
// nothing is touched.
Status CheckReplaceable(const std::filesystem::path& path);

// Creates `to` anew (as WriteFileAtomically) with the bytes of the regular
// file `from`, which the kernel moves without holding them in memory. A
// `from` that is missing or not a regular file fails with kIo.
Status CopyFileAtomically(const std::filesystem::path& from,
                          const std::filesystem::path& to);

// Replaces the file, as WriteFileAtomically does, by its own bytes followed
// by `tail`, so that a large file is extended whole or not at all without
// being held in memory. A missing file is created with `tail` alone.
Status AppendAtomically(const std::filesystem::path& path,
                        std::string_view tail);

// Puts the regular file `from` in place of `path` as WriteFileAtomically
// would put its bytes there: through links, keeping the old file's mode and
// owner, refusing a target that is not a regular file; by a rename when
// both stand on one file system, else through a temporary beside `path`.
// A target that already holds the same bytes is left untouched. `from` is
// gone afterwards unless the call fails.
Status MoveFileInPlace(const std::filesystem::path& from,
                       const std::filesystem::path& path);

// Removes a file or a symbolic link; a missing one is no error. A device,
// FIFO, socket or directory of the name is not ours and stays (kIo).
Status RemoveFile(const std::filesystem::path& path);

// Creates the file when missing and adds `content` at its end. A failure
// half-way cuts the file back to its old length. A target that is not a
// regular file, or a link that may not be followed, fails with kIo, as for
// WriteFileAtomically. Not synced: it keeps what a rerun can make again
// (a journal, a table in a scratch directory), and a line that a power cut
// spoils is told from a whole one by its readers.
Status AppendToFile(const std::filesystem::path& path,
                    std::string_view content);

// Writes all of `bytes` to an open descriptor (a terminal, a pipe, a file),
// going on after an interrupted or partial write. Fails with kIo, `name`
// and the system's reason. Nothing is allocated on the way to success, so a
// signal handler may call it and drop the Status.
Status WriteToDescriptor(int fd, std::string_view bytes, std::string_view name);

// Every temporary file of WriteFileAtomically is named kTemporaryPrefix +
// <pid of the writer> + "." + <six random letters and digits> + "." + <the
// target's name>, cut to the longest file name.
inline constexpr std::string_view kTemporaryPrefix = "lodex-tmp.";

// Six random letters and digits, for names that another user cannot make
// ahead of a writer.
std::string RandomNamePart();

// The scratch directories where a command or a sweep's worker lets the
// engine work on copies are named kTemporaryPrefix + <pid> + "." + <six
// random letters and digits> + ".run". A file written in one is not synced:
// it is a copy that the command makes again after a crash, and what the
// command keeps is synced as it is moved in place (MoveFileInPlace).
std::string ScratchDirName();
// The process that made a scratch directory of this name (also of the form
// of earlier versions, without the random part), or 0 when it is none.
pid_t ScratchDirMaker(std::string_view name);

// Removes the temporary files that writers of these targets left beside
// them when they were killed before their rename: those of the user's own
// whose writing process no longer runs (named as above or, as earlier
// versions named them, without the random part). Best effort; nothing is
// reported.
void RemoveStaleTemporaries(const std::vector<std::filesystem::path>& targets);

// The names in a directory, without "." and "..". kIo with the system's
// reason when it cannot be listed.
Result<std::vector<std::string>> ListDirectory(
    const std::filesystem::path& dir);

// The directory for temporary files: TMPDIR when it names a directory, else
// /tmp. Never throws, whatever TMPDIR holds.
std::filesystem::path TemporaryDirectory();

// Makes a file-size limit (ulimit -f) fail the write that crosses it with
// EFBIG, reported like a full disk, instead of killing the process part-way
// through a file. Every program calls it first.
void IgnoreFileSizeSignal();

// The end-of-text mark that DOS editors leave after a text file's last
// line: readers of the working files stop at it.
inline constexpr char kCtrlZ = 26;

// The text before the first kCtrlZ, or the whole text when there is none.
std::string_view BeforeCtrlZ(std::string_view content);

// The lines of a file's text, without their CR LF (or LF) ends; a last
// line without an end counts too, an empty end does not. The views point
// into `content`.
std::vector<std::string_view> SplitLines(std::string_view content);

// Joins a directory and a file name with '/', without doubling it at the root.
std::filesystem::path JoinPath(const std::filesystem::path& dir,
                               std::string_view name);

// Called before each step of this module that a kill could cut off: "read",
// "create" (a temporary), "rename", "append", "remove", with the file
// concerned (tests only: they stop a process there).
using FileOperationHook = void (*)(std::string_view what,
                                   const std::filesystem::path& path);
void SetFileOperationHookForTesting(FileOperationHook hook);
// Lets the programs' own steps outside this module (a directory made, a
// child run) count as such steps too.
void NoteFileOperationForTesting(std::string_view what,
                                 const std::filesystem::path& path);

// The system calls of the writers, one seam for tests (as SQLite's fault
// simulation): every open, write, fsync, rename and unlink of a
// replacement, a move in place, an append or a removal asks the fault first,
// with the call's name ("open", "write", "fsync", "rename", "unlink") and its
// file (the directory for its fsync); a non-zero errno that it returns makes
// the call fail with it without running. Empty: the calls run.
//
// The programs' rarer calls outside the writers ask the same fault, through
// the Sys* calls below or FaultFor: "mkdir" (the directory made), "open" of
// the working directory's lock file, "fcntl" (every record lock taken, let
// go or asked about, with the locked file) and "flock" (with the locked file
// or directory), "kill" (the probe of whether a process runs, with
// /proc/<pid> of the process probed), and a child run's "poll", "read" (of
// its output) and "waitpid" (with the child's program). An EINTR that the
// fault gives is an interruption like the system's: a caller that retries
// one asks the fault again.
using FileFault = std::function<int(std::string_view call,
                                    const std::filesystem::path& path)>;
void SetFileFaultForTesting(FileFault fault);

// The errno that the fault gives `call` on `path`, or 0 (always 0 without a
// fault), for a call that its caller makes itself.
int FaultFor(std::string_view call, const std::filesystem::path& path);

// The system calls through the fault: each asks it first and, given an
// errno, returns -1 with errno set to it without running; else it returns
// what the system call does.
int SysOpen(const std::filesystem::path& path, int flags, mode_t mode = 0);
int SysRename(const std::filesystem::path& from,
              const std::filesystem::path& to);  // asks with `to`
int SysUnlink(const std::filesystem::path& path);
int SysMkdir(const std::filesystem::path& path, mode_t mode);
// fcntl(fd, command, range) for F_SETLK, F_SETLKW and F_GETLK on the open
// file `path`.
int SysFcntlLock(int fd, int command, struct ::flock* range,
                 const std::filesystem::path& path);
int SysFlock(int fd, int operation, const std::filesystem::path& path);
// kill(pid, sig), asking with /proc/<pid>.
int SysKill(pid_t pid, int sig);
// The path that the fault is asked with for a kill of `pid`.
std::filesystem::path ProcessFaultPath(pid_t pid);

// While an object of this class lives, every write and append through this
// module fails with kIo (tests only).
class ScopedWriteFailureForTesting {
 public:
  ScopedWriteFailureForTesting();
  ~ScopedWriteFailureForTesting();
  ScopedWriteFailureForTesting(const ScopedWriteFailureForTesting&) = delete;
  ScopedWriteFailureForTesting& operator=(const ScopedWriteFailureForTesting&) =
      delete;
};

}  // namespace lodex

#endif  // LODEX_COMMON_FILE_IO_H_
