// A scratch working directory for tests: made fresh under the system's
// temporary directory and removed with everything in it at the end.
#ifndef LODEX_COMMON_TEMP_DIR_H_
#define LODEX_COMMON_TEMP_DIR_H_

#include <filesystem>
#include <string>

namespace lodex {

class TempDir {
 public:
  // Aborts when no directory can be made: no test can run without it.
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const {
    return path_ / name;
  }
  // Writes a file of the directory byte for byte.
  void Write(const std::string& name, const std::string& content) const;
  // The file's bytes; empty when missing.
  std::string Read(const std::string& name) const;
  bool Has(const std::string& name) const;

 private:
  std::filesystem::path path_;
};

}  // namespace lodex

#endif  // LODEX_COMMON_TEMP_DIR_H_
