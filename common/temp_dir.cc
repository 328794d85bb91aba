#include "common/temp_dir.h"

#include <stdlib.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace lodex {

TempDir::TempDir() {
  // Short names, so that a path shown in a message fits one screen row.
  std::string pattern =
      (std::filesystem::temp_directory_path() / "lodex-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    std::perror("mkdtemp");
    std::abort();
  }
  // As the system spells it, which is what a program asking for its
  // current directory sees.
  path_ = std::filesystem::canonical(pattern);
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
  return std::filesystem::exists(path_ / name);
}

}  // namespace lodex
