// Program start: the application, then the main window, the directory editor and the splash window,
// in that order, and the event loop until the main window closes.
#include <QApplication>
#include <QSurfaceFormat>

#include "GLControl.h"
#include "LoadingUnit.h"
#include "MainUnit.h"
#include "PathListUnit.h"
#include "ProductInfo.h"
#include "Registry.h"

int main(int argc, char* argv[]) {
  QSurfaceFormat::setDefaultFormat(TGLControl::RequestedFormat());
  QApplication application(argc, argv);
  product::SetApplicationTitle(product::ApplicationCaption());

  SettingsRegistry registry;
  // The model directories, which the main window scans and the editor edits.
  std::vector<std::string> pathList;
  TMainForm mainForm(registry, pathList);
  TPathListForm pathListForm(registry, pathList);
  TLoadingForm loadingForm;
  mainForm.SetCompanions(&pathListForm, &loadingForm);

  // One optional argument: a model file or a directory of models to open. Its bytes are taken as they
  // are, for a name on disk need not be UTF-8; QApplication has already taken its own options out.
  if (argc == 2) mainForm.OpenAtStart(argv[1]);

  mainForm.ShowAtStart();
  return QApplication::exec();
}
