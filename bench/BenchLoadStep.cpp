// The load step's own cost in the real main window (run it under Xvfb): from selecting a catalogue row of
// a model of about a million triangles to the first frame that shows it, against the reader alone.
//
//   bench_load_step [--model=PATH] [Google Benchmark flags]
//
// parse_alone     the reader with a sink that only counts (parse, bounds, transform, normals)
// load_step       selection to the end of the load step: the same reader filling the view's OpenGL lists
// first_frame     selection to the first frame drawn with the model (finished with glFinish)
// frame           one later frame of the loaded model, drawn and finished (glFinish): what turning costs
// The target is load_step at most 1.5 times parse_alone.
#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QSurfaceFormat>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <chrono>
#include <iostream>
#include <memory>
#include <string>

#include "BenchSupport.h"
#include "CatalogueItem.h"
#include "GLControl.h"
#include "MainUnit.h"
#include "Readers.h"
#include "Registry.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string g_model;
quorvi::ModelType g_type = quorvi::MT_NONE;

// The window, shown once and kept for every run; the catalogue holds the model and the sample, and each
// run selects the sample (a small model) and then the large one, so that every selection loads.
class Scene {
 public:
  Scene() {
    registry_ = std::make_unique<SettingsRegistry>(settingsDir_.path() + "/Halvenor/Quorvi3D.ini");
    window_ = std::make_unique<TMainForm>(*registry_, pathList_);
    // The window's controls, found by their names.
    view_ = window_->findChild<TGLControl*>(QStringLiteral("glScene"));
    catalogue_ = window_->findChild<QTreeWidget*>(QStringLiteral("lstFiles"));
    window_->findChild<QTimer*>(QStringLiteral("tmrLoadFiles"))->stop();  // filled here, not by a scan
    window_->resize(1000, 700);
    window_->show();
    Settle();
    if (!view_->ContextError().isEmpty()) throw std::runtime_error(view_->ContextError().toStdString());

    const QString model = QString::fromStdString(g_model);
    large_ = catalogue::MakeItem(
        {QStringLiteral("model"), g_type, model, QByteArray::fromStdString(g_model), QStringLiteral("1")});
    small_ = catalogue::MakeItem({QStringLiteral("sample"), quorvi::MT_3DS, QUORVI_SAMPLE_3DS,
                                  QUORVI_SAMPLE_3DS, QStringLiteral("1")});
    catalogue_->addTopLevelItem(small_);
    catalogue_->addTopLevelItem(large_);

    // Every frame passes through here: the frame that loads ends the load step, the next one is the
    // first that draws the model.
    auto original = view_->OnRender;
    view_->OnRender = [this, original](TGLControl& view) {
      const bool loadedBefore = window_->ModelLoaded();
      const Clock::time_point frameStart = Clock::now();
      original(view);
      if (timingFrame_ && loadedBefore) {
        glFinish();
        frameTime_ = std::chrono::duration<double>(Clock::now() - frameStart).count();
        timingFrame_ = false;
      }
      if (!measuring_) return;
      if (!loadedBefore && window_->ModelLoaded()) {
        loaded_ = Clock::now();
      } else if (loadedBefore && !firstFrameDone_) {
        glFinish();
        firstFrame_ = Clock::now();
        firstFrameDone_ = true;
      }
    };
  }

  struct Times {
    double loadStep = 0, firstFrame = 0;  // seconds
    int32_t polygons = 0;
    bool failed = false;
  };

