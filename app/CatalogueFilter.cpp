#include "CatalogueFilter.h"

#include <QRegularExpression>

#include "Formats.h"

namespace catalogue {
namespace {

// The formats whose name or one of whose extensions is `word`, in any case, one bit each (by code): "lwo"
// names both LightWave generations, "glb" the GLTF format.
uint32_t FormatsNamed(const QString& word) {
  const QByteArray upper = word.toUpper().toLatin1();
  const std::string_view asExtension(upper.constData(), static_cast<size_t>(upper.size()));
  uint32_t formats = 0;
  for (const quorvi::FormatEntry& format : quorvi::Formats()) {
    const QString name = QString::fromLatin1(format.name.data(), static_cast<qsizetype>(format.name.size()));
    if (word.compare(name, Qt::CaseInsensitive) == 0 || quorvi::HasExtension(format, asExtension))
      formats |= Bit(format.type);
  }
  return formats;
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
      if (const uint32_t formats = FormatsNamed(typed.mid(1)); formats != 0) {
        words_.push_back({QString(), formats});
        continue;
      }
    }
    words_.push_back({typed, FormatsNamed(typed)});
  }
}

bool Filter::MatchesComposed(const QString& name, quorvi::ModelType type) const {
  for (const Word& word : words_) {
    const bool ofFormat = (word.formats & Bit(type)) != 0;
    if (!ofFormat && (word.text.isEmpty() || !name.contains(word.text, Qt::CaseInsensitive))) return false;
  }
  return true;
}

}  // namespace catalogue
