/*
 * Gathers rows of keys and effects, puts them in a two-column table and shows that in a dialog.
 * The window's own actions come first, read at the moment of opening, and the fixed pointer rows
 * follow. The table is filled before the dialog is sized, because the size is measured from its
 * headers. Each call builds a new sheet, and nothing is kept between calls.
 */
#include "ShortcutsSheet.h"

#include <QAction>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QScreen>
#include <QStyle>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>
#include <vector>

#include "KeyActions.h"

namespace keys {

namespace {

using SheetRow = std::pair<QString, QString>;  // what the user presses or does, and what follows

// What the mouse and the keys over the view do besides the window's actions.
const SheetRow kPointerRows[] = {
    {QStringLiteral("Arrow keys over the view"), QStringLiteral("Turn the model")},
    {QStringLiteral("Left drag on the view"), QStringLiteral("Turn the model")},
    {QStringLiteral("Right drag on the view"), QStringLiteral("Zoom in or out")},
    {QStringLiteral("Wheel over the view"), QStringLiteral("Zoom in or out")},
    {QStringLiteral("Drop a model file or folder"), QStringLiteral("Show it in the catalogue")},
};

std::vector<SheetRow> KeyRows(const QWidget& window) {
  std::vector<SheetRow> rows;
  for (const QAction* action : window.actions()) {
    // Actions without a shortcut are left out. The others keep the order in which the window holds
    // them.
    if (!action->shortcuts().isEmpty()) rows.emplace_back(ShortcutText(*action), action->text());
  }
  return rows;
}

// The cells hold plain text: names from actions never turn into markup.
QTableWidget* MakeTable(QWidget* parent, const std::vector<SheetRow>& rows) {
  auto* table = new QTableWidget(static_cast<int>(rows.size()), 2, parent);
  table->setObjectName(QStringLiteral("tblShortcuts"));
  table->setHorizontalHeaderLabels({QStringLiteral("Key or mouse"), QStringLiteral("Action")});
  table->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  table->verticalHeader()->hide();
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table->setSelectionMode(QAbstractItemView::NoSelection);
  table->setShowGrid(false);
  table->setWordWrap(false);
  // Nothing in it is picked: the keyboard stays with the dialog, whose Escape closes it.
  table->setFocusPolicy(Qt::NoFocus);
  for (int row = 0; row < static_cast<int>(rows.size()); ++row) {
    // The table takes ownership of the items, so they are not deleted here.
    table->setItem(row, 0, new QTableWidgetItem(rows[row].first));
    table->setItem(row, 1, new QTableWidgetItem(rows[row].second));
  }
  // Has to follow the filling, as both calls measure the cells. The heights set here are what
  // SheetSize later adds up.
  table->resizeColumnsToContents();
  table->resizeRowsToContents();
  table->horizontalHeader()->setStretchLastSection(true);
  return table;
}

// Tall enough for every row without scrolling, as far as the screen allows.
QSize SheetSize(const QTableWidget& table, const QScreen* screen) {
  constexpr int kMargins = 40, kButtonRoom = 60, kLeastWidth = 360;
  const int frames = 2 * table.frameWidth();
  // Room for the vertical scroll bar is always counted, so that it does not cover the columns when
  // the height is cut below.
  const int scrollBar = table.style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  const int width = table.horizontalHeader()->length() + frames + scrollBar + kMargins;
  int height =
      table.horizontalHeader()->sizeHint().height() + table.verticalHeader()->length() + frames + kButtonRoom;
  // At most four fifths of the free screen height: 1000 pixels allow 800. Multiplying first keeps
  // the integer division from dropping the fraction to zero. Without a screen there is no limit.
  if (screen) height = std::min(height, screen->availableGeometry().height() * 4 / 5);
  return {std::max(width, kLeastWidth), height};
}

}  // namespace

// `window` must not be null. It owns the dialog, which also deletes itself on closing, so a caller
// must not use the returned pointer after that.
QDialog* OpenShortcutsSheet(QWidget* window) {
  std::vector<SheetRow> rows = KeyRows(*window);
  rows.insert(rows.end(), std::begin(kPointerRows), std::end(kPointerRows));

  auto* sheet = new QDialog(window);
  sheet->setObjectName(QStringLiteral("ShortcutsSheet"));
  sheet->setWindowTitle(QStringLiteral("Keys and mouse"));
  // Without this, each closed sheet would stay in memory as a child of the window until the window
  // itself goes.
  sheet->setAttribute(Qt::WA_DeleteOnClose);
  auto* layout = new QVBoxLayout(sheet);
  QTableWidget* table = MakeTable(sheet, rows);
  layout->addWidget(table);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, sheet);
  // The Close button has the reject role, so the box reports it through `rejected`; without this
  // connection the button would do nothing.
  QObject::connect(buttons, &QDialogButtonBox::rejected, sheet, &QDialog::reject);
  layout->addWidget(buttons);
  sheet->resize(SheetSize(*table, window->screen()));
  // Returns at once, unlike exec(), so the caller gets the sheet while it is still open. The sheet
  // blocks input to its parent window meanwhile.
  sheet->open();
  return sheet;
}

}  // namespace keys
