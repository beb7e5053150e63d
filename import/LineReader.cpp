// Lines of a text in memory, copied only where a carriage return must be dropped.
#include "LineReader.h"

#include <cstring>

namespace quorvi {

std::string_view TextBeforeEnd(std::string_view text) {
  const void* stop = text.empty() ? nullptr : std::memchr(text.data(), kEndOfText, text.size());
  return stop == nullptr ? text
                         : text.substr(0, static_cast<size_t>(static_cast<const char*>(stop) - text.data()));
}

LineReader::LineReader(std::string_view text) : text_(TextBeforeEnd(text)) {
  holdsCarriageReturns_ = !text_.empty() && std::memchr(text_.data(), '\r', text_.size()) != nullptr;
}

bool LineReader::Next(std::string_view& line) {
  if (pos_ >= text_.size()) return false;

  const char* start = text_.data() + pos_;
  const size_t left = text_.size() - pos_;
  const auto* feed = static_cast<const char*>(std::memchr(start, '\n', left));
  const size_t length = feed != nullptr ? static_cast<size_t>(feed - start) : left;
  // Past the line feed; a line feed that ends the text therefore leaves nothing to read.
  pos_ += feed != nullptr ? length + 1 : length;
  ++lineNumber_;

  const auto* cr =
      holdsCarriageReturns_ ? static_cast<const char*>(std::memchr(start, '\r', length)) : nullptr;
  if (cr == nullptr) {
    line = std::string_view(start, length);
    readableEnd_ = text_.data() + text_.size();
    return true;
  }
  // Carriage returns are dropped wherever they stand, so only lines that hold one are copied.
  scratch_.assign(start, static_cast<size_t>(cr - start));
  for (const char* p = cr + 1; p < start + length; ++p) {
    if (*p != '\r') scratch_ += *p;
  }
  line = scratch_;
  readableEnd_ = scratch_.data() + scratch_.size();
  return true;
}

}  // namespace quorvi
