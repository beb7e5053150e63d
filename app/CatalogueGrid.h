// The catalogue as a grid of pictures: a view on the list's own rows, its selection and its current row,
// so the two views are one catalogue seen two ways. Each cell shows the model's picture from the desktop's
// thumbnail cache, made in the background when missing (the cells on the screen first), and its name.
#pragma once

#include <QByteArray>
#include <QCache>
#include <QHash>
#include <QImage>
#include <QListView>
#include <QPersistentModelIndex>
#include <QSet>
#include <QSortFilterProxyModel>
#include <optional>
#include <vector>

class QTreeView;

namespace thumbs {
class ThumbnailMaker;
}

namespace catalogue {

// The list's rows as the grid shows them: in the list's order, without the rows the list hides. A hidden
// row is looked up in the list's own set, so hiding most of 20,000 rows stays a single pass.
class ShownRows : public QSortFilterProxyModel {
  Q_OBJECT
 public:
  explicit ShownRows(QObject* parent = nullptr) : QSortFilterProxyModel(parent) {}
  void Follow(const QTreeView& list);
  // Takes the list's hidden rows again.
  void Refilter() { invalidateFilter(); }

 protected:
  bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

 private:
  const QTreeView* list_ = nullptr;
};

class Grid : public QListView {
  Q_OBJECT
 public:
  // Side of the cells' pictures, in pixels.
  static constexpr int kPictureSide = 96;

  explicit Grid(QWidget* parent = nullptr);
  ~Grid() override;

  // Shows the rows of `list` that it shows, and follows its selection and current row both ways.
  void ShareRows(QTreeView& list);
  // Hides the rows the list hides and shows the others; to be run whenever the list's hidden rows change.
  // A hidden grid takes them when it is shown next.
  void TakeHiddenRows();
  // The cell of the list's row at `listIndex`; invalid while the row is hidden.
  QModelIndex CellOf(const QModelIndex& listIndex) const;
  // Where the thumbnailer program is; by default beside this program's executable, else on the PATH.
  void SetThumbnailer(const QString& program);

  // What a cell shows of the row at `index`: its picture when at hand (asked for when not), or why not.
  struct Picture {
    const QImage* image = nullptr;
    bool failed = false;  // no picture can be had of the file as it is now
  };
  Picture PictureOf(const QModelIndex& index);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void Arrived(const QByteArray& path, const QImage& picture);
  void Failed(const QByteArray& path);
  void RepaintCellOf(const QByteArray& path);
  void ForgetRows(const QModelIndex& first, const QModelIndex& last);
  void ForgetAll();
  std::optional<QByteArray> NextRowAheadOfTime();
  void SelectAsList();
  void SelectAsGrid();

  thumbs::ThumbnailMaker* maker_;
  QCache<QByteArray, QImage> pictures_;  // by the file's bytes on disk; cost in kilobytes
  QSet<QByteArray> failed_;
  QHash<QByteArray, QPersistentModelIndex> waitingCells_;  // cells whose picture was asked for
  std::vector<QByteArray> askedWhilePainting_;
  int nextRowAheadOfTime_ = 0;
  ShownRows* rows_;
  QTreeView* list_ = nullptr;
  bool hiddenRowsToTake_ = false;  // the list's hidden rows changed while the grid was hidden
  bool following_ = false;         // a selection is being copied from one view to the other
};

}  // namespace catalogue
