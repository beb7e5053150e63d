// The splash window shown while the model directories are scanned.
#pragma once

#include <QWidget>

class QFrame;
class QLabel;

class TLoadingForm : public QWidget {
  Q_OBJECT
 public:
  explicit TLoadingForm(QWidget* parent = nullptr);

  QFrame* pnlLoading = nullptr;
  QLabel* imgLogo = nullptr;
  QLabel* lblHalvenor = nullptr;
  QLabel* lblLoad = nullptr;
  QLabel* lblCount = nullptr;  // how many files the scan has looked at

  // Shows `count` at once, repainting the count alone: the scan holds the event loop meanwhile.
  void SetFileCount(int count);
};
