// Tests of quorvi3d-thumbnailer, run as the built program: a picture of a model in each format, the
// files it refuses without writing anything, its time limit, its command line, that it draws with no
// display at all, and the contact sheet of a directory.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QImage>
#include <QUrl>
#include <algorithm>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "BoxModels.h"
#include "Readers.h"
#include "RecordingSink.h"
#include "ToolRunning.h"
#include "Utils.h"

namespace quorvi {
namespace {

using testing_tools::CommandRun;
using testing_tools::NamesIn;
using Strings = std::vector<std::string>;

// Qt's offscreen platform reaches OpenGL through an X server when there is one; without one the
// thumbnailer must find its own way.
const std::string kNoDisplay = "env -u DISPLAY -u WAYLAND_DISPLAY";

CommandRun RunThumbnailer(const Strings& args, const std::string& environment = "env") {
  Strings words = {QUORVI_THUMBNAILER};
  words.insert(words.end(), args.begin(), args.end());
  return testing_tools::RunCommand(words, environment);
}

// The counts the browser's status bar shows for the file, as the import library loads it.
struct Counts {
  ModelType type = MT_NONE;
  bool failed = false;
  int32_t polygons = 0;
  int32_t vertices = 0;
};

Counts LoadCounts(const std::string& path) {
  Counts counts;
  ModelState state;
  counts.type = DetectModelType(path, state);
  RecordingSink sink;
  LoadModel(counts.type, path, state, sink);
  counts.failed = state.LoadFailed;
  counts.polygons = state.PolygonCount;
  counts.vertices = state.VertexCount;
  return counts;
}

std::string DrawnReport(const Counts& counts) {
  return "drawn " + std::to_string(counts.polygons) + " " + std::to_string(counts.vertices) + "\n";
}

// ---------------------------------------------------------------------------------------------------------
// Looking at a thumbnail

bool Transparent(QRgb pixel) {
  return qAlpha(pixel) == 0;
}

// What covers the middle half of the picture: the share of opaque pixels, and the brightest grey.
struct Middle {
  double opaqueShare = 0;
  int brightest = 0;
};

Middle LookAtMiddle(const QImage& image) {
  Middle middle;
  int opaque = 0;
  int all = 0;
  for (int y = image.height() / 4; y < image.height() * 3 / 4; ++y) {
    for (int x = image.width() / 4; x < image.width() * 3 / 4; ++x) {
      const QRgb pixel = image.pixel(x, y);
      ++all;
      if (Transparent(pixel)) continue;
      ++opaque;
      middle.brightest = std::max(middle.brightest, qGray(pixel));
    }
  }
  middle.opaqueShare = all > 0 ? static_cast<double>(opaque) / all : 0;
  return middle;
}

// A box seen from the default view: it covers most of the middle, is lit (not black), and leaves the
// corners to the background.
void ExpectABoxIsDrawn(const std::string& png, int size) {
  const QImage image(QString::fromStdString(png));
  ASSERT_FALSE(image.isNull()) << png << " is not a picture";
  EXPECT_EQ(image.size(), QSize(size, size));
  EXPECT_TRUE(image.hasAlphaChannel());
  const Middle middle = LookAtMiddle(image);
  EXPECT_GT(middle.opaqueShare, 0.5) << "the model hardly covers the middle";
  EXPECT_GT(middle.brightest, 64) << "the model is not lit";
  for (const QPoint corner :
       {QPoint(0, 0), QPoint(size - 1, 0), QPoint(0, size - 1), QPoint(size - 1, size - 1)})
    EXPECT_TRUE(Transparent(image.pixel(corner))) << "corner " << corner.x() << "," << corner.y();
}

// ---------------------------------------------------------------------------------------------------------
// One model

TEST(ThumbnailerModels, DrawsABoxOfEveryFormatAndReportsItsCounts) {
  const int sizes[] = {64, 33, 100, 48, 128, 16};
  const std::vector<boxes::ModelFile> models = boxes::BoxInEveryFormat();
  TempDir dir("quorvi-thumb");
  for (size_t i = 0; i < models.size(); ++i) {
    const boxes::ModelFile& model = models[i];
    SCOPED_TRACE(model.format);
    const std::string input = dir.Write(model.fileName, model.bytes);
    const Counts counts = LoadCounts(input);
    ASSERT_EQ(ModelTypeName(counts.type), model.format) << "the fixture is not read as its format";
    ASSERT_FALSE(counts.failed) << "the fixture does not load whole";

    const std::string output = dir.Path(model.fileName + ".png");
    const int size = sizes[i % std::size(sizes)];
    const CommandRun run = RunThumbnailer({"--report", input, output, std::to_string(size)});
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find(DrawnReport(counts)), std::string::npos) << run.output;
    ExpectABoxIsDrawn(output, size);
  }
}

// Pixels that differ by more than a rounding step.
int DifferingPixels(const QImage& a, const QImage& b) {
  int differing = 0;
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y);
      const QRgb q = b.pixel(x, y);
      const int difference = std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                       std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
      if (difference > 8) ++differing;
    }
  }
  return differing;
}

