// The catalogue scan of a large folder in the real main window (run it under Xvfb), against the floor of
// reading the same files: a folder of small models of all six formats, in the page cache.
//
//   bench_catalogue_scan [--dir=PATH] [--files=N] [--repetitions=N]
//
// floor   list the folder, then for each file: open, read its first 4 KiB, close (plain POSIX)
// scan    the window's scan of the folder: from the scan's start to the filled and sorted catalogue
// The two run in turn, several times each; the medians and their ratio are printed, with the process's
// memory once the shown window holds every row. The target is a scan at most twice the floor, and the
// window under 250 MB with 20,000 rows.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "BoxModels.h"
#include "GLControl.h"
#include "LoadingUnit.h"
#include "MainUnit.h"
#include "PathListUnit.h"
#include "Registry.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The models the folder is made of: a box in every format, the sample scene, and a larger text model.
std::vector<quorvi::boxes::ModelFile> Templates() {
  std::vector<quorvi::boxes::ModelFile> templates = quorvi::boxes::BoxInEveryFormat();
  std::ifstream sample(QUORVI_SAMPLE_3DS, std::ios::binary);
  templates.push_back({"3DS", "sample.3ds", std::string(std::istreambuf_iterator<char>(sample), {})});
  // A height field of 40 x 40 points with a comment block ahead of it, as exporters write.
  std::string grid = "# Exported model\n# units: metres\n" + std::string(40, '#') + "\nmtllib grid.mtl\n";
  for (int y = 0; y < 40; ++y) {
    for (int x = 0; x < 40; ++x)
      grid += "v " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string((x * y) % 7) + "\n";
  }
  for (int y = 0; y < 39; ++y) {
    for (int x = 0; x < 39; ++x) {
      const int corner = y * 40 + x + 1;
      grid += "f " + std::to_string(corner) + " " + std::to_string(corner + 1) + " " +
              std::to_string(corner + 41) + " " + std::to_string(corner + 40) + "\n";
    }
  }
  templates.push_back({"OBJ", "grid.obj", grid});
  return templates;
}

// Stems as a collection holds them: words, numbers, capitals and accents, names alike but for case.
std::string StemOf(int index) {
  static const char* const kWords[] = {"chair", "Table",   "lamp",  "Würfel",   "car_body", "ROBOT",  "tree",
                                       "Tree",  "château", "ship",  "engine-2", "Ångström", "dragon", "rock",
                                       "Rock",  "house",   "zebra", "éclair",   "bracket",  "gear"};
  constexpr int kWordCount = sizeof kWords / sizeof kWords[0];
  return std::string(kWords[index % kWordCount]) + (index % 3 == 0 ? " " : "_") +
         std::to_string(index / kWordCount) + (index % 5 == 0 ? "b" : "");
}

std::string ExtensionOf(const quorvi::boxes::ModelFile& model, int index) {
  std::string extension = model.fileName.substr(model.fileName.rfind('.'));
  if (index % 4 == 0) std::transform(extension.begin(), extension.end(), extension.begin(), ::toupper);
  return extension;
}

// Writes the folder once: a marker names how many files it holds.
void WriteFolder(const std::string& dir, int files) {
  const fs::path marker = fs::path(dir) / ".written";
  std::ifstream in(marker);
  int written = 0;
  if (in >> written && written == files) return;
  std::cerr << "writing " << files << " models into " << dir << "\n";
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::vector<quorvi::boxes::ModelFile> templates = Templates();
  for (int i = 0; i < files; ++i) {
    const quorvi::boxes::ModelFile& model = templates[static_cast<size_t>(i) % templates.size()];
    std::ofstream(fs::path(dir) / (StemOf(i) + ExtensionOf(model, i)), std::ios::binary) << model.bytes;
  }
  std::ofstream(marker) << files;
}

// The floor: what any scan must do at least, list the folder and look at the start of every file.
int64_t ReadEveryStart(const std::string& dir) {
  std::vector<std::string> paths;
  DIR* folder = ::opendir(dir.c_str());
  if (folder == nullptr) return 0;
  while (const dirent* entry = ::readdir(folder)) {
    if (entry->d_name[0] != '.') paths.push_back(dir + "/" + entry->d_name);
  }
  ::closedir(folder);
  int64_t bytes = 0;
  char start[4096];
  for (const std::string& path : paths) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    const ssize_t got = ::read(fd, start, sizeof start);
    if (got > 0) bytes += got;
    ::close(fd);
  }
  return bytes;
}

