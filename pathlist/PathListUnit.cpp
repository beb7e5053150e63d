#include "PathListUnit.h"

#include <QDesktopServices>
#include <QFile>
#include <QFileDialog>
#include <QFontMetrics>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QMouseEvent>
#include <QScreen>
#include <QShortcut>
#include <QShowEvent>
#include <algorithm>
#include <filesystem>
#include <system_error>

#include "FButton.h"
#include "PlainText.h"
#include "ProductInfo.h"
#include "SubfolderMark.h"
#include "Teardown.h"

namespace {

const QColor kFaceColour(224, 224, 224);
const QColor kInvalidTextColour(136, 136, 136);
const QColor kLinkColour(0, 0, 187);
// The desktop's default font at the size the window's layout was drawn for.
constexpr int kFontPixelSize = 11;
constexpr int kGlyphSize = 16;

const char* const kChooserTitle = "Select a directory containing 3D models ...";
const char* const kWebAddressValue = "WEB_ADDRESS";
const char* const kRunOnlyPrefix = "Also shown for this run: ";
// The right edge of the list above, where the label of a folder shown for this run has to end.
constexpr int kListRight = 386;
constexpr int kLabelGap = 12;

// Leading and trailing blanks and control characters are dropped, as everywhere else a path is read.
QString Trimmed(const QString& text) {
  const std::string utf8 = text.toStdString();
  return QString::fromStdString(std::string(quorvi::Trim(utf8)));
}

// Without its trailing "/" a directory is stored one way only; the root keeps its one character, which
// would otherwise become an empty path.
std::string WithoutTrailingSeparator(std::string path) {
  if (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// A folder's name as bytes on disk, which need not be UTF-8, and as the user sees it.
std::string PathBytes(const QListWidgetItem* item) {
  return item->data(TPathListForm::kPathBytesRole).toByteArray().toStdString();
}

void SetPath(QListWidgetItem* item, const std::string& bytes) {
  item->setData(TPathListForm::kPathBytesRole, QByteArray::fromStdString(bytes));
  item->setText(ShownName(bytes));
}

bool IsDirectory(const std::string& path) {
  std::error_code error;
  return std::filesystem::is_directory(path, error);
}

// The entry of `folder` whose name shows as `shown`, or `folder` / `shown` when there is none.
std::filesystem::path EntryShownAs(const std::filesystem::path& folder, const std::filesystem::path& shown) {
  namespace fs = std::filesystem;
  const QString wanted = ShownName(shown.native());
  std::error_code error;
  for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
    const std::string name = entry->path().filename().native();
    if (ShownName(name) == wanted) return entry->path();
  }
  return folder / shown;
}

// A typed or chosen path as bytes on disk. Text shows a name that is not UTF-8 with U+FFFD, which no
// longer names it (the directory chooser gives such text too): each part of the path that shows U+FFFD
// and names nothing is the entry of its folder that shows as it.
std::string DiskPathOf(const QString& path) {
  namespace fs = std::filesystem;
  const std::string bytes = QFile::encodeName(path).toStdString();
  if (!path.contains(QChar::ReplacementCharacter)) return bytes;
  const std::string replacement = QString(QChar::ReplacementCharacter).toStdString();
  fs::path found;
  for (const fs::path& part : fs::path(bytes)) {
    std::error_code error;
    const bool replaced = part.native().find(replacement) != std::string::npos;
    found = replaced && !fs::exists(found / part, error) ? EntryShownAs(found, part) : found / part;
  }
  return found.native();
}

void SetInvalidMark(QListWidgetItem* item, bool invalid) {
  item->setData(TPathListForm::kInvalidMarkRole, invalid ? 1 : 0);
  if (invalid) {
    item->setForeground(kInvalidTextColour);
  } else {
    item->setData(Qt::ForegroundRole, QVariant());
  }
}

bool HasInvalidMark(const QListWidgetItem* item) {
  return item->data(TPathListForm::kInvalidMarkRole).toInt() == 1;
}

void ShowWarningBox(const QString& caption, const QString& text) {
  // A window of its own, with no owner; kept on top so that the editor, which stays on top itself,
  // cannot hide it.
  QMessageBox box(QMessageBox::Warning, caption, text, QMessageBox::Ok);
  // The texts name folders, whose names may look like markup.
  box.setTextFormat(Qt::PlainText);
  box.setWindowFlag(Qt::WindowStaysOnTopHint);
  box.exec();
}

QString DirectoryMessage(const QString& path, const char* verdict) {
  return QStringLiteral("The directory  ") + path + QStringLiteral("  ") + QLatin1String(verdict);
}

TFButton* MakeButton(QWidget* parent, const char* name, const QRect& geometry, const char* caption) {
  auto* button = new TFButton(parent);
  button->setObjectName(QLatin1String(name));
  button->setGeometry(geometry);
  button->setText(QLatin1String(caption));
  return button;
}

TFButton* MakeGlyphButton(QWidget* parent, const char* name, const QRect& geometry, const char* glyph) {
  TFButton* button = MakeButton(parent, name, geometry, "");
  button->setIcon(QIcon(QStringLiteral(":/glyphs/") + QLatin1String(glyph)));
  button->setIconSize(QSize(kGlyphSize, kGlyphSize));
  return button;
}

// Labels size themselves to their text from their place, so a desktop font wider than the one the
// layout was drawn with does not cut their texts short.
QLabel* MakeLabel(QWidget* parent, const char* name, const QPoint& place, const QString& text) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QLatin1String(name));
  label->move(place);
  label->adjustSize();
  return label;
}