  // Seconds to draw one frame of the model loaded last.
  double DrawFrame() {
    timingFrame_ = true;
    view_->Render();
    (void)QTest::qWaitFor([this] { return !timingFrame_; }, 600'000);
    return frameTime_;
  }

  Times SelectModel() {
    catalogue_->setCurrentItem(small_);
    Settle();
    measuring_ = true;
    firstFrameDone_ = false;
    const Clock::time_point start = Clock::now();
    catalogue_->setCurrentItem(large_);
    (void)QTest::qWaitFor([this] { return firstFrameDone_; }, 600'000);
    measuring_ = false;
    Times t;
    t.loadStep = std::chrono::duration<double>(loaded_ - start).count();
    t.firstFrame = std::chrono::duration<double>(firstFrame_ - start).count();
    t.polygons = window_->Model().PolygonCount;
    t.failed = window_->Model().LoadFailed || !firstFrameDone_;
    return t;
  }

 private:
  static void Settle() {
    for (int i = 0; i < 5; ++i) {
      QApplication::processEvents();
      QTest::qWait(10);
    }
  }

  QTemporaryDir settingsDir_;
  std::unique_ptr<SettingsRegistry> registry_;
  std::vector<std::string> pathList_;
  std::unique_ptr<TMainForm> window_;
  TGLControl* view_ = nullptr;
  QTreeWidget* catalogue_ = nullptr;
  QTreeWidgetItem* large_ = nullptr;
  QTreeWidgetItem* small_ = nullptr;
  bool measuring_ = false;
  bool timingFrame_ = false;
  double frameTime_ = 0;
  bool firstFrameDone_ = false;
  Clock::time_point loaded_, firstFrame_;
};

// Made at the first window run and destroyed before the application object.
std::unique_ptr<Scene> g_scene;

Scene& TheScene() {
  if (!g_scene) g_scene = std::make_unique<Scene>();
  return *g_scene;
}

void ParseAlone(benchmark::State& state) {
  int64_t polygons = 0;
  for (auto _ : state) {
    quorvi::ModelState model;
    quorvi::bench::CountingSink sink;
    const auto start = Clock::now();
    quorvi::LoadModel(g_type, g_model, model, sink);
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    polygons = model.PolygonCount;
  }
  state.counters["polygons"] = static_cast<double>(polygons);
}

void RunWindow(benchmark::State& state, bool firstFrame) {
  Scene& scene = TheScene();
  int64_t polygons = 0;
  for (auto _ : state) {
    const Scene::Times t = scene.SelectModel();
    if (t.failed) {
      state.SkipWithError("the model did not load whole or no frame came");
      return;
    }
    state.SetIterationTime(firstFrame ? t.firstFrame : t.loadStep);
    polygons = t.polygons;
  }
  state.counters["polygons"] = static_cast<double>(polygons);
}

void LoadStep(benchmark::State& state) {
  RunWindow(state, false);
}
void FirstFrame(benchmark::State& state) {
  RunWindow(state, true);
}

void Frame(benchmark::State& state) {
  Scene& scene = TheScene();
  if (scene.SelectModel().failed) {
    state.SkipWithError("the model did not load whole or no frame came");
    return;
  }
  for (auto _ : state) state.SetIterationTime(scene.DrawFrame());
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  g_model = std::string(QUORVI_BENCH_MODELS) + "/million.obj";
  std::vector<char*> rest = {argv[0]};
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (a.starts_with("--model=")) {
      g_model = std::string(a.substr(8));
    } else {
      rest.push_back(argv[i]);
    }
  }
  QTemporaryDir configHome;
  qputenv("XDG_CONFIG_HOME", configHome.path().toUtf8());
  QSurfaceFormat::setDefaultFormat(TGLControl::RequestedFormat());
  int qtArgc = static_cast<int>(rest.size());
  QApplication application(qtArgc, rest.data());

  quorvi::ModelState probe;
  g_type = quorvi::DetectModelType(g_model, probe);
  if (g_type == quorvi::MT_NONE) {
    std::cerr << "not a model: " << g_model << " (bench/make-models writes million.obj)\n";
    return 2;
  }
  benchmark::RegisterBenchmark("parse_alone", ParseAlone)->UseManualTime()->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("load_step", LoadStep)->UseManualTime()->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("first_frame", FirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("frame", Frame)->UseManualTime()->Unit(benchmark::kMillisecond);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  g_scene.reset();
  return 0;
}
