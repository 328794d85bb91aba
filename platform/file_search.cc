/*
 * Looks up files by plain name in one directory or along a PATH value, and tells what kind of
 * entry a name stands for. FindOnSearchPath ties the search together: it tries the current
 * directory, then passes the directories from SplitSearchPath one by one to FindFileIn. File
 * system errors are not thrown; they come out as "not found" or kNone.
 */
#include "platform/file_search.h"

#include <string>
#include <system_error>

#include "common/cp866.h"
#include "common/file_io.h"

namespace lodex {

std::optional<std::filesystem::path> FindFileIn(
    const std::filesystem::path& dir, std::string_view name) {
  // A slash would let the name reach outside `dir`, so such names count as not found.
  if (name.empty() || name.find('/') != std::string_view::npos) {
    return std::nullopt;
  }
  std::filesystem::path candidate = JoinPath(dir, name);
  std::error_code ec;
  // is_regular_file follows symbolic links, so a program linked into the
  // working directory counts as present, while a dangling link does not.
  if (!std::filesystem::is_regular_file(candidate, ec) || ec) {
    return std::nullopt;
  }
  return candidate;
}

EntryKind EntryKindAt(const std::filesystem::path& dir, std::string_view name) {
  std::error_code ec;
  // Through links, as FindFileIn looks.
  const std::filesystem::file_status status =
      std::filesystem::status(JoinPath(dir, name), ec);
  switch (status.type()) {
    case std::filesystem::file_type::regular:
      return EntryKind::kRegular;
    case std::filesystem::file_type::directory:
      return EntryKind::kDirectory;
    case std::filesystem::file_type::fifo:
      return EntryKind::kFifo;
    case std::filesystem::file_type::block:
    case std::filesystem::file_type::character:
      return EntryKind::kDevice;
    case std::filesystem::file_type::socket:
      return EntryKind::kSocket;
    // Missing entries, dangling links and failed status calls end here, which is why `ec` needs no
    // check of its own.
    default:
      return EntryKind::kNone;
  }
}

std::string EntryKindName(EntryKind kind) {
  switch (kind) {
    case EntryKind::kDirectory:
      return Cp866("каталог");
    case EntryKind::kFifo:
      return Cp866("именованный канал");
    case EntryKind::kDevice:
      return Cp866("устройство");
    case EntryKind::kSocket:
      return Cp866("сокет");
    // Both are listed in place of a default, so a compiler that warns about unhandled enum values
    // can point out a new kind.
    case EntryKind::kNone:
    case EntryKind::kRegular:
      break;
  }
  return {};
}

std::vector<std::filesystem::path> SplitSearchPath(
    std::string_view path_value, const std::filesystem::path& current_dir) {
  std::vector<std::filesystem::path> dirs;
  // An empty value gives no directories at all; without this return the loop would read it as one
  // empty entry and add the current directory.
  if (path_value.empty()) return dirs;
  size_t start = 0;
  while (true) {
    size_t colon = path_value.find(':', start);
    std::string_view entry = path_value.substr(
        start, colon == std::string_view::npos ? std::string_view::npos
                                               : colon - start);
    // With current directory /w, "/bin::tools" gives /bin, /w and /w/tools.
    if (entry.empty()) {
      dirs.push_back(current_dir);
    } else if (entry.front() == '/') {
      dirs.emplace_back(std::string(entry));
    } else {
      dirs.push_back(current_dir / std::string(entry));
    }
    // The test comes after the entry is stored, so the last entry is kept and a trailing colon
    // adds the current directory once more.
    if (colon == std::string_view::npos) break;
    start = colon + 1;
  }
  return dirs;
}

std::optional<std::filesystem::path> FindOnSearchPath(
    std::string_view name, const std::filesystem::path& current_dir,
    std::string_view path_value) {
  // A file in the current directory wins over one of the same name on the path.
  if (auto found = FindFileIn(current_dir, name)) return found;
  for (const std::filesystem::path& dir :
       SplitSearchPath(path_value, current_dir)) {
    if (auto found = FindFileIn(dir, name)) return found;
  }
  return std::nullopt;
}

}  // namespace lodex