TEST(ThumbnailerModels, DrawsTheSamePictureWithoutADisplay) {
  const struct {
    const char* what;
    std::string environment;
  } cases[] = {
      {"no display at all", kNoDisplay},
      // A sandboxed file manager may pass on a display its thumbnailers cannot reach.
      {"a display that cannot be reached", "env -u WAYLAND_DISPLAY DISPLAY=:65534"},
  };
  TempDir dir("quorvi-thumb");
  const std::string input = dir.Write("box.3ds", boxes::Box3DS());
  const CommandRun usual = RunThumbnailer({input, dir.Path("usual.png"), "96"});
  ASSERT_EQ(usual.status, 0) << usual.output;
  const QImage expected(QString::fromStdString(dir.Path("usual.png")));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string output = dir.Path("headless.png");
    const CommandRun headless = RunThumbnailer({input, output, "96"}, c.environment);
    ASSERT_EQ(headless.status, 0) << headless.output;
    ExpectABoxIsDrawn(output, 96);
    // Both ways end in the same software renderer here; pixels along edges may round differently.
    const QImage drawn(QString::fromStdString(output));
    ASSERT_EQ(drawn.size(), expected.size());
    EXPECT_LE(DifferingPixels(drawn, expected), drawn.width() * drawn.height() / 100);
  }
}

// A file whose name says model but whose content does not: the 3DS probe looks for the main chunk.
std::string NotA3DS() {
  return "just some text that is not a 3D Studio file";
}

// The box's file ends inside its face list.
std::string CutShort3DS() {
  const std::string whole = boxes::Box3DS();
  return whole.substr(0, whole.size() - 20);
}

// The box, then a vertex line that cannot be read: the faces before it are compiled, but the load
// failed, so the model is not shown as if it were whole.
std::string BoxThenBrokenOBJ() {
  return boxes::BoxOBJ() + "v 1 2 z\n";
}

std::string EmptyScene3DS() {
  return chunks3ds::Scene({});
}

// A triangle's vertices and `statement`, which draws nothing: points, a line, a face of vertices that
// are not there.
std::string TriangleVerticesAnd(const std::string& statement) {
  return "v 0 0 0\nv 1 0 0\nv 0 1 0\n" + statement + "\n";
}

TEST(ThumbnailerModels, RefusesFilesItCannotDrawAndWritesNothing) {
  struct Case {
    const char* what;
    std::string fileName;
    std::string bytes;    // the input's content
    Strings options;      // before IN OUT SIZE
    const char* because;  // part of the message
  };
  const Case cases[] = {
      {"a file of no model format", "notes.txt", "hello", {}, "not a model"},
      {"a model extension on other content", "fake.3ds", NotA3DS(), {}, "not a model"},
      {"a file cut short", "cut.3ds", CutShort3DS(), {}, "could not be read whole"},
      {"a model that fails partway", "broken.obj", BoxThenBrokenOBJ(), {}, "could not be read whole"},
      {"a scene without objects", "empty.3ds", EmptyScene3DS(), {}, "nothing to draw"},
      {"points only", "points.obj", TriangleVerticesAnd("p 1 2 3"), {}, "nothing to draw"},
      {"lines only", "lines.obj", TriangleVerticesAnd("l 1 2 3 1"), {}, "nothing to draw"},
      {"a face naming no vertex", "nowhere.obj", TriangleVerticesAnd("f 4 5 6"), {}, "nothing to draw"},
      {"a model over the size cap", "box.3ds", boxes::Box3DS(), {"--max-size", "100"}, "size cap"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir("quorvi-thumb");
    const std::string input = dir.Write("in/" + c.fileName, c.bytes);
    std::filesystem::create_directory(dir.Path("out"));
    Strings args = c.options;
    args.insert(args.end(), {"--report", input, dir.Path("out/picture.png"), "64"});
    const CommandRun run = RunThumbnailer(args);
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find(c.because), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("failed "), std::string::npos) << run.output;
    EXPECT_EQ(NamesIn(dir.Path("out")), Strings{}) << "something was written";
  }
}

