// The catalogue's filter box and what the catalogue says when it shows no row: the box narrows the rows as
// one types (the rules are in CatalogueFilter.h), Ctrl+F reaches it, Escape in it clears it; the notice
// over the list says why it is empty and what to do.
#include <QAction>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <filesystem>
#include <functional>
#include <system_error>
#include <utility>
#include <vector>

#include "CatalogueFilter.h"
#include "CatalogueGrid.h"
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

// What the filter reads of each catalogue row, kept beside the list so that a key's pass reads no item's
// data: the caption as compared, the format, and whether the row is hidden. It is dropped whenever the
// list's rows change (added, removed, sorted, cleared, edited) and read again at the next pass.
class CatalogueFilterRows : public QObject {
 public:
  explicit CatalogueFilterRows(QTreeWidget* list) : QObject(list), list_(list) {
    const QAbstractItemModel* model = list->model();
    const auto drop = [this] { read_ = false; };
    connect(model, &QAbstractItemModel::rowsInserted, this, drop);
    connect(model, &QAbstractItemModel::rowsRemoved, this, drop);
    connect(model, &QAbstractItemModel::rowsMoved, this, drop);
    connect(model, &QAbstractItemModel::modelReset, this, drop);
    connect(model, &QAbstractItemModel::layoutChanged, this, drop);
    connect(model, &QAbstractItemModel::dataChanged, this, drop);
  }

  // Hides the rows `filter` drops and shows the others, touching only the rows whose state changes (the
  // view keeps a hidden row as a persistent index); the count of rows shown.
  int Apply(const catalogue::Filter& filter) {
    if (!read_) Read();
    int shown = 0;
    for (size_t row = 0; row < rows_.size(); ++row) {
      Row& kept = rows_[row];
      const bool hidden = !filter.MatchesComposed(kept.caption, kept.type);
      if (hidden != kept.hidden) {
        list_->setRowHidden(static_cast<int>(row), QModelIndex(), hidden);
        kept.hidden = hidden;
      }
      if (!hidden) ++shown;
    }
    return shown;
  }

 private:
  struct Row {
    QString caption;
    quorvi::ModelType type = quorvi::MT_NONE;
    bool hidden = false;
  };

  void Read() {
    const int count = list_->topLevelItemCount();
    rows_.clear();
    rows_.reserve(static_cast<size_t>(count));
    for (int row = 0; row < count; ++row) {
      const QTreeWidgetItem* item = list_->topLevelItem(row);
      rows_.push_back({catalogue::Filter::Composed(item->text(0)),
                       static_cast<quorvi::ModelType>(item->data(0, catalogue::kModelTypeRole).toInt()),
                       list_->isRowHidden(row, QModelIndex())});
    }
    read_ = true;
  }

  QTreeWidget* list_;
  std::vector<Row> rows_;
  bool read_ = false;
};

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
  // Every row is one line of the same font: the view need not measure each row again whenever rows are
  // hidden or shown, which on many rows costs more than the filter.
  lstFiles->setUniformRowHeights(true);
  filterRows_ = new CatalogueFilterRows(lstFiles);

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
  lstFiles->setUpdatesEnabled(false);
  const int shown = filterRows_->Apply(catalogue::Filter(edtFilter->text()));
  lstFiles->setUpdatesEnabled(true);
  lstGrid->TakeHiddenRows();
  KeepCurrentRowShown();
  ShowCatalogueNotice(lstFiles->topLevelItemCount(), shown);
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
  PlaceCatalogueNotice();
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
