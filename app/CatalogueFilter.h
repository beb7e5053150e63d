// What the catalogue's filter box asks for: its text is read once into a filter, which then tells cheaply,
// row by row, whether a row stays shown.
//
// The text is split into words at blanks; a row stays when every word holds for it (an empty text, or one
// of blanks only, keeps every row). A word holds when
//   - the row's caption contains it, in any case (Unicode case folding, so "É" finds "é"), or
//   - it is a format's name ("obj", "3ds", ... as the format table names them, in any case) and the row is
//     of that format. Such a word also holds as a name part, so that typing a name that begins like a
//     format ("objet", "3dsmax") never hides the rows it is on the way to;
//   - a format's name after a full stop (".obj") holds for rows of that format only.
#pragma once

#include <QString>
#include <vector>

#include "ModelTypes.h"

namespace catalogue {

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
    QString text;                                // as typed, composed (NFC); empty for a format-only word
    quorvi::ModelType format = quorvi::MT_NONE;  // the format the word names, if any
  };
  std::vector<Word> words_;
};

}  // namespace catalogue
