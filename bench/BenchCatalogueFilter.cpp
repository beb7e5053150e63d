// The catalogue's filter box in the real main window (run it under Xvfb): the catalogue holds 20,000 rows,
// and keys are typed into the box one by one, each timed from the key press to the catalogue painted
// with its result (the catalogue's pane painted, which on this machine includes composing the window with
// the OpenGL view in software, then the events the key left).
//
//   bench_catalogue_filter [RUNS]          (default 5)
//
// Prints each key's slowest time over the runs, then one line for bench/report.py:
//   catalogue-filter: rows=20000 keys=K runs=R worst_ms=W median_ms=M slowest_key=NAME
// The target is worst_ms at most 50.
#include <QApplication>
#include <QLineEdit>
#include <QSurfaceFormat>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "CatalogueItem.h"
#include "Formats.h"
#include "GLControl.h"
#include "MainUnit.h"
#include "Registry.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRows = 20000;

// Names as a large collection has them: a few dozen words, numbered, some with letters beyond ASCII.
QString RowName(int row) {
  static const char* const kWords[] = {
      "chair",  "table",    "sofa",        "lamp",        "tree",   "car",    "house",  "robot",
      "dragon", "ship",     "tower",       "bridge",      "wheel",  "engine", "plane",  "castle",
      "rock",   "flower",   "Stra\u00DFe", "\u00C9clair", "helmet", "sword",  "shield", "armchair",
      "desk",   "window",   "door",        "stair",       "fence",  "barrel", "crate",  "statue",
      "column", "fountain", "truck",       "bike",        "boat",   "train",  "cloud",  "mountain"};
  const int words = static_cast<int>(std::size(kWords));
  return QString::fromUtf8(kWords[row % words]) + QLatin1Char('_') +
         QString::fromUtf8(kWords[(row / words) % words]) + QLatin1Char('_') + QString::number(row);
}

struct Key {
  const char* name;
  Qt::Key key;
  char text;  // 0 for a key that types nothing
};

// Narrowing letter by letter, a format word, deleting back to nothing, a text that matches no row, and
// Escape, which brings every row back at once.
const Key kKeys[] = {
    {"c", Qt::Key_C, 'c'},
    {"h", Qt::Key_H, 'h'},
    {"a", Qt::Key_A, 'a'},
    {"i", Qt::Key_I, 'i'},
    {"r", Qt::Key_R, 'r'},
    {"space", Qt::Key_Space, ' '},
    {"o", Qt::Key_O, 'o'},
    {"b", Qt::Key_B, 'b'},
    {"j", Qt::Key_J, 'j'},
    {"backspace", Qt::Key_Backspace, 0},
    {"backspace", Qt::Key_Backspace, 0},
    {"backspace", Qt::Key_Backspace, 0},
    {"backspace", Qt::Key_Backspace, 0},
    {"backspace", Qt::Key_Backspace, 0},
    {"backspace", Qt::Key_Backspace, 0},
    {"backspace", Qt::Key_Backspace, 0},
    {"backspace", Qt::Key_Backspace, 0},
    {"backspace", Qt::Key_Backspace, 0},
    {"x", Qt::Key_X, 'x'},
    {"y", Qt::Key_Y, 'y'},
    {"z", Qt::Key_Z, 'z'},
    {"escape", Qt::Key_Escape, 0},
    {"t", Qt::Key_T, 't'},
    {"escape", Qt::Key_Escape, 0},
};

