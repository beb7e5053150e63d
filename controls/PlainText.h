// Names of files and folders are shown as they are, whatever they look like.
#pragma once

#include <QString>
#include <QTextDocument>

// A tooltip shows text that looks like markup (Qt::mightBeRichText) as rich text; such a text is
// escaped, so that it is shown as plain text, blanks kept. Other texts are returned unchanged.
inline QString PlainToolTip(const QString& text) {
  if (!Qt::mightBeRichText(text)) return text;
  return QStringLiteral("<p style=\"white-space:pre\">") + text.toHtmlEscaped() + QStringLiteral("</p>");
}