// The selection stays visible while the focus is in the edit box, where the user types its replacement.
QPalette ListPalette(QPalette palette) {
  palette.setColor(QPalette::Base, Qt::white);
  for (QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText})
    palette.setColor(QPalette::Inactive, role, palette.color(QPalette::Active, role));
  return palette;
}

}  // namespace

TPathListForm::TPathListForm(quorvi::RegistryKey& registry, std::vector<std::string>& pathList,
                             QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint), registry_(registry), PathList(pathList) {
  ShowWarning = ShowWarningBox;
  ChooseDirectory = [this](const QString& startDirectory) {
    return QFileDialog::getExistingDirectory(this, QLatin1String(kChooserTitle), startDirectory);
  };
  OpenWebAddress = [](const QUrl& address) { QDesktopServices::openUrl(address); };
  SetUpWindow();
  BuildEditingArea();
  BuildFooter();
  ConnectEvents();
}

TPathListForm::~TPathListForm() {
  DisconnectChildren(this);
}

void TPathListForm::DisableCancel() {
  butCancel->setEnabled(false);
}

void TPathListForm::SetRunOnlyDirectories(const std::vector<std::string>& directories) {
  lblRunOnly->setVisible(!directories.empty());
  if (directories.empty()) return;
  QStringList folders;
  for (const std::string& directory : directories) folders << ShownName(directory);
  const QString folder = folders.join(QStringLiteral(", "));
  const QString prefix = QLatin1String(kRunOnlyPrefix);
  // A long folder loses its middle, never its last part; the tooltip has it whole.
  const QFontMetrics metrics(lblRunOnly->font());
  const int room = kListRight - lblRunOnly->x() - metrics.horizontalAdvance(prefix);
  lblRunOnly->setText(prefix + metrics.elidedText(folder, Qt::ElideMiddle, room));
  lblRunOnly->setToolTip(PlainToolTip(prefix + folder));
  lblRunOnly->adjustSize();
}

// ---------------------------------------------------------------------------------------------------------
// Layout

void TPathListForm::SetUpWindow() {
  setObjectName(QStringLiteral("PathListForm"));
  setWindowTitle(QStringLiteral(" Model directories"));
  setWindowIcon(QIcon(QStringLiteral(":/icons/quorvi3d-256")));
  setFixedSize(438, 300);
  QPalette background = palette();
  background.setColor(QPalette::Window, kFaceColour);
  setPalette(background);
  setAutoFillBackground(true);
  QFont windowFont = font();
  windowFont.setPixelSize(kFontPixelSize);
  setFont(windowFont);
  // The program ends with the main window, never because this one was closed last.
  setAttribute(Qt::WA_QuitOnClose, false);
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->geometry().center() - rect().center());
}