double Milliseconds(Clock::duration duration) {
  return std::chrono::duration<double, std::milli>(duration).count();
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  QTemporaryDir configHome;
  qputenv("XDG_CONFIG_HOME", configHome.path().toUtf8());
  QSurfaceFormat::setDefaultFormat(TGLControl::RequestedFormat());
  int qtArgc = 1;
  QApplication application(qtArgc, argv);

  QTemporaryDir settingsDir;
  SettingsRegistry registry(settingsDir.path() + "/Halvenor/Quorvi3D.ini");
  std::vector<std::string> pathList;
  auto window = std::make_unique<TMainForm>(registry, pathList);
  window->findChild<QTimer*>(QStringLiteral("tmrLoadFiles"))->stop();  // filled here, not by a scan
  auto* catalogue = window->findChild<QTreeWidget*>(QStringLiteral("lstFiles"));
  auto* box = window->findChild<QLineEdit*>(QStringLiteral("edtFilter"));
  auto* pane = window->findChild<QWidget*>(QStringLiteral("pnlBrowser"));
  // The view stands still: a turning model would draw frames beside the keys on the same cores.
  window->findChild<QToolButton*>(QStringLiteral("butRotate"))->setChecked(false);
  window->resize(1000, 700);
  window->show();
  window->activateWindow();
  if (!QTest::qWaitForWindowActive(window.get())) std::fprintf(stderr, "the window did not become active\n");

  const std::span<const quorvi::FormatEntry> formats = quorvi::Formats();
  QList<QTreeWidgetItem*> items;
  for (int row = 0; row < kRows; ++row) {
    const QString name = RowName(row);
    const quorvi::ModelType type = formats[static_cast<size_t>(row) % formats.size()].type;
    items << catalogue::MakeItem({name, type, "/models/" + name, ("/models/" + name).toUtf8(), "1"});
  }
  catalogue->addTopLevelItems(items);
  catalogue->sortItems(0, Qt::AscendingOrder);
  window->ApplyCatalogueFilter();
  box->setFocus();
  QTest::qWait(50);

  // Each key's slowest time, and the slowest time of each part of it: the filter's pass over the rows, the
  // paint of the catalogue's pane, and the events left.
  std::vector<double> slowest(std::size(kKeys), 0.0), slowestFilter = slowest, slowestEvents = slowest,
                                                      slowestPaint = slowest;
  std::vector<double> all;
  for (int run = 0; run < runs; ++run) {
    for (size_t k = 0; k < std::size(kKeys); ++k) {
      const Key& key = kKeys[k];
      const Clock::time_point start = Clock::now();
      QTest::keyClick(box, key.key, Qt::NoModifier);  // the box's change filters the rows at once
      const Clock::time_point filtered = Clock::now();
      // The catalogue's pane painted at once: the box, the list with its new layout, the notice. Then the
      // events the key left behind.
      pane->repaint();
      const Clock::time_point painted = Clock::now();
      QCoreApplication::processEvents();
      const Clock::time_point handled = Clock::now();
      const double ms = Milliseconds(handled - start);
      slowest[k] = std::max(slowest[k], ms);
      slowestFilter[k] = std::max(slowestFilter[k], Milliseconds(filtered - start));
      slowestPaint[k] = std::max(slowestPaint[k], Milliseconds(painted - filtered));
      slowestEvents[k] = std::max(slowestEvents[k], Milliseconds(handled - painted));
      all.push_back(ms);
    }
    if (!box->text().isEmpty()) {
      std::fprintf(stderr, "the keys did not leave the box empty: \"%s\"\n", qPrintable(box->text()));
      return 1;
    }
  }

  std::printf("%-10s %8s %8s %8s %8s   (slowest ms)\n", "key", "whole", "filter", "paint", "events");
  size_t worst = 0;
  for (size_t k = 0; k < std::size(kKeys); ++k) {
    std::printf("%-10s %8.2f %8.2f %8.2f %8.2f\n", kKeys[k].name, slowest[k], slowestFilter[k],
                slowestPaint[k], slowestEvents[k]);
    if (slowest[k] > slowest[worst]) worst = k;
  }
  std::sort(all.begin(), all.end());
  std::printf("catalogue-filter: rows=%d keys=%zu runs=%d worst_ms=%.2f median_ms=%.2f slowest_key=%s\n",
              kRows, std::size(kKeys), runs, slowest[worst], all[all.size() / 2], kKeys[worst].name);
  window.reset();
  return 0;
}
