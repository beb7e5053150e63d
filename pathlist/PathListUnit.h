// The model-directory editor: a window of its own, shown modeless above the others.
#pragma once

#include <QWidget>

class TFButton;

class TPathListForm : public QWidget {
  Q_OBJECT
 public:
  explicit TPathListForm(QWidget* parent = nullptr);

  // Called by the catalogue when there is no directory to scan: the user has to give one.
  void DisableCancel();

 signals:
  // The edited list has been stored; the catalogue is to be scanned again.
  void pathListApplied();

 private:
  TFButton* butCancel = nullptr;
};
