/*
 * Builds a form of read-only text rows once and then rewrites their texts from the results of a
 * load. The constructor makes the rows and leaves them in the state for no model; after that
 * ShowFacts and ShowNoModel only replace texts, so they can be called in any order. The small
 * functions at the top and the two static methods turn raw numbers into what is shown. Nothing of
 * the model is kept once ShowFacts returns.
 */
#include "ModelFacts.h"

#include <QFormLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <chrono>

#include "Formats.h"

namespace {

const QString kBlank = QStringLiteral("\u2014");  // a fact there is none of

// A count stored as -2147483648 is therefore shown as 2147483648.
QString CountText(int32_t count) {
  // The counters are summed as 32-bit numbers and shown unsigned, as the status bar shows them.
  return QString::number(static_cast<uint32_t>(count));
}

// Converted to fractional milliseconds before rounding, so short steps do not all read as zero:
// 1234 microseconds give "1.2 ms".
QString TimeText(quorvi::LoadClock::duration time) {
  return QString::number(std::chrono::duration<double, std::milli>(time).count(), 'f', 1) +
         QStringLiteral(" ms");
}

QString FormatText(quorvi::ModelType type) {
  const quorvi::FormatEntry* format = quorvi::FormatOf(type);
  // The name is taken with its length, so it needs no terminating zero. A type without an entry
  // gives the dash.
  return format ? QString::fromUtf8(format->name.data(), static_cast<qsizetype>(format->name.size()))
                : kBlank;
}

}  // namespace

// The owner must not be null, as its font is read below. Qt::Tool makes this a window of its own,
// yet the owner still deletes it.
TModelFacts::TModelFacts(QWidget* owner) : QWidget(owner, Qt::Tool) {
  setObjectName(QStringLiteral("ModelFacts"));
  setWindowTitle(QStringLiteral("Model facts"));
  // The user goes on browsing in the main window while the panel follows the loads.
  setAttribute(Qt::WA_ShowWithoutActivating);
  // A window does not take its owner's font by itself.
  setFont(owner->font());
  // Passing `this` installs the layout on the panel. AddRow fetches it back through layout(), so
  // this has to come before the first row.
  auto* layout = new QFormLayout(this);
  layout->setContentsMargins(8, 8, 8, 8);
  layout->setVerticalSpacing(2);
  layout->setLabelAlignment(Qt::AlignRight);
  lblFormat = AddRow("lblFormat", "Format:");
  lblFileSize = AddRow("lblFileSize", "File size:");
  edtPath = new QLineEdit(this);
  edtPath->setObjectName(QStringLiteral("edtPath"));
  // Read-only still allows selecting and copying. In a line edit a long path scrolls inside the
  // field, where a label would wrap it.
  edtPath->setReadOnly(true);
  edtPath->setFrame(false);
  edtPath->setMinimumWidth(280);
  layout->addRow(QStringLiteral("Path:"), edtPath);
  lblResult = AddRow("lblResult", "Result:");
  lblSize = AddRow("lblSize", "Size (file units):");
  lblMeshes = AddRow("lblMeshes", "Meshes:");
  lblPolygons = AddRow("lblPolygons", "Polygons:");
  lblVertices = AddRow("lblVertices", "Vertices:");
  lblReading = AddRow("lblReading", "Reading the file:");
  lblParsing = AddRow("lblParsing", "Parsing:");
  lblBuilding = AddRow("lblBuilding", "Building the lists:");
  lblWholeLoad = AddRow("lblWholeLoad", "Whole load:");
  // Has to come after the last row: it writes to every label, and those pointers are null until
  // AddRow has filled them.
  ShowNoModel();
}

QLabel* TModelFacts::AddRow(const char* name, const char* caption) {
  auto* label = new QLabel(this);
  label->setObjectName(QLatin1String(name));
  // Names and reasons are shown as they are, however much they look like markup.
  label->setTextFormat(Qt::PlainText);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  label->setWordWrap(true);
  // The unchecked cast holds because the constructor installs a QFormLayout. Rows appear in the
  // order of these calls.
  static_cast<QFormLayout*>(layout())->addRow(QLatin1String(caption), label);
  return label;
}

// `facts.model` is null by default and must be set before the call. It is read only during the
// call.
void TModelFacts::ShowFacts(const ModelFactsOfLoad& facts) {
  const quorvi::ModelState& model = *facts.model;
  lblFormat->setText(FormatText(facts.type));
  // Zero bytes together with a failed load give the dash, while an empty file that did load shows
  // "0 bytes".
  lblFileSize->setText(model.FileBytes == 0 && model.LoadFailed ? kBlank : FileSizeText(model.FileBytes));
  edtPath->setText(facts.path);
  // Setting the text leaves the cursor at its end, which would show only the tail of a long path.
  edtPath->setCursorPosition(0);
  lblResult->setText(model.LoadFailed ? QStringLiteral("failed: ") + QString::fromStdString(model.LoadError)
                                      : QStringLiteral("loaded"));
  lblSize->setText(SizeText(model));
  lblMeshes->setText(CountText(model.MeshCount));
  lblPolygons->setText(CountText(model.PolygonCount));
  lblVertices->setText(CountText(model.VertexCount));
  lblReading->setText(TimeText(model.Times.Reading));
  lblParsing->setText(TimeText(model.Times.Parsing));
  lblBuilding->setText(TimeText(model.Times.Building));
  // Counted apart from the three steps above and in whole milliseconds, so it need not equal their
  // sum.
  lblWholeLoad->setText(QString::number(facts.wholeMs) + QStringLiteral(" ms"));
}

void TModelFacts::ShowNoModel() {
  for (QLabel* label : {lblFormat, lblFileSize, lblResult, lblSize, lblMeshes, lblPolygons, lblVertices,
                        lblReading, lblParsing, lblBuilding, lblWholeLoad})
    label->setText(kBlank);
  // The loop has just put a dash here too, so this line must follow it.
  lblResult->setText(QStringLiteral("no model loaded"));
  edtPath->clear();
}

QString TModelFacts::SizeText(const quorvi::ModelState& model) {
  const std::optional<quorvi::Vec3> size = quorvi::ModelSize(model);
  if (!size) return QStringLiteral("none");
  // Six significant digits: 12.5 stays "12.5", and 1234567 becomes "1.23457e+06".
  const auto number = [](float value) { return QString::number(static_cast<double>(value), 'g', 6); };
  return number(size->x) + QStringLiteral(" \u00d7 ") + number(size->y) + QStringLiteral(" \u00d7 ") +
         number(size->z);
}

// Below 1024 the exact count stands alone. From there on a rounded size leads: 1536 gives "1.5 KiB
// (1536 bytes)". The C locale keeps the decimal point whatever the user's language.
QString TModelFacts::FileSizeText(uint64_t bytes) {
  const QString exact = QString::number(bytes) + QStringLiteral(" bytes");
  if (bytes < 1024) return exact;
  const QString rounded =
      QLocale::c().formattedDataSize(static_cast<qint64>(bytes), 1, QLocale::DataSizeIecFormat);
  return rounded + QStringLiteral(" (") + exact + QLatin1Char(')');
}

// A plain widget does not close on Escape by itself. The constructor sets no delete-on-close
// attribute, so closing only hides the panel and it can be shown again.
void TModelFacts::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape)
    close();
  else
    QWidget::keyPressEvent(event);
}
