// The window's own keys: one for every toolbar button, quitting and the shortcuts sheet; the lists keep
// their keys while they have the focus, and the view takes the focus when clicked.
#include <QKeySequence>
#include <QListWidget>
#include <QToolButton>
#include <cstdlib>

#include "CatalogueGrid.h"
#include "CatalogueItem.h"
#include "FButton.h"
#include "GLControl.h"
#include "KeyActions.h"
#include "MainUnit.h"
#include "ShortcutsSheet.h"

void TMainForm::BuildKeys() {
  const struct {
    QToolButton* button;
    QList<QKeySequence> shortcuts;
  } buttonKeys[] = {
      {butRotate, {Qt::Key_R}},
      {butPoints, {Qt::Key_1}},
      {butLines, {Qt::Key_2}},
      {butTransparent, {Qt::Key_3}},
      {butFilled, {Qt::Key_4}},
      {butShowAll, {Qt::Key_A}},
      {butShowSel, {Qt::Key_S}},
      {butNoZoom, {Qt::Key_0}},
      {butZoomIn, {Qt::Key_Plus, Qt::Key_Equal}},
      {butZoomOut, {Qt::Key_Minus}},
      {butAlpha, {Qt::CTRL | Qt::Key_1}},
      {butByType, {Qt::CTRL | Qt::Key_2}},
      {butByPath, {Qt::CTRL | Qt::Key_3}},
      {butPaths, {Qt::CTRL | Qt::Key_D}},
      {butShowMeshList, {Qt::Key_M}},
      {butGrid, {Qt::CTRL | Qt::Key_G}},
  };
  for (const auto& [button, shortcuts] : buttonKeys) keys::AddButtonKey(this, button, shortcuts);

  // Closed as by its close box, so the settings are saved; the program then ends, whatever other window
  // is still open.
  keys::AddKeyAction(this, "actQuit", {Qt::CTRL | Qt::Key_Q}, QStringLiteral("Quit"), [this] {
    if (close()) Quit(EXIT_SUCCESS);
  });
  keys::AddKeyAction(this, "actShortcuts", {Qt::Key_F1, Qt::Key_Question},
                     QStringLiteral("Show keys and mouse actions"),
                     [this] { keys::OpenShortcutsSheet(this); });

  keys::KeepListKeys(lstFiles);
  keys::KeepListKeys(lstMeshes);
  keys::KeepListKeys(lstGrid);
  glScene->setFocusPolicy(Qt::StrongFocus);
}