void TPathListForm::BuildEditingArea() {
  // Made first, so that it lies beneath the controls it frames.
  bevMain = new QFrame(this);
  bevMain->setObjectName(QStringLiteral("bevMain"));
  bevMain->setFrameStyle(QFrame::Box | QFrame::Sunken);
  bevMain->setGeometry(6, 6, 425, 249);

  lstPaths = new QListWidget(this);
  lstPaths->setObjectName(QStringLiteral("lstPaths"));
  lstPaths->setGeometry(16, 16, 370, 147);
  lstPaths->setFrameStyle(QFrame::Box | QFrame::Plain);
  lstPaths->setSelectionMode(QAbstractItemView::SingleSelection);
  lstPaths->setSelectionBehavior(QAbstractItemView::SelectRows);
  lstPaths->setEditTriggers(QAbstractItemView::NoEditTriggers);
  lstPaths->setPalette(ListPalette(lstPaths->palette()));
  lstPaths->setItemDelegate(new pathlist::SubfolderMarkDelegate(lstPaths));

  butUp = MakeGlyphButton(this, "butUp", QRect(394, 109, 25, 26), "up");
  butDown = MakeGlyphButton(this, "butDown", QRect(394, 137, 25, 26), "down");
  lblInvalid =
      MakeLabel(this, "lblInvalid", QPoint(16, 171), QStringLiteral("Greyed items denote invalid path."));
  lblRunOnly =
      MakeLabel(this, "lblRunOnly", QPoint(lblInvalid->geometry().right() + kLabelGap, 171), QString());
  lblRunOnly->setTextFormat(Qt::PlainText);
  lblRunOnly->hide();
  butBrowse = MakeGlyphButton(this, "butBrowse", QRect(394, 187, 25, 24), "browse");

  edtNewPath = new QLineEdit(this);
  edtNewPath->setObjectName(QStringLiteral("edtNewPath"));
  edtNewPath->setGeometry(16, 191, 370, 19);
  edtNewPath->setStyleSheet(QStringLiteral("QLineEdit { background: white; border: 1px solid black; }"));

  butReplace = MakeButton(this, "butReplace", QRect(17, 221, 73, 25), "Replace");
  butAdd = MakeButton(this, "butAdd", QRect(99, 221, 73, 25), "Add");
  butDelete = MakeButton(this, "butDelete", QRect(182, 221, 73, 25), "Delete");
  butDelPaths = MakeButton(this, "butDelPaths", QRect(263, 221, 122, 25), "Delete invalid paths");
  for (TFButton* button : {butReplace, butAdd, butDelete}) button->setEnabled(false);
}

void TPathListForm::BuildFooter() {
  imgLogo = new QLabel(this);
  imgLogo->setObjectName(QStringLiteral("imgLogo"));
  imgLogo->setGeometry(8, 266, 105, 20);
  imgLogo->setAlignment(Qt::AlignCenter);
  imgLogo->setPixmap(QPixmap(QStringLiteral(":/logo"))
                         .scaled(imgLogo->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));

  // The maker and the year: the address has a label of its own.
  lblHalvenor = MakeLabel(this, "lblHalvenor", QPoint(130, 264), product::MakerNotice());

  lblLink = MakeLabel(this, "lblLink", QPoint(127, 278), QString());
  QFont linkFont = lblLink->font();
  linkFont.setUnderline(true);
  lblLink->setFont(linkFont);
  QPalette linkPalette = lblLink->palette();
  linkPalette.setColor(QPalette::WindowText, kLinkColour);
  lblLink->setPalette(linkPalette);
  lblLink->setCursor(Qt::PointingHandCursor);
  lblLink->installEventFilter(this);

  butCancel = MakeButton(this, "butCancel", QRect(230, 267, 76, 25), "Cancel");
  butApply = MakeButton(this, "butApply", QRect(330, 267, 100, 25), "Apply");
  QFont applyFont = butApply->font();
  applyFont.setBold(true);
  butApply->setFont(applyFont);
}

void TPathListForm::ConnectEvents() {
  ConnectListChanges();
  connect(edtNewPath, &QLineEdit::textChanged, this, &TPathListForm::edtNewPathChange);
  connect(butReplace, &TFButton::clicked, this, &TPathListForm::butReplaceClick);
  connect(butAdd, &TFButton::clicked, this, &TPathListForm::butAddClick);
  connect(butDelete, &TFButton::clicked, this, &TPathListForm::butDeleteClick);
  connect(butDelPaths, &TFButton::clicked, this, &TPathListForm::butDelPathsClick);
  connect(butUp, &TFButton::clicked, this, [this] { MoveSelectedPath(-1); });
  connect(butDown, &TFButton::clicked, this, [this] { MoveSelectedPath(+1); });
  connect(butBrowse, &TFButton::clicked, this, &TPathListForm::butBrowseClick);
  connect(butCancel, &TFButton::clicked, this, &QWidget::close);
  connect(butApply, &TFButton::clicked, this, &TPathListForm::butApplyClick);
  // The keys do what their buttons do, and nothing while the button is disabled.
  connect(edtNewPath, &QLineEdit::returnPressed, butAdd, &TFButton::click);
  connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, butCancel,
          &TFButton::click);
}

