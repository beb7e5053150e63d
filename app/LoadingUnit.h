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
};
