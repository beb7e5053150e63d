#include "LoadingUnit.h"

#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>

#include "ProductInfo.h"

namespace {

QFont BoldFont(const QFont& base, int pixelSize) {
  QFont font = base;
  font.setPixelSize(pixelSize);
  font.setBold(true);
  return font;
}

QLabel* AddLabel(QWidget* parent, const char* name, int x, int y, const QString& text) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QLatin1String(name));
  label->setFont(BoldFont(parent->font(), 13));
  label->setStyleSheet(QStringLiteral("color: black; background: transparent;"));
  label->adjustSize();
  label->move(x, y);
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

  lblHalvenor = AddLabel(pnlLoading, "lblHalvenor", 55, 86, QString::fromLatin1(product::kCreditLine));
  lblLoad = AddLabel(pnlLoading, "lblLoad", 80, 140, QStringLiteral("Loading model files ..."));
  lblCount = AddLabel(pnlLoading, "lblCount", 80, 158, QString());

  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->geometry().center() - rect().center());
}

void TLoadingForm::SetFileCount(int count) {
  lblCount->setText(QStringLiteral("%1 files seen").arg(count));
  lblCount->adjustSize();
  lblCount->repaint();
}
