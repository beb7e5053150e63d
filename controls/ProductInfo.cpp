/*
 * Builds each caption and notice afresh from the header's constants; the only state kept between
 * calls is the application title.
 */
#include "ProductInfo.h"

#include <QUrl>

namespace product {
namespace {

QString Text(const char* part) {
  // One byte becomes one character, so a non-ASCII letter stored as UTF-8 in a part would show as
  // several wrong ones.
  return QString::fromLatin1(part);
}

// Created empty on first use, so even static initialisers elsewhere can call it; the setter
// assigns through the returned reference.
QString& Title() {
  static QString title;
  return title;
}

}  // namespace

QString ApplicationCaption() {
  return QLatin1Char(' ') + Text(kName);
}

QString MainCaption() {
  return ApplicationCaption() + QLatin1Char(' ') + Text(kVersion);
}

QString ModelCaption(const QString& shownPath) {
  return ApplicationCaption() + QStringLiteral(" - [ ") + shownPath + QStringLiteral(" ]");
}

QString WarningCaption() {
  return QLatin1Char(' ') + CompactName() + QStringLiteral(" warning");
}

QString CompactName() {
  return Text(kName).remove(QLatin1Char(' '));
}

QString MakerNotice() {
  return Text(kMaker) + QLatin1Char(' ') + Text(kYear);
}

QString CreditLine() {
  // Splitting the address drops its scheme, and the path brings its own leading slash, so host and
  // path join without a separator.
  const QUrl address(Text(kWebAddress));
  return MakerNotice() + QStringLiteral("  -  ") + address.host() + address.path();
}

std::string SettingsNotice() {
  const QString notice = Text(kName) + QLatin1Char(' ') + Text(kVersion) + QStringLiteral(" - ") +
                         Text(kMaker) + QStringLiteral(" - ") + Text(kWebAddress);
  return notice.toStdString();
}

QString ApplicationTitle() {
  return Title();
}
void SetApplicationTitle(const QString& title) {
  Title() = title;
}

}  // namespace product