// Every change of the list's items, their selection or focus brings the edit box and the buttons in
// line with it, so the buttons' states always describe the list as it stands.
void TPathListForm::ConnectListChanges() {
  connect(lstPaths, &QListWidget::itemSelectionChanged, this, &TPathListForm::lstPathsChange);
  connect(lstPaths, &QListWidget::currentItemChanged, this, &TPathListForm::lstPathsChange);
  connect(lstPaths, &QListWidget::itemChanged, this, &TPathListForm::lstPathsChange);
  QAbstractItemModel* model = lstPaths->model();
  connect(model, &QAbstractItemModel::rowsInserted, this, &TPathListForm::lstPathsChange);
  connect(model, &QAbstractItemModel::rowsRemoved, this, &TPathListForm::lstPathsChange);
  connect(model, &QAbstractItemModel::modelReset, this, &TPathListForm::lstPathsChange);
}

// ---------------------------------------------------------------------------------------------------------
// Window events

void TPathListForm::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // A window restored from the task bar is shown again by the system; only a showing by the program
  // starts a new edit.
  if (!event->spontaneous()) FormShow();
}

bool TPathListForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == lblLink && event->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    lblLinkClick();
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void TPathListForm::FormShow() {
  // A list that could not be stored is the one in use, not the older one the settings still hold.
  if (!pathListUnstored_) {
    quorvi::LoadPathList(registry_, PathList);
    subfolderList_ = quorvi::LoadSubfolderList(registry_);
  }
  lstPaths->clear();
  for (const std::string& entry : PathList) {
    const bool withSubfolders =
        std::find(subfolderList_.begin(), subfolderList_.end(), entry) != subfolderList_.end();
    AppendPath(entry, !IsDirectory(entry), withSubfolders);
  }
  ShowWebAddress();
}

void TPathListForm::lstPathsChange() {
  QListWidgetItem* selected = SelectedItem();
  edtNewPath->setText(selected ? selected->text() : QString());
  butDelete->setEnabled(selected != nullptr);
  butReplace->setEnabled(selected != nullptr && !Trimmed(edtNewPath->text()).isEmpty());
  const bool hasPaths = lstPaths->count() > 0;
  for (TFButton* button : {butDelPaths, butUp, butDown}) button->setEnabled(hasPaths);
}

void TPathListForm::edtNewPathChange() {
  const bool hasText = !Trimmed(edtNewPath->text()).isEmpty();
  butReplace->setEnabled(hasText && SelectedItem() != nullptr);
  butAdd->setEnabled(hasText);
}

// ---------------------------------------------------------------------------------------------------------
// Editing the list

bool TPathListForm::ValidateNewPath(const QString& path) {
  const QString trimmed = Trimmed(path);
  // A whole-text match that ignores letter case.
  if (!lstPaths->findItems(trimmed, Qt::MatchFixedString).isEmpty()) {
    ShowWarning(QStringLiteral("Duplicate path"), DirectoryMessage(trimmed, "is already in the path list"));
    return false;
  }
  // The path as typed is what Add stores, so it is what has to exist.
  if (IsDirectory(DiskPathOf(path))) return true;
  ShowWarning(QStringLiteral("Invalid path"), DirectoryMessage(trimmed, "does not exist"));
  return false;
}

void TPathListForm::butAddClick() {
  const QString path = edtNewPath->text();
  if (ValidateNewPath(path)) AppendPath(DiskPathOf(path), false, false);
}

void TPathListForm::butReplaceClick() {
  QListWidgetItem* selected = SelectedItem();
  // Taken before the item changes: every change of an item refills the edit box from the selection.
  const QString path = edtNewPath->text();
  if (!selected || !ValidateNewPath(path)) return;
  SetInvalidMark(selected, false);
  SetPath(selected, DiskPathOf(Trimmed(path)));
}

void TPathListForm::butDeleteClick() {
  if (QListWidgetItem* selected = SelectedItem()) RemoveItem(selected);
}

void TPathListForm::butDelPathsClick() {
  for (int row = lstPaths->count() - 1; row >= 0; --row) {
    if (HasInvalidMark(lstPaths->item(row))) RemoveItem(lstPaths->item(row));
  }
}

// The list would pass the selection of a removed item on to its neighbour; it goes with the item
// instead, so that the next Delete has to be aimed again.
void TPathListForm::RemoveItem(QListWidgetItem* item) {
  const bool wasSelected = item->isSelected();
  delete item;
  if (wasSelected) lstPaths->clearSelection();
}

