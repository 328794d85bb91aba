// The format files that describe a table's columns and captions to a
// reader of the table: written before each start of the viewer and erased
// when it has ended, so they exist only while it runs.
#ifndef LODEX_MOTION_FORMAT_FILES_H_
#define LODEX_MOTION_FORMAT_FILES_H_

#include <span>
#include <string>

namespace lodex {

// The column file: one line per column, the time's included, " (", the
// column's first position (1, 22, 43, ...: 21 characters a column) right-
// aligned in 3, then "X,   G    19.10)". CR LF after each line.
std::string ColumnFormatFile(int columns);

// The caption file of an equation task: "        t ..........  1", then
// "   X(i)   ..........  i+1" for i = 1..n.
std::string StateCaptionFile(int n);

// The caption file of a scheme choice: the time's line, then two blanks,
// the 7-character caption of curve i, " ..........  " and i + 1.
std::string CurveCaptionFile(std::span<const std::string> captions);

}  // namespace lodex

#endif  // LODEX_MOTION_FORMAT_FILES_H_
