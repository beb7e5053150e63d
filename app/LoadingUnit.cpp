#include "LoadingUnit.h"

#include <QFontMetrics>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>

#include "ProductInfo.h"

namespace {

constexpr int kLabelPixelSize = 13;
// Keeps a centred text clear of the panel's bevel.
constexpr int kSideMargin = 4;

QFont BoldFont(const QFont& base, int pixelSize) {
  QFont font = base;
  font.setPixelSize(pixelSize);
  font.setBold(true);
  return font;
}

// The label's bold font at its size, or smaller where the desktop's font would not fit the text into
// `width` whole.
QFont FittingFont(const QFont& base, const QString& text, int width) {
  int pixelSize = kLabelPixelSize;
  while (pixelSize > 1 && QFontMetrics(BoldFont(base, pixelSize)).horizontalAdvance(text) > width)
    --pixelSize;
  return BoldFont(base, pixelSize);
}

QLabel* AddLabel(QWidget* parent, const char* name, const QString& text) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QLatin1String(name));
  label->setStyleSheet(QStringLiteral("color: black; background: transparent;"));
  return label;
}

QLabel* AddLabelAt(QWidget* parent, const char* name, int x, int y, const QString& text) {
  QLabel* label = AddLabel(parent, name, text);
  label->setFont(BoldFont(parent->font(), kLabelPixelSize));
  label->adjustSize();
  label->move(x, y);
  return label;
}

// Centred across the parent, at the largest size up to the label's own that shows the text whole.
QLabel* AddCentredLabel(QWidget* parent, const char* name, int y, const QString& text) {
  QLabel* label = AddLabel(parent, name, text);
  const int width = parent->width() - 2 * kSideMargin;
  label->setFont(FittingFont(parent->font(), text, width));
  label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  label->setGeometry(kSideMargin, y, width, label->sizeHint().height());
  return label;
}

}  // namespace

TLoadingForm::TLoadingForm(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  setObjectName(QStringLiteral("LoadingForm"));
  setFixedSize(303, 182);
  QPalette background = palette();
  background.setColor(QPalette::Window, QColor(224, 224, 224));
  setPalette(background);
  setAutoFillBackground(true);

  pnlLoading = new QFrame(this);
  pnlLoading->setObjectName(QStringLiteral("pnlLoading"));
  pnlLoading->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  pnlLoading->setGeometry(rect());
  pnlLoading->setFont(BoldFont(font(), 13));

  imgLogo = new QLabel(pnlLoading);
  imgLogo->setObjectName(QStringLiteral("imgLogo"));
  imgLogo->setGeometry(43, 38, 216, 46);
  imgLogo->setAlignment(Qt::AlignCenter);
  imgLogo->setPixmap(QPixmap(QStringLiteral(":/logo")));

  // The credit line is longer than the room right of its place in many fonts: it is centred instead.
  lblHalvenor = AddCentredLabel(pnlLoading, "lblHalvenor", 86, product::CreditLine());
  lblLoad = AddLabelAt(pnlLoading, "lblLoad", 80, 140, QStringLiteral("Loading model files ..."));
  lblCount = AddLabelAt(pnlLoading, "lblCount", 80, 158, QString());

  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->geometry().center() - rect().center());
}

void TLoadingForm::SetFileCount(int count) {
  lblCount->setText(QStringLiteral("%1 files seen").arg(count));
  lblCount->adjustSize();
  lblCount->repaint();
}
