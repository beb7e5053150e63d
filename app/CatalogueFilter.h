// What the catalogue's filter box asks for: its text is read once into a filter, which then tells cheaply,
// row by row, whether a row stays shown.
//
// The text is split into words at blanks; a row stays when every word holds for it (an empty text, or one
// of blanks only, keeps every row). A word holds when
//   - the row's caption contains it, in any case (Unicode case folding, so "É" finds "é"), or
//   - it is a format's name or one of its extensions ("obj", "3ds", "lwo", "glb", ... as the format table
//     has them, in any case) and the row is of such a format: "lwo" names both LightWave generations.
//     Such a word also holds as a name part, so that typing a name that begins like a format ("objet",
//     "3dsmax") never hides the rows it is on the way to;
//   - a format's name or extension after a full stop (".obj") holds for rows of its formats only.
#pragma once

#include <QString>
#include <cstdint>
#include <vector>

#include "ModelTypes.h"

namespace catalogue {

// The bit of `type` in a set of formats; none for a code past the set's room.
constexpr uint32_t Bit(quorvi::ModelType type) {
  return type < 32 ? uint32_t{1} << type : 0;
}

class Filter {
 public:
  Filter() = default;
  explicit Filter(const QString& text);

  // No word: every row stays.
  bool IsEmpty() const { return words_.empty(); }
  bool Matches(const QString& caption, quorvi::ModelType type) const {
    return MatchesComposed(Composed(caption), type);
  }

  // The caption as the filter compares it; a caller that keeps it tests rows with MatchesComposed.
  static QString Composed(const QString& caption);
  bool MatchesComposed(const QString& composedCaption, quorvi::ModelType type) const;

 private:
  struct Word {
    QString text;          // as typed, composed (NFC); empty for a format-only word
    uint32_t formats = 0;  // the formats the word names, a bit each (Bit)
  };
  std::vector<Word> words_;
};

}  // namespace catalogue