void TPathListForm::MoveSelectedPath(int step) {
  QListWidgetItem* selected = SelectedItem();
  if (!selected) return;
  const int row = lstPaths->row(selected);
  if (step < 0 && row == 0) return;
  QListWidgetItem* item = lstPaths->takeItem(row);
  // Past the end the item is appended: the last item moved down stays last.
  lstPaths->insertItem(std::min(row + step, lstPaths->count()), item);
  lstPaths->setCurrentItem(item);
}

void TPathListForm::butBrowseClick() {
  const QString chosen = ChooseDirectory(Trimmed(edtNewPath->text()));
  if (!chosen.isEmpty()) edtNewPath->setText(chosen);
}

QListWidgetItem* TPathListForm::SelectedItem() const {
  const QList<QListWidgetItem*> selected = lstPaths->selectedItems();
  return selected.isEmpty() ? nullptr : selected.first();
}

void TPathListForm::AppendPath(const std::string& path, bool invalid, bool withSubfolders) {
  auto* item = new QListWidgetItem;
  SetPath(item, path);
  SetInvalidMark(item, invalid);
  pathlist::SetSubfolderMark(item, withSubfolders);
  lstPaths->addItem(item);
}

// ---------------------------------------------------------------------------------------------------------
// Storing the list

void TPathListForm::butApplyClick() {
  std::vector<std::string> paths = PathsToStore();
  if (paths.empty()) {
    ShowWarning(QStringLiteral("No directory"),
                QStringLiteral("You must choose at least one model directory"));
    return;
  }
  PathList = std::move(paths);
  subfolderList_ = PathsToStore(true);
  const std::optional<QString> failure = StorePathList();
  pathListUnstored_ = failure.has_value();
  butCancel->setEnabled(true);
  close();
  // The user's list is kept for this run either way; they are told it will not outlive it.
  if (failure) ShowWarning(QStringLiteral("Directories not saved"), *failure);
  emit pathListApplied();
}

std::vector<std::string> TPathListForm::PathsToStore(bool ticked) const {
  std::vector<std::string> paths;
  for (int row = 0; row < lstPaths->count(); ++row) {
    if (ticked && !pathlist::HasSubfolderMark(lstPaths->item(row))) continue;
    std::string path = PathBytes(lstPaths->item(row));
    // An empty entry (possible only in a list stored by hand) names no directory, and joined with a
    // file name it would point into the root directory.
    if (path.empty()) continue;
    paths.push_back(WithoutTrailingSeparator(std::move(path)));
  }
  return paths;
}

std::optional<QString> TPathListForm::StorePathList() {
  bool stored = false;
  if (registry_.OpenKey(quorvi::kSettingsKey, true)) {
    try {
      quorvi::WritePathList(registry_, PathList);
      stored = true;
    } catch (const std::exception&) {
    }
    try {
      quorvi::WriteSubfolderList(registry_, subfolderList_);
    } catch (const std::exception&) {
      stored = false;
    }
    registry_.CloseKey();
  }
  if (stored) return std::nullopt;
  const std::string why = registry_.LastError();
  return QStringLiteral("The model directories could not be saved in the settings file\n\n") +
         ShownName(registry_.Location()) + QStringLiteral("\n\n") +
         (why.empty() ? QString() : QString::fromStdString(why) + QStringLiteral("\n\n")) +
         QStringLiteral("They are used until the program closes, and are gone at its next start.");
}

// ---------------------------------------------------------------------------------------------------------
// The maker's web address

void TPathListForm::ShowWebAddress() {
  webAddress_ = QUrl::fromUserInput(ReadWebAddress());
  // The label has room for the host only; the whole address is its tooltip.
  const QString host = webAddress_.host();
  lblLink->setText(host.isEmpty() ? webAddress_.toString() : host);
  lblLink->setToolTip(webAddress_.toString());
  lblLink->adjustSize();
}

QString TPathListForm::ReadWebAddress() {
  std::string address;
  bool opened = false;
  try {
    opened = registry_.OpenKey(quorvi::kSettingsKey, false);
    if (opened && registry_.ValueExists(kWebAddressValue)) address = registry_.ReadString(kWebAddressValue);
  } catch (const std::exception&) {
    address.clear();
  }
  if (opened) registry_.CloseKey();
  return address.empty() ? QString::fromLatin1(product::kWebAddress) : QString::fromStdString(address);
}

void TPathListForm::lblLinkClick() {
  OpenWebAddress(webAddress_);
}