TEST(ThumbnailerModels, RefusesPathsThatAreNotFilesAtOnce) {
  TempDir dir("quorvi-thumb");
  std::filesystem::create_directory(dir.Path("out"));
  std::filesystem::create_directory(dir.Path("folder.obj"));
  // Opening a pipe would wait for a writer that never comes.
  ASSERT_EQ(::mkfifo(dir.Path("pipe.obj").c_str(), 0600), 0);
  for (const std::string name : {"missing.obj", "folder.obj", "pipe.obj"}) {
    SCOPED_TRACE(name);
    const CommandRun run = RunThumbnailer({dir.Path(name), dir.Path("out/p.png"), "64"});
    EXPECT_EQ(run.status, 1) << run.output;  // not 3: the time limit did not have to end it
    EXPECT_NE(run.output.find("cannot be read"), std::string::npos) << run.output;
    EXPECT_EQ(NamesIn(dir.Path("out")), Strings{});
  }
}

TEST(ThumbnailerModels, AnOutputThatCannotBeWrittenIsAFailure) {
  TempDir dir("quorvi-thumb");
  const std::string input = dir.Write("box.3ds", boxes::Box3DS());
  const CommandRun run = RunThumbnailer({input, dir.Path("no/such/dir/p.png"), "64"});
  EXPECT_EQ(run.status, 1) << run.output;
  EXPECT_NE(run.output.find("cannot write"), std::string::npos) << run.output;
}

TEST(ThumbnailerModels, TheTimeLimitEndsTheRunWithoutAPicture) {
  TempDir dir("quorvi-thumb");
  const std::string input = dir.Write("box.3ds", boxes::Box3DS());
  // No drawing is done in no time, so a limit of 0 seconds always ends the run first.
  const CommandRun run = RunThumbnailer({"--report", "--time-limit", "0", input, dir.Path("p.png"), "64"});
  EXPECT_EQ(run.status, 3) << run.output;
  EXPECT_NE(run.output.find("failed gave up after 0 s\n"), std::string::npos) << run.output;
  EXPECT_FALSE(std::filesystem::exists(dir.Path("p.png")));
}

// ---------------------------------------------------------------------------------------------------------
// The command line

TEST(ThumbnailerCommandLine, UsageErrorsExitWithTwo) {
  const Strings cases[] = {
      {},
      {"a.3ds", "a.png"},
      {"a.3ds", "a.png", "64", "extra"},
      {"a.3ds", "a.png", "sixty"},
      {"a.3ds", "a.png", "64px"},
      {"a.3ds", "a.png", "7"},
      {"a.3ds", "a.png", "2049"},
      {"a.3ds", "a.png", "-64"},
      {"--max-size"},
      {"--max-size", "-5", "a.3ds", "a.png", "64"},
      {"--time-limit", "3601", "a.3ds", "a.png", "64"},
      {"--time-limit", "-1", "a.3ds", "a.png", "64"},
      {"--bogus", "a.3ds", "a.png", "64"},
      {"--batch", "--report", "dir", "out", "64"},
  };
  for (const Strings& args : cases) {
    SCOPED_TRACE(testing::PrintToString(args));
    const CommandRun run = RunThumbnailer(args);
    EXPECT_EQ(run.status, 2) << run.output;
    EXPECT_NE(run.output.find("usage: quorvi3d-thumbnailer"), std::string::npos) << run.output;
  }
}

