// Finding the working files and the external viewer by name. A search only
// looks; it never creates or opens anything.
#ifndef LODEX_PLATFORM_FILE_SEARCH_H_
#define LODEX_PLATFORM_FILE_SEARCH_H_

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lodex {

// Returns the full path of the file `name` in `dir` when such a file (not a
// directory) exists there. File names are case-sensitive, as the system
// spells them; `name` is a plain name without a directory part.
std::optional<std::filesystem::path> FindFileIn(
    const std::filesystem::path& dir, std::string_view name);

// What stands under a name where FindFileIn finds no file: nothing at all
// (a dangling link counts as nothing), or something that is not a regular
// file, which start-up names rather than calling the file missing.
enum class EntryKind { kNone, kRegular, kDirectory, kFifo, kDevice, kSocket };
EntryKind EntryKindAt(const std::filesystem::path& dir, std::string_view name);

// The kind in words (CP866), for a message: "каталог", "именованный канал",
// "устройство", "сокет"; empty for kNone and kRegular.
std::string EntryKindName(EntryKind kind);

// The directories of a PATH value in order. An empty entry stands for the
// current directory, as for the system's own search; relative entries are
// taken against `current_dir`.
std::vector<std::filesystem::path> SplitSearchPath(
    std::string_view path_value, const std::filesystem::path& current_dir);

// Looks for `name` in `current_dir` first and then in each directory of
// `path_value` in order; returns the first full path found.
std::optional<std::filesystem::path> FindOnSearchPath(
    std::string_view name, const std::filesystem::path& current_dir,
    std::string_view path_value);

}  // namespace lodex

#endif  // LODEX_PLATFORM_FILE_SEARCH_H_
