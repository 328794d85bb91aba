// The 22 marked points of the structural scheme picture: where each cell
// stands on the screen and what signal it carries. The picture file is
// drawn to match these places.
#ifndef LODEX_TOOLKIT_SCHEME_POINTS_H_
#define LODEX_TOOLKIT_SCHEME_POINTS_H_

#include <cstddef>
#include <filesystem>
#include <string>

#include "common/result.h"

namespace lodex {

inline constexpr int kSchemePointCount = 22;

// The picture file lodex.pic is a screen of text: a file beyond this is
// none, and is refused before it fills the memory.
inline constexpr size_t kPictureFileLimit = size_t{1} << 20;

// The picture file whole; the errors of ReadWholeFile, one of more than
// kPictureFileLimit bytes with the limit in its reason.
Result<std::string> ReadPictureFile(const std::filesystem::path& path);

// 1-based screen column and row of point k. REQUIRES: 1 <= k <= 22.
int SchemePointCol(int k);
int SchemePointRow(int k);
// The description of point k in CP866, padded with blanks to 64
// characters; some carry one or two double quotes as part of the text.
const std::string& SchemePointDescription(int k);

}  // namespace lodex

#endif  // LODEX_TOOLKIT_SCHEME_POINTS_H_