TEST(ThumbnailerCommandLine, HelpTellsTheViewTheBackgroundAndTheLimits) {
  const CommandRun run = RunThumbnailer({"--help"});
  EXPECT_EQ(run.status, 0);
  for (const char* text : {"usage: quorvi3d-thumbnailer", "20 degrees", "30 degrees", "transparent",
                           "--batch", "--max-size", "--time-limit", "--report"})
    EXPECT_NE(run.output.find(text), std::string::npos) << text;
}

TEST(ThumbnailerCommandLine, ADoubleDashKeepsANameThatStartsWithADash) {
  TempDir dir("quorvi-thumb");
  dir.Write("-box.obj", boxes::BoxOBJ());
  const CommandRun run =
      testing_tools::RunCommand({QUORVI_THUMBNAILER, "--", "-box.obj", "-box.png", "32"},
                                "cd " + testing_tools::ShellQuote(dir.Root().string()) + " &&");
  EXPECT_EQ(run.status, 0) << run.output;
  ExpectABoxIsDrawn(dir.Path("-box.png"), 32);
}

// ---------------------------------------------------------------------------------------------------------
// Contact sheets

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

size_t Occurrences(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

// The facts line of one model on the page.
std::string FactsOf(const std::string& format, const Counts& counts) {
  return format + " \u00b7 " + std::to_string(counts.polygons) + " polygons \u00b7 " +
         std::to_string(counts.vertices) + " vertices";
}

TEST(ThumbnailerBatch, DrawsEveryModelOfTheDirectoryAndShowsThemOnAPage) {
  TempDir dir("quorvi-sheet");
  const std::string models = dir.Path("models");
  // Every character the page must escape, and an argument marker of Qt's string formatting.
  const std::string awkward = "a<b>&\"c'%1.asc";
  dir.Write("models/box.3ds", boxes::Box3DS());
  dir.Write("models/box.obj", boxes::BoxOBJ());
  dir.Write("models/-box.t3d", boxes::BoxT3D());
  dir.Write("models/" + awkward, boxes::BoxASC());
  dir.Write("models/readme.txt", "not a model");
  dir.Write("models/notes.asc", "an .asc file without objects is not a model");
  dir.Write("models/deeper/inner.obj", boxes::BoxOBJ());  // only the directory itself is looked at
  ASSERT_EQ(::mkfifo(dir.Path("models/pipe.obj").c_str(), 0600), 0);  // only regular files

  const std::string out = dir.Path("sheet");
  const CommandRun run = RunThumbnailer({"--batch", models, out, "48"}, kNoDisplay);
  ASSERT_EQ(run.status, 0) << run.output;

  const Strings pictures = {"-box.t3d.png", awkward + ".png", "box.3ds.png", "box.obj.png"};
  Strings expected = pictures;
  expected.insert(expected.end(), {"contact.png", "index.html"});
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(NamesIn(out), expected);
  for (const std::string& picture : pictures) {
    SCOPED_TRACE(picture);
    ExpectABoxIsDrawn(out + "/" + picture, 48);
  }

  const std::string page = ReadText(out + "/index.html");
  EXPECT_EQ(Occurrences(page, "<figure>"), pictures.size());
  EXPECT_NE(page.find("<b>a&lt;b&gt;&amp;&quot;c&#39;%1.asc</b>"), std::string::npos) << page;
  EXPECT_NE(page.find("src=\"a%3Cb%3E%26%22c%27%251.asc.png\""), std::string::npos) << page;
  EXPECT_EQ(page.find("a<b>"), std::string::npos) << "a name is not escaped";
  EXPECT_NE(page.find(FactsOf("OBJ", LoadCounts(models + "/box.obj"))), std::string::npos) << page;
  EXPECT_NE(page.find(FactsOf("3DS", LoadCounts(models + "/box.3ds"))), std::string::npos) << page;
  EXPECT_NE(page.find(FactsOf("T3D", LoadCounts(models + "/-box.t3d"))), std::string::npos) << page;

  const QImage sheet(QString::fromStdString(out + "/contact.png"));
  ASSERT_FALSE(sheet.isNull());
  EXPECT_GT(sheet.width(), 2 * 48) << "four thumbnails do not fit";
  EXPECT_GT(sheet.height(), 2 * 48) << "four thumbnails do not fit";
}

// Whether some pixel of `area` of the picture is not the sheet's background.
bool ShowsSomething(const QImage& sheet, const QRect& area) {
  const QRgb background = sheet.pixel(0, 0);
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) {
      if (sheet.pixel(x, y) != background) return true;
    }
  }
  return false;
}