// Kilobytes of a line of /proc/self/status ("VmRSS", "VmHWM").
double StatusMiB(const std::string& key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(key + ":", 0) == 0) return std::stod(line.substr(key.size() + 1)) / 1024.0;
  }
  return -1;
}

double ThreadCpuMs() {
  timespec now{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n == 0 ? 0 : (n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2);
}

void Settle() {
  for (int i = 0; i < 5; ++i) {
    QApplication::processEvents();
    QTest::qWait(10);
  }
}

int Run(const std::string& dir, int files, int repetitions) {
  WriteFolder(dir, files);
  ReadEveryStart(dir);  // into the page cache

  QTemporaryDir settingsDir;
  SettingsRegistry registry(settingsDir.path() + "/Halvenor/Quorvi3D.ini");
  std::vector<std::string> pathList;
  TMainForm window(registry, pathList);
  window.findChild<QTimer*>(QStringLiteral("tmrLoadFiles"))->stop();  // scanned below, when timed
  window.ShowWarning = [](const QString& caption, const QString& text) {
    std::cerr << caption.toStdString() << ": " << text.toStdString() << "\n";
    std::exit(2);
  };
  TPathListForm pathListForm(registry, pathList);
  TLoadingForm loadingForm;
  window.SetCompanions(&pathListForm, &loadingForm);
  window.OpenAtStart(dir);  // the folder as given on the command line
  window.resize(1000, 700);
  window.show();
  Settle();
  const auto* catalogue = window.findChild<QTreeWidget*>(QStringLiteral("lstFiles"));

  // Wall-clock time, and the processor time of this thread, which a machine shared with other work
  // disturbs less.
  std::vector<double> floors, scans, floorsCpu, scansCpu;
  const auto timed = [](std::vector<double>& wall, std::vector<double>& cpu, const auto& work) {
    const double cpuStart = ThreadCpuMs();
    const Clock::time_point start = Clock::now();
    work();
    wall.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    cpu.push_back(ThreadCpuMs() - cpuStart);
  };
  for (int run = 0; run < repetitions; ++run) {
    timed(floors, floorsCpu, [&dir] { ReadEveryStart(dir); });
    timed(scans, scansCpu, [&window] { window.tmrLoadFilesTimer(); });
    Settle();  // the shown window paints its rows
    std::cerr << "run " << run + 1 << ": floor " << floors.back() << " ms (" << floorsCpu.back()
              << " cpu), scan " << scans.back() << " ms (" << scansCpu.back() << " cpu)\n";
  }
  const int rows = catalogue->topLevelItemCount();
  const double floor = Median(floors), scan = Median(scans);
  const double floorCpu = Median(floorsCpu), scanCpu = Median(scansCpu);
  std::printf(
      "catalogue-scan: files=%d rows=%d floor_ms=%.1f scan_ms=%.1f ratio=%.2f floor_cpu_ms=%.1f "
      "scan_cpu_ms=%.1f cpu_ratio=%.2f rss_MiB=%.1f peak_MiB=%.1f\n",
      files, rows, floor, scan, scan / floor, floorCpu, scanCpu, scanCpu / floorCpu, StatusMiB("VmRSS"),
      StatusMiB("VmHWM"));
  return rows == files ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::string dir = std::string(QUORVI_BENCH_MODELS) + "/catalogue";
  int files = 20000, repetitions = 5;
  std::vector<char*> rest = {argv[0]};
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (a.starts_with("--dir=")) {
      dir = std::string(a.substr(6));
    } else if (a.starts_with("--files=")) {
      files = std::stoi(std::string(a.substr(8)));
    } else if (a.starts_with("--repetitions=")) {
      repetitions = std::stoi(std::string(a.substr(14)));
    } else {
      rest.push_back(argv[i]);
    }
  }
  QTemporaryDir configHome;
  qputenv("XDG_CONFIG_HOME", configHome.path().toUtf8());
  QSurfaceFormat::setDefaultFormat(TGLControl::RequestedFormat());
  int qtArgc = static_cast<int>(rest.size());
  QApplication application(qtArgc, rest.data());
  // Names collate as an English-speaking user's would, whatever locale runs the benchmark.
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  return Run(dir, files, repetitions);
}
