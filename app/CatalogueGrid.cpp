#include "CatalogueGrid.h"

#include <QItemSelectionModel>
#include <QScrollBar>
#include <QTreeView>
#include <algorithm>

#include "CatalogueItem.h"
#include "GridCellDelegate.h"
#include "ThumbnailMaker.h"

namespace catalogue {
namespace {

// The pictures kept in memory, in kilobytes: some 1,400 cells' worth, whatever the number of rows.
constexpr int kPictureMemoryKb = 48 * 1024;

QByteArray DiskPathOf(const QModelIndex& index) {
  return index.data(kDiskPathRole).toByteArray();
}

int CostInKb(const QImage& picture) {
  return std::max(1, static_cast<int>(picture.sizeInBytes() / 1024));
}

}  // namespace

Grid::Grid(QWidget* parent) : QListView(parent), maker_(new thumbs::ThumbnailMaker(this)) {
  setViewMode(QListView::ListMode);
  setFlow(QListView::LeftToRight);
  setWrapping(true);
  setResizeMode(QListView::Adjust);
  setMovement(QListView::Static);
  setUniformItemSizes(true);
  setGridSize(GridCellDelegate::CellSize());
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  verticalScrollBar()->setSingleStep(GridCellDelegate::CellSize().height() / 4);
  setItemDelegate(new GridCellDelegate(this));
  pictures_.setMaxCost(kPictureMemoryKb);

  maker_->SetPictureSide(kPictureSide);
  maker_->NextAheadOfTime = [this] { return NextRowAheadOfTime(); };
  connect(maker_, &thumbs::ThumbnailMaker::pictureReady, this, &Grid::Arrived);
  connect(maker_, &thumbs::ThumbnailMaker::pictureFailed, this, &Grid::Failed);
}

Grid::~Grid() = default;

void Grid::ShareRows(QTreeView& list) {
  setModel(list.model());
  QItemSelectionModel* own = selectionModel();
  setSelectionModel(list.selectionModel());
  delete own;
  QAbstractItemModel* rows = list.model();
  const auto startOver = [this] { nextRowAheadOfTime_ = 0; };
  connect(rows, &QAbstractItemModel::rowsInserted, this, startOver);
  connect(rows, &QAbstractItemModel::layoutChanged, this, startOver);
  connect(rows, &QAbstractItemModel::modelReset, this, [this] { ForgetAll(); });
  // A scan that starts again empties the catalogue: the files may have changed since their pictures
  // were read.
  connect(rows, &QAbstractItemModel::rowsRemoved, this, [this, rows] {
    if (rows->rowCount() == 0) ForgetAll();
  });
  connect(rows, &QAbstractItemModel::dataChanged, this, &Grid::ForgetRows);
}

void Grid::TakeHiddenRows(const QTreeView& list) {
  // Each row the grid hides costs a search through all it hides: a filter typed while the list is shown
  // does not pay for a grid no one sees.
  if (isVisible())
    CopyHiddenRows(list);
  else
    hiddenRowsToTake_ = &list;
}

void Grid::CopyHiddenRows(const QTreeView& list) {
  hiddenRowsToTake_ = nullptr;
  const int count = model() ? model()->rowCount() : 0;
  for (int row = 0; row < count; ++row) {
    const bool hidden = list.isRowHidden(row, list.rootIndex());
    if (hidden != isRowHidden(row)) setRowHidden(row, hidden);
  }
}

void Grid::SetThumbnailer(const QString& program) {
  maker_->SetProgram(program);
}

Grid::Picture Grid::PictureOf(const QModelIndex& index) {
  const QByteArray path = DiskPathOf(index);
  if (const QImage* image = pictures_.object(path)) return {image, false};
  if (failed_.contains(path)) return {nullptr, true};
  waitingCells_.insert(path, QPersistentModelIndex(index));
  askedWhilePainting_.push_back(path);
  return {};
}

void Grid::paintEvent(QPaintEvent* event) {
  askedWhilePainting_.clear();
  QListView::paintEvent(event);
  if (askedWhilePainting_.empty()) return;
  // Asked for once the painting is done, the last painted first, so the first cells on the screen are
  // at the head of the line.
  QMetaObject::invokeMethod(
      this,
      [this, asked = std::move(askedWhilePainting_)] {
        if (!isVisible()) return;
        for (auto path = asked.rbegin(); path != asked.rend(); ++path) maker_->Request(*path);
      },
      Qt::QueuedConnection);
  askedWhilePainting_.clear();
}

void Grid::showEvent(QShowEvent* event) {
  QListView::showEvent(event);
  if (hiddenRowsToTake_) CopyHiddenRows(*hiddenRowsToTake_);
  nextRowAheadOfTime_ = 0;
  maker_->SetWorking(true);
  if (currentIndex().isValid()) scrollTo(currentIndex());
}

void Grid::hideEvent(QHideEvent* event) {
  QListView::hideEvent(event);
  // Nothing is made for a grid no one sees; what was asked for is asked for again when it is painted.
  maker_->SetWorking(false);
  waitingCells_.clear();
}

void Grid::Arrived(const QByteArray& path, const QImage& picture) {
  pictures_.insert(path, new QImage(picture), CostInKb(picture));
  RepaintCellOf(path);
}

void Grid::Failed(const QByteArray& path) {
  failed_.insert(path);
  RepaintCellOf(path);
}

void Grid::RepaintCellOf(const QByteArray& path) {
  const QPersistentModelIndex cell = waitingCells_.take(path);
  if (cell.isValid()) update(cell);
}

void Grid::ForgetRows(const QModelIndex& first, const QModelIndex& last) {
  for (int row = first.row(); row <= last.row(); ++row) {
    const QByteArray path = DiskPathOf(model()->index(row, 0));
    pictures_.remove(path);
    failed_.remove(path);
  }
}

void Grid::ForgetAll() {
  pictures_.clear();
  failed_.clear();
  waitingCells_.clear();
  nextRowAheadOfTime_ = 0;
}

std::optional<QByteArray> Grid::NextRowAheadOfTime() {
  const int count = model() ? model()->rowCount() : 0;
  while (nextRowAheadOfTime_ < count) {
    const int row = nextRowAheadOfTime_++;
    if (isRowHidden(row)) continue;
    const QByteArray path = DiskPathOf(model()->index(row, 0));
    if (!pictures_.contains(path) && !failed_.contains(path)) return path;
  }
  return std::nullopt;
}

}  // namespace catalogue
