// The catalogue's filter box and what the catalogue says when it shows no row: the box narrows the rows as
// one types (the rules are in CatalogueFilter.h), Ctrl+F reaches it, Escape in it clears it; the notice
// over the list says why it is empty and what to do.
#include <QAction>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <filesystem>
#include <functional>
#include <system_error>
#include <utility>

#include "CatalogueFilter.h"
#include "Formats.h"
#include "KeyActions.h"
#include "MainUnit.h"
#include "PlainText.h"

namespace {

// The filter box's own keys. Escape clears it, or in an empty box goes back to the list; Down, Page Down
// and Enter go on to the list's rows. Up and Page Up do nothing here: none of these keys may reach the
// window's own (the arrows turn the model).
class FilterBoxKeys : public QObject {
 public:
  // `toList(pickRow)` gives the list the focus; with `pickRow` a row shown is selected if none is.
  FilterBoxKeys(QLineEdit* box, std::function<void(bool pickRow)> toList)
      : QObject(box), box_(box), toList_(std::move(toList)) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress)
      return QObject::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    if (!IsBoxKey(*key)) return QObject::eventFilter(watched, event);
    if (event->type() == QEvent::ShortcutOverride) {
      event->accept();  // sent on to the box as a key press
      return true;
    }
    if (key->key() == Qt::Key_Escape) {
      if (box_->text().isEmpty())
        toList_(false);
      else
        box_->clear();
    } else if (key->key() != Qt::Key_Up && key->key() != Qt::Key_PageUp) {
      toList_(true);
    }
    return true;
  }

 private:
  static bool IsBoxKey(const QKeyEvent& key) {
    if (key.modifiers() & ~Qt::KeypadModifier) return false;
    switch (key.key()) {
      case Qt::Key_Escape:
      case Qt::Key_Up:
      case Qt::Key_Down:
      case Qt::Key_PageUp:
      case Qt::Key_PageDown:
      case Qt::Key_Return:
      case Qt::Key_Enter:
        return true;
      default:
        return false;
    }
  }

  QLineEdit* box_;
  std::function<void(bool)> toList_;
};

// A notice laid over a list's viewport, as large as it: shown only while the list shows no row.
class ListNotice : public QLabel {
 public:
  explicit ListNotice(QWidget* viewport) : QLabel(viewport) {
    setObjectName(QStringLiteral("lblCatalogueEmpty"));
    setTextFormat(Qt::PlainText);  // the texts name folders and hold what was typed
    setWordWrap(true);
    setAlignment(Qt::AlignCenter);
    setContentsMargins(8, 8, 8, 8);
    setAttribute(Qt::WA_TransparentForMouseEvents);  // a click still reaches the list and gives it the focus
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, palette.color(QPalette::Disabled, QPalette::WindowText));
    setPalette(palette);
    hide();
    viewport->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Resize) setGeometry(static_cast<QWidget*>(watched)->rect());
    return QLabel::eventFilter(watched, event);
  }
};

QString FormatNames() {
  QStringList names;
  for (const quorvi::FormatEntry& format : quorvi::Formats())
    names << QString::fromLatin1(format.name.data(), static_cast<qsizetype>(format.name.size())).toLower();
  return names.join(QStringLiteral(", "));
}

// The action's keys in brackets after a space, or nothing when it has none.
QString KeysInBrackets(const QAction* action) {
  if (!action || action->shortcuts().isEmpty()) return QString();
  return QStringLiteral(" (") + keys::ShortcutText(*action) + QLatin1Char(')');
}

}  // namespace

void TMainForm::BuildCatalogueFilter(QVBoxLayout* paneLayout) {
  edtFilter = new QLineEdit(pnlBrowser);
  edtFilter->setObjectName(QStringLiteral("edtFilter"));
  edtFilter->setClearButtonEnabled(true);
  edtFilter->setToolTip(
      QStringLiteral("Shows only the models whose names hold every word typed, in any case. "
                     "A format's name (") +
      FormatNames() +
      QStringLiteral(") also shows that format's models; with a full stop before it "
                     "(.obj) only those. Escape clears the filter."));
  paneLayout->insertWidget(paneLayout->indexOf(lblModels) + 1, edtFilter);
  lblCatalogueEmpty = new ListNotice(lstFiles->viewport());

  QAction* focusFilter = keys::AddKeyAction(this, "actFilter", {QKeySequence(Qt::CTRL | Qt::Key_F)},
                                            QStringLiteral("Filter the models by name or format"), [this] {
                                              edtFilter->setFocus(Qt::ShortcutFocusReason);
                                              edtFilter->selectAll();
                                            });
  edtFilter->setPlaceholderText(QStringLiteral("Filter") + KeysInBrackets(focusFilter));
  edtFilter->installEventFilter(
      new FilterBoxKeys(edtFilter, [this](bool pickRow) { LeaveCatalogueFilter(pickRow); }));
  connect(edtFilter, &QLineEdit::textChanged, this, &TMainForm::ApplyCatalogueFilter);
}

