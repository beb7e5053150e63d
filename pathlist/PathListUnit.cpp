#include "PathListUnit.h"

#include "FButton.h"

TPathListForm::TPathListForm(QWidget* parent) : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint) {
  setObjectName(QStringLiteral("PathListForm"));
  setWindowTitle(QStringLiteral(" Model directories"));
  setFixedSize(438, 300);
  QPalette background = palette();
  background.setColor(QPalette::Window, QColor(224, 224, 224));
  setPalette(background);
  setAutoFillBackground(true);

  butCancel = new TFButton(this);
  butCancel->setObjectName(QStringLiteral("butCancel"));
  butCancel->setText(QStringLiteral("Cancel"));
  butCancel->setGeometry(230, 267, 76, 25);
  connect(butCancel, &TFButton::clicked, this, &QWidget::close);
}

void TPathListForm::DisableCancel() { butCancel->setEnabled(false); }
