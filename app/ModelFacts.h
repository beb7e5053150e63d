// The model facts panel: a small tool window beside the main window with what the user may want to know
// of the model loaded last and of its load. Every text is plain and can be selected, so that the path can
// be copied.
#pragma once

#include <QString>
#include <QWidget>

#include "Utils.h"

class QLabel;
class QLineEdit;

// What the panel shows of one load.
struct ModelFactsOfLoad {
  quorvi::ModelType type = quorvi::MT_NONE;
  QString path;  // as the catalogue shows it
  const quorvi::ModelState* model = nullptr;
  qint64 wholeMs = 0;  // the load as the status bar shows it, the window's own work included
};

class TModelFacts : public QWidget {
  Q_OBJECT
 public:
  // A tool window of `owner`'s, shown above it without taking the focus from it.
  explicit TModelFacts(QWidget* owner);

  void ShowFacts(const ModelFactsOfLoad& facts);
  // No model is loaded: every fact is blank.
  void ShowNoModel();

  // The texts a figure is shown with.
  static QString SizeText(const quorvi::ModelState& model);
  static QString FileSizeText(uint64_t bytes);

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QLabel* AddRow(const char* name, const char* caption);

  QLabel* lblFormat = nullptr;
  QLabel* lblFileSize = nullptr;
  QLineEdit* edtPath = nullptr;
  QLabel* lblResult = nullptr;
  QLabel* lblSize = nullptr;
  QLabel* lblMeshes = nullptr;
  QLabel* lblPolygons = nullptr;
  QLabel* lblVertices = nullptr;
  QLabel* lblReading = nullptr;
  QLabel* lblParsing = nullptr;
  QLabel* lblBuilding = nullptr;
  QLabel* lblWholeLoad = nullptr;
};
