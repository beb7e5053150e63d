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

void ShownRows::Follow(const QTreeView& list) {
  list_ = &list;
  setSourceModel(list.model());
}

bool ShownRows::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const {
  return !list_ || !list_->isRowHidden(sourceRow, sourceParent);
}

Grid::Grid(QWidget* parent)
    : QListView(parent), maker_(new thumbs::ThumbnailMaker(this)), rows_(new ShownRows(this)) {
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
  list_ = &list;
  rows_->Follow(list);
  setModel(rows_);
  const auto startOver = [this] { nextRowAheadOfTime_ = 0; };
  connect(rows_, &QAbstractItemModel::rowsInserted, this, startOver);
  connect(rows_, &QAbstractItemModel::layoutChanged, this, startOver);
  connect(rows_, &QAbstractItemModel::modelReset, this, [this] { ForgetAll(); });
  // A scan that starts again empties the catalogue: the files may have changed since their pictures
  // were read.
  QAbstractItemModel* listRows = list.model();
  connect(listRows, &QAbstractItemModel::rowsRemoved, this, [this, listRows] {
    if (listRows->rowCount() == 0) ForgetAll();
  });
  connect(rows_, &QAbstractItemModel::dataChanged, this, &Grid::ForgetRows);
  // One selection seen two ways: whichever view the user works in, the other follows.
  connect(list.selectionModel(), &QItemSelectionModel::selectionChanged, this, &Grid::SelectAsList);
  connect(list.selectionModel(), &QItemSelectionModel::currentChanged, this, &Grid::SelectAsList);
  connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, &Grid::SelectAsGrid);
  connect(selectionModel(), &QItemSelectionModel::currentChanged, this, &Grid::SelectAsGrid);
  connect(rows_, &QAbstractItemModel::layoutChanged, this, &Grid::SelectAsList);
  connect(rows_, &QAbstractItemModel::rowsInserted, this, &Grid::SelectAsList);
}

QModelIndex Grid::CellOf(const QModelIndex& listIndex) const {
  return rows_->mapFromSource(listIndex);
}

void Grid::SelectAsList() {
  if (following_ || !list_) return;
  following_ = true;
  const QModelIndexList selected = list_->selectionModel()->selectedRows();
  const QModelIndex cell = selected.isEmpty() ? QModelIndex() : CellOf(selected.first());
  selectionModel()->setCurrentIndex(cell, QItemSelectionModel::ClearAndSelect);
  following_ = false;
}

void Grid::SelectAsGrid() {
  if (following_ || !list_ || !isVisible()) return;
  following_ = true;
  const QModelIndexList selected = selectionModel()->selectedRows();
  const QModelIndex row = selected.isEmpty() ? QModelIndex() : rows_->mapToSource(selected.first());
  list_->selectionModel()->setCurrentIndex(row, QItemSelectionModel::ClearAndSelect);
  following_ = false;
}

void Grid::TakeHiddenRows() {
  // A filter typed while the list is shown does not pay for a grid no one sees.
  if (isVisible()) {
    hiddenRowsToTake_ = false;
    // The grid's selection of a row that goes is not the user's: the list keeps its own.
    following_ = true;
    rows_->Refilter();
    following_ = false;
    SelectAsList();
  } else {
    hiddenRowsToTake_ = true;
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
  if (hiddenRowsToTake_) TakeHiddenRows();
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
    const QByteArray path = DiskPathOf(model()->index(row, 0));
    if (!pictures_.contains(path) && !failed_.contains(path)) return path;
  }
  return std::nullopt;
}

}  // namespace catalogue