TEST(ThumbnailerBatch, AModelThatCannotBeDrawnIsShownWithTheReasonOnThePageAndThePicture) {
  TempDir dir("quorvi-sheet");
  const std::string broken = BoxThenBrokenOBJ();
  const size_t sizeCap = std::max(broken.size(), boxes::Box3DS().size());
  dir.Write("models/box.3ds", boxes::Box3DS());
  dir.Write("models/broken.obj", broken);
  dir.Write("models/big.obj", boxes::BoxOBJ() + "# " + std::string(sizeCap, 'x') + "\n");
  dir.Write("models/big.txt", std::string(sizeCap + 1, 'x'));  // no model by its name: not on the sheet
  const std::string out = dir.Path("sheet");
  const CommandRun run =
      RunThumbnailer({"--max-size", std::to_string(sizeCap), "--batch", dir.Path("models"), out, "32"});
  EXPECT_EQ(run.status, 1) << run.output;
  const std::string tooLarge = "larger than the size cap of " + std::to_string(sizeCap) + " bytes";
  EXPECT_NE(run.output.find("broken.obj: no thumbnail: the model could not be read whole"), std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("big.obj: no thumbnail: " + tooLarge), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("big.txt"), std::string::npos) << run.output;
  EXPECT_EQ(NamesIn(out), (Strings{"box.3ds.png", "contact.png", "index.html"}));

  const std::string page = ReadText(out + "/index.html");
  EXPECT_EQ(Occurrences(page, "<figure>"), 3u);
  EXPECT_NE(page.find("no thumbnail:<br>the model could not be read whole"), std::string::npos) << page;
  EXPECT_NE(page.find("no thumbnail:<br>" + tooLarge), std::string::npos) << page;

  // Three tiles take two rows of two; the first, big.obj's, holds its reason in a frame.
  const QImage sheet(QString::fromStdString(out + "/contact.png"));
  ASSERT_FALSE(sheet.isNull());
  EXPECT_GT(sheet.width(), 2 * 32) << "a model is left out";
  EXPECT_GT(sheet.height(), 2 * 32) << "a model is left out";
  EXPECT_TRUE(ShowsSomething(sheet, QRect(12, 12, 32, 32)));
}

TEST(ThumbnailerBatch, ASheetOfModelsThatAllFailIsStillAPicture) {
  TempDir dir("quorvi-sheet");
  dir.Write("models/broken.obj", BoxThenBrokenOBJ());
  dir.Write("models/points.obj", TriangleVerticesAnd("p 1 2 3"));
  const std::string out = dir.Path("sheet");
  const CommandRun run = RunThumbnailer({"--batch", dir.Path("models"), out, "32"});
  EXPECT_EQ(run.status, 1) << run.output;
  EXPECT_NE(run.output.find("points.obj: no thumbnail: the model has nothing to draw"), std::string::npos)
      << run.output;
  EXPECT_EQ(NamesIn(out), (Strings{"contact.png", "index.html"}));
  const QImage sheet(QString::fromStdString(out + "/contact.png"));
  ASSERT_FALSE(sheet.isNull());
  EXPECT_TRUE(ShowsSomething(sheet, QRect(12, 12, 32, 32)));
}

// The thumbnails a batch wrote into `out`: all but the page and the sheet.
Strings PicturesIn(const std::string& out) {
  Strings pictures = NamesIn(out);
  std::erase(pictures, "contact.png");
  std::erase(pictures, "index.html");
  return pictures;
}

