// A private directory beside the working files, where a command of the
// shell lets lodex1 work on copies of them: whatever stops the command
// half-way, the working files are only ever replaced whole, by a rename of
// a finished product. The directory is named like the writers' temporaries,
// lodex-tmp.<pid>.<six random letters and digits>.run, so that no other user
// can make it ahead in a shared directory, and holds only plain files.
#ifndef LODEX_COMMON_SCRATCH_DIR_H_
#define LODEX_COMMON_SCRATCH_DIR_H_

#include <filesystem>
#include <memory>
#include <string_view>

#include "common/result.h"

namespace lodex {

class ScratchDir {
 public:
  // Makes the directory in `work_dir`. While it exists, SIGINT, SIGTERM,
  // SIGHUP and SIGQUIT first remove it and then end the program as the
  // handlers before would have. It is made exclusively (mkdir, 0700), under
  // another random name when one is taken; kIo with the system's reason
  // when it cannot be made.
  static Result<std::unique_ptr<ScratchDir>> Make(
      const std::filesystem::path& work_dir);
  // Removes the directory with everything in it.
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // The file of that name inside.
  std::filesystem::path File(std::string_view name) const;

 private:
  explicit ScratchDir(std::filesystem::path path) : path_(std::move(path)) {}
  std::filesystem::path path_;
};

// Removes the scratch directories in `work_dir` whose process no longer
// runs, with their files: those a program killed in the middle of a command
// left (named as above or, as earlier versions named them, without the
// random part). A directory of another user, or one that holds anything but
// plain files, is not one of ours and stays. Best effort; nothing is
// reported.
void RemoveStaleScratchDirs(const std::filesystem::path& work_dir);

}  // namespace lodex

#endif  // LODEX_COMMON_SCRATCH_DIR_H_
