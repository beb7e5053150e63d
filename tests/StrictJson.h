// A strict JSON reader for tests: it accepts exactly the grammar of RFC 8259 (no comments, no trailing
// commas, no NaN or infinity, no raw control characters or malformed UTF-8 in strings) and turns a valid
// text into a small value tree that tests can query.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvi::json {

// One node of the tree. The type tells which of the other fields holds the content; the rest keep
// their defaults.
struct Value {
  enum class Type { Null, Bool, Number, String, Array, Object };
  Type type = Type::Null;
  bool boolean = false;
  double number = 0;
  std::string string;
  std::vector<Value> items;                            // Array
  std::vector<std::pair<std::string, Value>> members;  // Object, in the order written

  bool Is(Type t) const { return type == t; }

  // The member named `key`; throws when this is not an object or has no such member.
  const Value& operator[](std::string_view key) const {
    // A linear search in written order, so when a key is repeated the first one is found, while
    // Keys() lists them all.
    for (const auto& [name, value] : members) {
      if (name == key) return value;
    }
    throw std::out_of_range("no member " + std::string(key));
  }
  // Throws std::out_of_range past the end, and for a value that is not an array too, since its
  // items are empty.
  const Value& operator[](size_t index) const { return items.at(index); }

  std::vector<std::string> Keys() const {
    std::vector<std::string> keys;
    for (const auto& member : members) keys.push_back(member.first);
    return keys;
  }
};