TEST(ThumbnailerBatch, NamesTooLongForAPictureAreCutAndKeptApart) {
  TempDir dir("quorvi-sheet");
  // Three names of 255 bytes, the most a file system takes, that start alike; one of two-byte characters.
  const std::string e = "\xc3\xa9";  // é
  std::string twoByte;
  for (int i = 0; i < 125; ++i) twoByte += e;
  const Strings longNames = {std::string(251, 'a') + ".obj", std::string(250, 'a') + "b.obj",
                             twoByte + "x.obj"};
  for (const std::string& name : longNames) {
    ASSERT_EQ(name.size(), 255u);
    dir.Write("models/" + name, boxes::BoxOBJ());
  }
  dir.Write("models/box.obj", boxes::BoxOBJ());
  const std::string out = dir.Path("sheet");
  const CommandRun run = RunThumbnailer({"--batch", dir.Path("models"), out, "32"});
  ASSERT_EQ(run.status, 0) << run.output;

  const Strings pictures = PicturesIn(out);
  ASSERT_EQ(pictures.size(), 4u) << testing::PrintToString(NamesIn(out));
  EXPECT_NE(std::find(pictures.begin(), pictures.end(), "box.obj.png"), pictures.end());
  const std::string page = ReadText(out + "/index.html");
  for (const std::string& picture : pictures) {
    SCOPED_TRACE(picture);
    EXPECT_LE(picture.size(), 255u);
    EXPECT_TRUE(picture.ends_with(".png"));
    EXPECT_EQ(QString::fromUtf8(picture).toUtf8().toStdString(), picture) << "a character was cut in two";
    ExpectABoxIsDrawn(out + "/" + picture, 32);
    const QByteArray source = QUrl::toPercentEncoding(QString::fromUtf8(picture));
    EXPECT_NE(page.find("src=\"" + source.toStdString() + "\""), std::string::npos);
  }
  // Each cut name keeps as much of its model's name as there is room for.
  for (const std::string& name : longNames) {
    const std::string start = name.substr(0, 200);
    EXPECT_EQ(std::count_if(pictures.begin(), pictures.end(),
                            [&start](const std::string& picture) { return picture.starts_with(start); }),
              name.starts_with("a") ? 2 : 1)
        << start;
  }
}

TEST(ThumbnailerBatch, NamesThatAreNotUtf8AreDrawnAndKeptApart) {
  TempDir dir("quorvi-sheet");
  // Latin-1 names: both show as "caf\uFFFD.obj", and only their bytes on disk open them.
  const Strings latin1 = {"caf\xe9.obj", "caf\xe8.obj"};
  for (const std::string& name : latin1) dir.Write("models/" + name, boxes::BoxOBJ());
  dir.Write("models/box.obj", boxes::BoxOBJ());
  const std::string out = dir.Path("sheet");
  const CommandRun run = RunThumbnailer({"--batch", dir.Path("models"), out, "32"});
  ASSERT_EQ(run.status, 0) << run.output;

  const Strings pictures = PicturesIn(out);
  ASSERT_EQ(pictures.size(), 3u) << testing::PrintToString(NamesIn(out));
  for (const std::string& picture : pictures) {
    SCOPED_TRACE(picture);
    ExpectABoxIsDrawn(out + "/" + picture, 32);
  }
  EXPECT_EQ(Occurrences(ReadText(out + "/index.html"), "<img "), 3u);
}

TEST(ThumbnailerModels, AFileUriNamesTheFileByItsBytes) {
  TempDir dir("quorvi-thumb");
  dir.Write("m\xe9 box.obj", boxes::BoxOBJ());
  const std::string out = dir.Path("box.png");
  const CommandRun run = RunThumbnailer({"file://" + dir.Path("m%E9%20box.obj"), out, "32"});
  ASSERT_EQ(run.status, 0) << run.output;
  ExpectABoxIsDrawn(out, 32);
}

TEST(ThumbnailerBatch, DirectoriesWithoutModels) {
  TempDir dir("quorvi-sheet");
  dir.Write("empty/readme.txt", "nothing to see");
  const CommandRun empty = RunThumbnailer({"--batch", dir.Path("empty"), dir.Path("sheet"), "32"});
  EXPECT_EQ(empty.status, 0) << empty.output;
  EXPECT_EQ(NamesIn(dir.Path("sheet")), Strings{"index.html"}) << "a picture of nothing";
  EXPECT_NE(ReadText(dir.Path("sheet/index.html")).find("No model files"), std::string::npos);

  const CommandRun missing = RunThumbnailer({"--batch", dir.Path("missing"), dir.Path("other"), "32"});
  EXPECT_EQ(missing.status, 1) << missing.output;
  EXPECT_NE(missing.output.find("not a directory"), std::string::npos) << missing.output;
  EXPECT_FALSE(std::filesystem::exists(dir.Path("other")));
}

}  // namespace
}  // namespace quorvi
