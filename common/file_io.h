// Whole-file reads and writes of the working files. Every write of the
// project goes through here, so that a test can make writes fail and show
// that a failure loses nothing.
#ifndef LODEX_COMMON_FILE_IO_H_
#define LODEX_COMMON_FILE_IO_H_

#include <filesystem>
#include <string>
#include <string_view>

#include "common/result.h"

namespace lodex {

// Adds one line of a working file: the text, then CR LF.
void AppendFileLine(std::string& out, std::string_view text);

// Reads the whole file as bytes. kIo with the system's reason on failure.
Result<std::string> ReadWholeFile(const std::filesystem::path& path);

// Creates the file anew: writes a temporary file beside it and renames it
// over the old one, so that a failure half-way leaves the old file whole.
Status WriteFileAtomically(const std::filesystem::path& path,
                           std::string_view content);

// Creates the file when missing and adds `content` at its end.
Status AppendToFile(const std::filesystem::path& path,
                    std::string_view content);

// Joins a directory and a file name with '/', without doubling it at the root.
std::filesystem::path JoinPath(const std::filesystem::path& dir,
                               std::string_view name);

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