void TMainForm::ApplyCatalogueFilter() {
  const catalogue::Filter filter(edtFilter->text());
  const int rows = lstFiles->topLevelItemCount();
  int shown = 0;
  for (int row = 0; row < rows; ++row) {
    const QTreeWidgetItem* item = lstFiles->topLevelItem(row);
    const bool hidden = !filter.Matches(
        item->text(0), static_cast<quorvi::ModelType>(item->data(0, catalogue::kModelTypeRole).toInt()));
    // Only the rows whose state changes are touched: the view keeps a hidden row as a persistent index.
    if (hidden != lstFiles->isRowHidden(row, QModelIndex()))
      lstFiles->setRowHidden(row, QModelIndex(), hidden);
    if (!hidden) ++shown;
  }
  KeepCurrentRowShown();
  ShowCatalogueNotice(rows, shown);
}

// A selected row the filter hides stays selected, and its model stays shown; but the list's current row,
// which the arrows move from, is never a hidden one: with none the first key picks the first row shown. A
// selected row shown again becomes the current one and is scrolled to.
void TMainForm::KeepCurrentRowShown() {
  QTreeWidgetItem* selected = SelectedCatalogueItem();
  QModelIndex current;
  if (selected && !selected->isHidden()) {
    current = lstFiles->indexFromItem(selected);
    lstFiles->scrollToItem(selected);
  }
  if (current != lstFiles->currentIndex())
    lstFiles->selectionModel()->setCurrentIndex(current, QItemSelectionModel::NoUpdate);
}

void TMainForm::LeaveCatalogueFilter(bool pickRow) {
  lstFiles->setFocus(Qt::OtherFocusReason);
  const QTreeWidgetItem* selected = SelectedCatalogueItem();
  if (!pickRow || (selected && !selected->isHidden())) return;
  for (int row = 0; row < lstFiles->topLevelItemCount(); ++row) {
    if (!lstFiles->isRowHidden(row, QModelIndex())) {
      lstFiles->setCurrentItem(lstFiles->topLevelItem(row));
      return;
    }
  }
}

void TMainForm::ShowCatalogueNotice(int rows, int shown) {
  if (shown > 0) {
    lblCatalogueEmpty->hide();
    return;
  }
  lblCatalogueEmpty->setText(rows > 0 ? NoMatchNotice() : EmptyScanNotice());
  lblCatalogueEmpty->setGeometry(lstFiles->viewport()->rect());
  lblCatalogueEmpty->show();
}

QString TMainForm::NoMatchNotice() const {
  return QStringLiteral("No model matches \"") + edtFilter->text().trimmed() +
         QStringLiteral("\".\n\nEscape in the filter box clears it.");
}

QString TMainForm::EmptyScanNotice() const {
  const std::vector<std::string> folders = ScannedDirectories();
  QStringList lines;
  bool anyFolderThere = false;
  for (const std::string& folder : folders) {
    std::error_code error;
    if (std::filesystem::is_directory(folder, error)) {
      anyFolderThere = true;
      continue;
    }
    lines << QStringLiteral("The folder ") + ShownName(folder) + QStringLiteral(" no longer exists.");
  }
  if (folders.empty())
    lines.prepend(QStringLiteral("No model folders are chosen."));
  else if (anyFolderThere)
    lines.prepend(QStringLiteral("No model files in these folders."));
  const QAction* addFolder = findChild<QAction*>(QStringLiteral("actPaths"), Qt::FindDirectChildrenOnly);
  return lines.join(QLatin1Char('\n')) + QStringLiteral("\n\nAdd a folder with the path list button") +
         KeysInBrackets(addFolder) + QLatin1Char('.');
}
