// The catalogue's grid of pictures: built beside the list, shown in its place by butGrid (Ctrl+G), and
// which of the two is shown, stored as a setting of its own.
#include <QBoxLayout>
#include <QLabel>

#include "CatalogueGrid.h"
#include "FButton.h"
#include "MainUnit.h"

void TMainForm::BuildCatalogueGrid(QBoxLayout* layout) {
  lstGrid = new catalogue::Grid(pnlBrowser);
  lstGrid->setObjectName(QStringLiteral("lstGrid"));
  lstGrid->ShareRows(*lstFiles);
  lstGrid->hide();
  layout->insertWidget(layout->indexOf(lstFiles) + 1, lstGrid, 1);

  butGrid = AddFlatButton(pnlBrowserButtons, "butGrid", 146, "Toggle thumbnail grid", "grid");
  butGrid->setCheckable(true);
  connect(butGrid, &TFButton::clicked, this, &TMainForm::butGridClick);
}

void TMainForm::butGridClick() {
  const bool grid = butGrid->isChecked();
  QAbstractItemView* shown = grid ? static_cast<QAbstractItemView*>(lstGrid) : lstFiles;
  QAbstractItemView* hidden = grid ? static_cast<QAbstractItemView*>(lstFiles) : lstGrid;
  if (shown->isVisible() && !hidden->isVisible()) return;
  const bool hadFocus = hidden->hasFocus();
  hidden->hide();
  shown->show();
  if (hadFocus) shown->setFocus();
  PlaceCatalogueNotice();
  if (shown->currentIndex().isValid()) shown->scrollTo(shown->currentIndex());
}

// The notice of a catalogue that shows no row lies over whichever view is shown, as large as it.
void TMainForm::PlaceCatalogueNotice() {
  QWidget* viewport =
      (butGrid->isChecked() ? static_cast<QAbstractItemView*>(lstGrid) : lstFiles)->viewport();
  if (lblCatalogueEmpty->parentWidget() != viewport) {
    const bool shown = !lblCatalogueEmpty->isHidden();
    lblCatalogueEmpty->parentWidget()->removeEventFilter(lblCatalogueEmpty);
    lblCatalogueEmpty->setParent(viewport);
    viewport->installEventFilter(lblCatalogueEmpty);
    lblCatalogueEmpty->setVisible(shown);
  }
  lblCatalogueEmpty->setGeometry(viewport->rect());
}

// A step of its own, after the others: a bad value leaves the list shown and stops nothing else.
void TMainForm::RestoreCatalogueView() {
  InSettingsKey(false, [this] {
    if (!registry_.ValueExists(kCatalogueView)) return;
    const int32_t view = registry_.ReadInteger(kCatalogueView);
    if (view != 0 && view != 1) return;
    butGrid->setChecked(view == 1);
    butGridClick();
  });
}

void TMainForm::StoreCatalogueView() {
  InSettingsKey(true, [this] { registry_.WriteInteger(kCatalogueView, butGrid->isChecked() ? 1 : 0); });
}
