#include "CatalogueFilter.h"

#include <QRegularExpression>

#include "Formats.h"

namespace catalogue {
namespace {

// The format whose name is `word`, in any case; MT_NONE when none is.
quorvi::ModelType FormatNamed(const QString& word) {
  for (const quorvi::FormatEntry& format : quorvi::Formats()) {
    const QString name = QString::fromLatin1(format.name.data(), static_cast<qsizetype>(format.name.size()));
    if (word.compare(name, Qt::CaseInsensitive) == 0) return format.type;
  }
  return quorvi::MT_NONE;
}

}  // namespace

// Names on disk may come decomposed ("e" and a combining accent) while the keyboard types composed
// letters: both sides are compared composed. Most names are composed already, which is quick to tell.
QString Filter::Composed(const QString& caption) {
  return caption.normalized(QString::NormalizationForm_C);
}

Filter::Filter(const QString& text) {
  static const QRegularExpression blanks(QStringLiteral("\\s+"));
  for (const QString& typed : Composed(text).split(blanks, Qt::SkipEmptyParts)) {
    if (typed.size() > 1 && typed.front() == QLatin1Char('.')) {
      const quorvi::ModelType format = FormatNamed(typed.mid(1));
      if (format != quorvi::MT_NONE) {
        words_.push_back({QString(), format});
        continue;
      }
    }
    words_.push_back({typed, FormatNamed(typed)});
  }
}

bool Filter::MatchesComposed(const QString& name, quorvi::ModelType type) const {
  for (const Word& word : words_) {
    const bool ofFormat = word.format != quorvi::MT_NONE && word.format == type;
    if (!ofFormat && (word.text.isEmpty() || !name.contains(word.text, Qt::CaseInsensitive))) return false;
  }
  return true;
}

}  // namespace catalogue
