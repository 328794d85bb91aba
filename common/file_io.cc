#include "common/file_io.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/cp866.h"

namespace lodex {
namespace {

std::atomic<int> g_failing_writes{0};

Error IoError(const std::filesystem::path& path, const char* operation,
              int err) {
  return Error{Error::Kind::kIo,
               Cp866(std::string(operation) + " " + path.string() + ": " +
                     std::strerror(err)),
               path.string(), 0};
}

// Writes all of `content` to an open stream and closes it; false on any error.
bool WriteAndClose(std::FILE* f, std::string_view content) {
  bool ok = std::fwrite(content.data(), 1, content.size(), f) == content.size();
  ok = std::fflush(f) == 0 && ok;
  ok = std::fclose(f) == 0 && ok;
  return ok;
}

}  // namespace

void AppendFileLine(std::string& out, std::string_view text) {
  out += text;
  out += "\r\n";
}

Result<std::string> ReadWholeFile(const std::filesystem::path& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return IoError(path, "read", errno);
  std::string content;
  char buf[65536];
  size_t got;
  while ((got = std::fread(buf, 1, sizeof buf, f)) > 0) content.append(buf, got);
  const bool failed = std::ferror(f) != 0;
  const int err = errno;
  std::fclose(f);
  if (failed) return IoError(path, "read", err);
  return content;
}

Status WriteFileAtomically(const std::filesystem::path& path,
                           std::string_view content) {
  if (g_failing_writes > 0) return IoError(path, "write", EIO);
  std::filesystem::path temp = path;
  temp += ".tmp" + std::to_string(::getpid());
  std::FILE* f = std::fopen(temp.c_str(), "wb");
  if (f == nullptr) return IoError(path, "write", errno);
  if (!WriteAndClose(f, content)) {
    const int err = errno;
    std::remove(temp.c_str());
    return IoError(path, "write", err);
  }
  if (std::rename(temp.c_str(), path.c_str()) != 0) {
    const int err = errno;
    std::remove(temp.c_str());
    return IoError(path, "rename", err);
  }
  return Status::Ok();
}

Status AppendToFile(const std::filesystem::path& path,
                    std::string_view content) {
  if (g_failing_writes > 0) return IoError(path, "append", EIO);
  std::FILE* f = std::fopen(path.c_str(), "ab");
  if (f == nullptr) return IoError(path, "append", errno);
  if (!WriteAndClose(f, content)) return IoError(path, "append", errno);
  return Status::Ok();
}

std::filesystem::path JoinPath(const std::filesystem::path& dir,
                               std::string_view name) {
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