class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  // The value that makes up the whole text (blanks around it allowed), or nothing when the text is not
  // strict JSON.
  std::optional<Value> ParseDocument() {
    Value value;
    SkipBlanks();
    if (!ParseValue(value, 0)) return std::nullopt;
    SkipBlanks();
    // Anything left after the value makes the text invalid, as the second number in "1 2" does.
    if (pos_ != text_.size()) return std::nullopt;
    return value;
  }

 private:
  // The outermost value has depth 0, so 65 nested arrays are accepted and a value inside the
  // innermost one is refused. This bounds the recursion.
  static constexpr int kMaxDepth = 64;

  bool AtEnd() const { return pos_ >= text_.size(); }
  // The '\0' at the end matches no token, so callers can compare without testing for the end
  // first.
  char Peek() const { return AtEnd() ? '\0' : text_[pos_]; }
  bool Take(char c) {
    if (AtEnd() || text_[pos_] != c) return false;
    ++pos_;
    return true;
  }
  bool TakeWord(std::string_view word) {
    // substr clips at the end of the text, so a cut-off word such as "tru" compares unequal and
    // nothing is consumed.
    if (text_.substr(pos_, word.size()) != word) return false;
    pos_ += word.size();
    return true;
  }
  void SkipBlanks() {
    while (!AtEnd() && (Peek() == ' ' || Peek() == '\t' || Peek() == '\n' || Peek() == '\r')) ++pos_;
  }

  // The first character alone picks the kind of value. Expects blanks to be skipped already and a
  // freshly made value; on failure that value may be partly filled, and ParseDocument drops the
  // whole tree.
  bool ParseValue(Value& value, int depth) {
    if (depth > kMaxDepth || AtEnd()) return false;
    switch (Peek()) {
      case '{':
        value.type = Value::Type::Object;
        return ParseObject(value, depth);
      case '[':
        value.type = Value::Type::Array;
        return ParseArray(value, depth);
      case '"':
        value.type = Value::Type::String;
        return ParseString(value.string);
      case 't':
        value.type = Value::Type::Bool;
        value.boolean = true;
        return TakeWord("true");
      case 'f':
        value.type = Value::Type::Bool;
        return TakeWord("false");
      case 'n':
        // The type is already Null by default, so nothing is stored.
        return TakeWord("null");
      default:
        value.type = Value::Type::Number;
        return ParseNumber(value.number);
    }
  }

  bool ParseObject(Value& value, int depth) {
    ++pos_;  // {
    SkipBlanks();
    if (Take('}')) return true;
    for (;;) {
      std::pair<std::string, Value> member;
      SkipBlanks();
      // ParseString steps over its first character unchecked, so the quote is tested here. This
      // also refuses a trailing comma, where '}' stands in place of a key.
      if (Peek() != '"' || !ParseString(member.first)) return false;
      SkipBlanks();
      if (!Take(':')) return false;
      SkipBlanks();
      if (!ParseValue(member.second, depth + 1)) return false;
      value.members.push_back(std::move(member));
      SkipBlanks();
      if (Take('}')) return true;
      if (!Take(',')) return false;
    }
  }

  bool ParseArray(Value& value, int depth) {
    ++pos_;  // [
    SkipBlanks();
    if (Take(']')) return true;
    for (;;) {
      Value item;
      SkipBlanks();
      // After a comma a value must follow: in "[1,]" the ']' reaches ParseNumber, which finds no
      // digit and fails.
      if (!ParseValue(item, depth + 1)) return false;
      value.items.push_back(std::move(item));
      SkipBlanks();
      if (Take(']')) return true;
      if (!Take(',')) return false;
    }
  }

  bool TakeDigits() {
    const size_t start = pos_;
    while (!AtEnd() && Peek() >= '0' && Peek() <= '9') ++pos_;
    return pos_ > start;
  }

  bool ParseNumber(double& number) {
    const size_t start = pos_;
    Take('-');
    // A leading zero must stand alone: "01" gives 0 here, and the 1 left over is refused by
    // whoever expects a comma, a bracket or the end.
    if (!Take('0') && !(Peek() >= '1' && Peek() <= '9' && TakeDigits())) return false;
    if (Take('.') && !TakeDigits()) return false;
    if (Take('e') || Take('E')) {
      if (!Take('+')) Take('-');
      if (!TakeDigits()) return false;
    }
    // strtod needs a terminated string, which a view does not promise, so the checked characters
    // are copied first.
    number = std::strtod(std::string(text_.substr(start, pos_ - start)).c_str(), nullptr);
    return true;
  }

  bool ParseHex4(uint32_t& code) {
    // pos_ never passes the size, so the subtraction cannot wrap around.
    if (text_.size() - pos_ < 4) return false;
    code = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = text_[pos_++];
      code <<= 4;
      if (c >= '0' && c <= '9') {
        code |= static_cast<uint32_t>(c - '0');
      } else if (c >= 'a' && c <= 'f') {
        code |= static_cast<uint32_t>(c - 'a' + 10);
      } else if (c >= 'A' && c <= 'F') {
        code |= static_cast<uint32_t>(c - 'A' + 10);
      } else {
        return false;
      }
    }
    return true;
  }

  // Packs the code point into one to four bytes, six bits in each byte after the first: 0xE9
  // becomes 0xC3 0xA9.
  static void AppendUtf8(std::string& out, uint32_t code) {
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xC0 | (code >> 6));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      out += static_cast<char>(0xE0 | (code >> 12));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (code >> 18));
      out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
  }

  // \uXXXX, with a surrogate pair standing for one code point beyond the first 65536.
  bool ParseUnicodeEscape(std::string& out) {
    uint32_t code = 0;
    if (!ParseHex4(code)) return false;
    // The second half of a surrogate pair is invalid without a first half before it.
    if (code >= 0xDC00 && code <= 0xDFFF) return false;
    if (code >= 0xD800 && code <= 0xDBFF) {
      uint32_t low = 0;
      if (!TakeWord("\\u") || !ParseHex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
      // Each half carries ten bits: D83D and DE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600.
      code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
    }
    AppendUtf8(out, code);
    return true;
  }

  bool ParseEscape(std::string& out) {
    if (AtEnd()) return false;
    const char c = text_[pos_++];
    switch (c) {
      case '"':
      case '\\':
      case '/':
        out += c;
        return true;
      case 'b':
        out += '\b';
        return true;
      case 'f':
        out += '\f';
        return true;
      case 'n':
        out += '\n';
        return true;
      case 'r':
        out += '\r';
        return true;
      case 't':
        out += '\t';
        return true;
      case 'u':
        return ParseUnicodeEscape(out);
      default:
        return false;
    }
  }

  // One well-formed UTF-8 sequence of two to four bytes, appended as it is.
  bool TakeUtf8Sequence(std::string& out) {
    const auto lead = static_cast<unsigned char>(text_[pos_]);
    size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;
    // 0x80 to 0xBF only continue a sequence, and 0xC0 and 0xC1 could only start overlong forms, so
    // none of them may lead.
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      // The narrowed range for the second byte keeps out overlong forms (after 0xE0 and 0xF0),
      // surrogates (after 0xED) and code points above 0x10FFFF (after 0xF4).
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else {
      return false;
    }
    if (text_.size() - pos_ < length) return false;
    for (size_t i = 1; i < length; ++i) {
      const auto byte = static_cast<unsigned char>(text_[pos_ + i]);
      if (byte < (i == 1 ? low : 0x80) || byte > (i == 1 ? high : 0xBF)) return false;
    }
    out.append(text_.substr(pos_, length));
    pos_ += length;
    return true;
  }

  // Expects pos_ at the opening quote and appends the decoded text to out. Running out of text
  // before the closing quote is a failure.
  bool ParseString(std::string& out) {
    ++pos_;  // "
    while (!AtEnd()) {
      // Unsigned, so that bytes from 0x80 up are not taken for control characters by the
      // comparison below.
      const auto c = static_cast<unsigned char>(text_[pos_]);
      if (c == '"') {
        ++pos_;
        return true;
      }
      if (c < 0x20) return false;
      if (c == '\\') {
        ++pos_;
        if (!ParseEscape(out)) return false;
      } else if (c < 0x80) {
        out += static_cast<char>(c);
        ++pos_;
      } else if (!TakeUtf8Sequence(out)) {
        return false;
      }
    }
    return false;
  }

  // Only a view: the caller's text must outlive the parser. The resulting values own copies of
  // their strings.
  std::string_view text_;
  size_t pos_ = 0;
};

inline std::optional<Value> Parse(std::string_view text) {
  return Parser(text).ParseDocument();
}

}  // namespace quorvi::json
