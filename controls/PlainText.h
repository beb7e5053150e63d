// Names of files and folders are shown as they are, whatever they look like.
#pragma once

#include <QFile>
#include <QString>
#include <QTextDocument>
#include <string>

// A name on disk as the user sees it: bytes that are not UTF-8 show as U+FFFD.
inline QString ShownName(const std::string& bytes) {
  return QFile::decodeName(QByteArray::fromStdString(bytes));
}

// A tooltip shows text that looks like markup (Qt::mightBeRichText) as rich text; such a text is
// escaped, so that it is shown as plain text, blanks kept. Other texts are returned unchanged.
inline QString PlainToolTip(const QString& text) {
  if (!Qt::mightBeRichText(text)) return text;
  return QStringLiteral("<p style=\"white-space:pre\">") + text.toHtmlEscaped() + QStringLiteral("</p>");
}
