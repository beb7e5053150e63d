// The view settings: restored when the main window is shown, saved when it closes; and the window's
// place and size, in a step of their own either way.
#include <QFrame>
#include <QToolButton>

#include "FButton.h"
#include "MainUnit.h"
#include "ProductInfo.h"
#include "WindowGeometry.h"

namespace {

constexpr int32_t kGlPoint = 0x1B00;
constexpr int32_t kGlLine = 0x1B01;
constexpr int32_t kGlFill = 0x1B02;
// Widths beyond this are taken as this: the splitter would otherwise sum them past int.
constexpr int32_t kLargestPaneWidth = 1 << 20;

// Puts a grouped button down, or a toggle down or up, without running its click handler.
void SetDown(QAbstractButton* button, bool down) {
  button->setChecked(down);
}

}  // namespace

void TMainForm::ShowAtStart() {
  window_geometry::Stored stored;
  InSettingsKey(false, [&] { stored = window_geometry::Read(registry_); });
  if (stored.normal) setGeometry(window_geometry::OnScreen(*stored.normal, window_geometry::ScreenAreas()));
  if (stored.maximized)
    showMaximized();
  else
    show();
}

void TMainForm::InSettingsKey(bool canCreate, const std::function<void()>& step) {
  try {
    if (!registry_.OpenKey(quorvi::kSettingsKey, canCreate)) return;
    step();
  } catch (const std::exception&) {
  }
  registry_.CloseKey();
}

void TMainForm::FormShow() {
  // A wrongly typed value ends the whole step where it stands: later values, the sort and the mesh
  // pane's visibility are left as they are.
  try {
    if (registry_.OpenKey(quorvi::kSettingsKey, false)) {
      RestoreViewSettings();
      registry_.CloseKey();
    }
    SortCatalogue();
    butShowMeshListClick();
  } catch (const std::exception&) {
    registry_.CloseKey();
  }
  RestorePictureFolder();
  RestoreBackground();
  RestoreCatalogueView();
}

// Steps of their own, after the view settings: a bad value in one stops nothing else.
void TMainForm::RestorePictureFolder() {
  InSettingsKey(false, [this] {
    if (registry_.ValueExists(kPictureFolder))
      pictureFolder_ = QString::fromStdString(registry_.ReadString(kPictureFolder));
  });
}

void TMainForm::RestoreBackground() {
  InSettingsKey(false, [this] {
    if (!registry_.ValueExists(kBackground)) return;
    const int32_t background = registry_.ReadInteger(kBackground);
    if (background == 0 || background == 1) SetLightBackground(background == 1);
  });
}

// Stored at once, so that the next dialog, in this run or the next, starts there; a failure keeps it for
// this run.
void TMainForm::StorePictureFolder() {
  InSettingsKey(true, [this] { registry_.WriteString(kPictureFolder, pictureFolder_.toStdString()); });
}

void TMainForm::RestoreViewSettings() {
  quorvi::RegistryKey& key = registry_;
  if (key.ValueExists(kAutoRotate)) SetDown(butRotate, key.ReadBool(kAutoRotate));
  if (key.ValueExists(kPolyMode)) {
    switch (key.ReadInteger(kPolyMode)) {
      case kGlPoint:
        SetDown(butPoints, true);
        break;
      case kGlLine:
        SetDown(butLines, true);
        break;
      case kGlFill:
        SetDown(butFilled, true);
        break;
      default:
        break;
    }
  }
  // A stored false changes nothing: a grouped button that is down cannot be put up directly.
  if (key.ValueExists(kTransparency) && key.ReadBool(kTransparency)) SetDown(butTransparent, true);
  if (key.ValueExists(kShowSelOnly) && key.ReadBool(kShowSelOnly)) SetDown(butShowSel, true);
  if (key.ValueExists(kSortMode)) {
    switch (key.ReadInteger(kSortMode)) {
      case 0:
        SetDown(butAlpha, true);
        break;
      case 1:
        SetDown(butByType, true);
        break;
      case 2:
        SetDown(butByPath, true);
        break;
      default:
        break;
    }
  }
  if (key.ValueExists(kShowMeshList)) SetDown(butShowMeshList, key.ReadBool(kShowMeshList));
  if (key.ValueExists(kFilesListWidth))
    SetPaneWidth(pnlBrowser, std::min(key.ReadInteger(kFilesListWidth), kLargestPaneWidth));
  if (key.ValueExists(kMeshListWidth))
    SetPaneWidth(pnlMeshes, std::min(key.ReadInteger(kMeshListWidth), kLargestPaneWidth));
}

int32_t TMainForm::SortMode() const {
  if (butAlpha->isChecked()) return 0;
  return butByType->isChecked() ? 1 : 2;
}

void TMainForm::FormClose() {
  // The window closes regardless of what the saves meet.
  InSettingsKey(true, [this] { SaveViewSettings(); });
  InSettingsKey(true, [this] { window_geometry::Write(registry_, *this); });
  InSettingsKey(true, [this] { registry_.WriteInteger(kBackground, lightBackground_ ? 1 : 0); });
  StoreCatalogueView();
}

void TMainForm::SaveViewSettings() {
  quorvi::RegistryKey& key = registry_;
  key.WriteString(kDefaultValue, product::SettingsNotice());
  key.WriteBool(kAutoRotate, butRotate->isChecked());
  key.WriteInteger(kPolyMode, polyMode_);
  key.WriteBool(kTransparency, butTransparent->isChecked());
  key.WriteBool(kShowSelOnly, butShowSel->isChecked());
  key.WriteInteger(kSortMode, SortMode());
  key.WriteBool(kShowMeshList, butShowMeshList->isChecked());
  key.WriteInteger(kFilesListWidth, pnlBrowser->width());
  key.WriteInteger(kMeshListWidth, pnlMeshes->width());
}
