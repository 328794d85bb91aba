#include "common/temp_dir.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "common/file_io.h"

namespace lodex {

TempDir::TempDir() {
  // Short names, so that a path shown in a message fits one screen row.
  std::string pattern = JoinPath(TemporaryDirectory(), "lodex-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    std::perror("mkdtemp");
    std::abort();
  }
  // As the system spells it, which is what a program asking for its
  // current directory sees.
  std::error_code ec;
  path_ = std::filesystem::canonical(pattern, ec);
  if (ec) path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

void TempDir::Write(const std::string& name, const std::string& content) const {
  std::ofstream(path_ / name, std::ios::binary) << content;
}

std::string TempDir::Read(const std::string& name) const {
  std::ifstream in(path_ / name, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

bool TempDir::Has(const std::string& name) const {
  struct stat st {};
  return ::stat((path_ / name).c_str(), &st) == 0;
}

}  // namespace lodex
