// The words of one line of a `batch` script, quoted as the shell quotes
// them but with no expansion of any kind, so that a script can build a
// line with printf '%q' and any byte reaches the edit unchanged.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pelko_tool {

// Splits `line` (without its line ending) into words.  Blanks (space, tab,
// CR) separate words; a line whose first non-blank byte is '#' is a
// comment and has none.  Within a word:
//   \X          outside quotes: the byte X
//   '...'       every byte as it is, up to the next '
//   "..."       bytes as they are, except \" \\ \$ \` which give the
//               second byte
//   $'...'      ANSI-C escapes: \n \t \r \a \b \e \f \v \\ \' \" \?,
//               \xHH, \NNN (octal), \cX
// A NUL byte may not result; `error` then receives the reason and the
// result is false.  Unclosed quotes and a trailing lone '\' are errors.
bool SplitWords(std::string_view line, std::vector<std::string>* words, std::string* error);

}  // namespace pelko_tool
