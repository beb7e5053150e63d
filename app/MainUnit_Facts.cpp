// What the user learns of a model and of a long load: the model facts panel, opened with I or by a click
// on the status bar's figures, and the progress a long load shows in the status bar.
#include <QAction>

#include "GLControl.h"
#include "KeyActions.h"
#include "MainUnit.h"
#include "ModelFacts.h"
#include "StatusBar.h"

namespace {

// The status bar's load time, polygon and vertex panels, their captions included, open the panel.
constexpr int kFirstFiguresPanel = 1;
constexpr int kLastFiguresPanel = 6;
// The last panel, blank otherwise, shows how far a long load has got.
constexpr int kProgressPanel = 9;

// A load shorter than this shows no progress; a longer one repaints it at most this often: every repaint
// is time taken from the load.
constexpr qint64 kProgressDelayMs = 300;
constexpr qint64 kProgressIntervalMs = 100;

}  // namespace

void TMainForm::ConnectModelFacts() {
  keys::AddKeyAction(this, "actModelFacts", {QKeySequence(Qt::Key_I)}, QStringLiteral("Model facts panel"),
                     [this] { ToggleModelFacts(); });
  connect(barStatus, &TStatusBar::panelClicked, this, [this](int panel) {
    if (panel >= kFirstFiguresPanel && panel <= kLastFiguresPanel) ShowModelFacts();
  });
  model_.Progress =
      quorvi::LoadProgress([this](uint64_t done, uint64_t total) { ShowLoadProgress(done, total); });
}

void TMainForm::ShowModelFacts() {
  if (!modelFacts_) {
    modelFacts_ = new TModelFacts(this);
    modelFacts_->adjustSize();
    // Over the view's top right corner, where it hides the least of the model.
    const QRect view(glScene->mapToGlobal(QPoint(0, 0)), glScene->size());
    modelFacts_->move(view.right() - modelFacts_->width() - 16, view.top() + 16);
  }
  const bool wasHidden = modelFacts_->isHidden();
  modelFacts_->show();
  modelFacts_->raise();
  if (wasHidden) RefreshModelFacts();
}

void TMainForm::ToggleModelFacts() {
  if (modelFacts_ && modelFacts_->isVisible())
    modelFacts_->close();
  else
    ShowModelFacts();
}

void TMainForm::RefreshModelFacts() {
  if (!modelFacts_ || modelFacts_->isHidden()) return;
  if (loadedPath_.isEmpty())
    modelFacts_->ShowNoModel();
  else
    modelFacts_->ShowFacts({loadedType_, loadedPath_, &model_, loadedMs_});
}

QString TMainForm::FiguresPanelHint(int panel) const {
  if (panel < kFirstFiguresPanel || panel > kLastFiguresPanel) return {};
  const auto* action = findChild<QAction*>(QStringLiteral("actModelFacts"));
  return QStringLiteral("Click for the model facts panel (") + keys::ShortcutText(*action) + QLatin1Char(')');
}

void TMainForm::ShowLoadProgress(uint64_t done, uint64_t total) {
  if (loadClock_.elapsed() < kProgressDelayMs) return;
  if (sinceLoadProgressShown_.isValid() && sinceLoadProgressShown_.elapsed() < kProgressIntervalMs) return;
  sinceLoadProgressShown_.start();
  const uint64_t percent = total == 0 ? 0 : done * 100 / total;
  barStatus->SetPanelText(kProgressPanel, QStringLiteral(" Loading\u2026 %1 %").arg(percent));
  PaintStatusBarNow();
}

void TMainForm::EndLoadProgress() {
  sinceLoadProgressShown_.invalidate();
  barStatus->SetPanelText(kProgressPanel, QString());
}
