// Text files in memory, line by line, as every text reader takes them.
//
// Plain C++: no Qt and no OpenGL here.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quorvi {

// Ctrl-Z: text files end here even when bytes follow.
inline constexpr char kEndOfText = 26;

// The text up to its end-of-text character (Ctrl-Z), where text files end even when bytes follow.
std::string_view TextBeforeEnd(std::string_view text);

// Lines of a text file in memory. A line ends at LF; CR bytes are dropped wherever they stand; lines
// have no length limit; a final LF does not start another line; the text ends at its last byte or at
// its first Ctrl-Z.
class LineReader {
 public:
  explicit LineReader(std::string_view text);
  // The next line, valid until the following call; false at the end of the text.
  bool Next(std::string_view& line);
  // Number of lines returned so far.
  size_t LineNumber() const { return lineNumber_; }
  // How far bytes may be read from the last line's start: to the text's end, of which the line is a
  // part, or to the line's own end when it was copied (it held carriage returns).
  const char* ReadableEnd() const { return readableEnd_; }

 private:
  std::string_view text_;
  size_t pos_ = 0;
  size_t lineNumber_ = 0;
  bool holdsCarriageReturns_ = false;  // when not, no line needs to be searched for one
  const char* readableEnd_ = nullptr;
  std::string scratch_;
};

}  // namespace quorvi
