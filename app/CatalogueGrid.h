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
#include <optional>
#include <vector>

class QTreeView;

namespace thumbs {
class ThumbnailMaker;
}

namespace catalogue {

class Grid : public QListView {
  Q_OBJECT
 public:
  // Side of the cells' pictures, in pixels.
  static constexpr int kPictureSide = 96;

  explicit Grid(QWidget* parent = nullptr);
  ~Grid() override;

  // Shows the rows of `list`, with its selection and current row.
  void ShareRows(QTreeView& list);
  // Hides the rows `list` hides and shows the others; to be run whenever the list's hidden rows change.
  // A hidden grid takes them when it is shown next.
  void TakeHiddenRows(const QTreeView& list);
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
  void CopyHiddenRows(const QTreeView& list);

  thumbs::ThumbnailMaker* maker_;
  QCache<QByteArray, QImage> pictures_;  // by the file's bytes on disk; cost in kilobytes
  QSet<QByteArray> failed_;
  QHash<QByteArray, QPersistentModelIndex> waitingCells_;  // cells whose picture was asked for
  std::vector<QByteArray> askedWhilePainting_;
  int nextRowAheadOfTime_ = 0;
  const QTreeView* hiddenRowsToTake_ = nullptr;  // the list whose hidden rows a hidden grid takes when shown
};

}  // namespace catalogue
