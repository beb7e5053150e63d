#include "Registry.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

QString KeyName(const std::string& name) { return QString::fromStdString(name); }

}  // namespace

SettingsRegistry::SettingsRegistry(QString fileName) : fileName_(std::move(fileName)) {}

SettingsRegistry::~SettingsRegistry() = default;

QString SettingsRegistry::DefaultFileName() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
         QStringLiteral("/Halvenor/Quorvi3D.ini");
}

bool SettingsRegistry::OpenKey(const std::string& key, bool canCreate) {
  CloseKey();
  if (key != quorvi::kSettingsKey) return false;
  const QString file = fileName_.isEmpty() ? DefaultFileName() : fileName_;
  const QFileInfo info(file);
  if (info.exists()) {
    if (!info.isFile()) return false;
  } else if (!canCreate || !QDir().mkpath(info.absolutePath())) {
    return false;
  }
  settings_ = std::make_unique<QSettings>(file, QSettings::IniFormat);
  return true;
}

void SettingsRegistry::CloseKey() { settings_.reset(); }

QSettings& SettingsRegistry::OpenSettings(const std::string& name) {
  if (!settings_) throw quorvi::RegistryError("no key is open for " + name);
  return *settings_;
}

bool SettingsRegistry::ValueExists(const std::string& name) {
  return settings_ && settings_->contains(KeyName(name));
}

// INI files keep every value as text; a value holds a type when its text reads as that type. A
// value the file parsed into a list (unquoted commas) is text of no type we store.
std::string SettingsRegistry::ReadString(const std::string& name) {
  const QVariant value = OpenSettings(name).value(KeyName(name));
  if (value.typeId() != QMetaType::QString) throw quorvi::RegistryError(name + " is not text");
  return value.toString().toStdString();
}

int32_t SettingsRegistry::ReadInteger(const std::string& name) {
  const QVariant value = OpenSettings(name).value(KeyName(name));
  bool ok = false;
  const int32_t result = value.typeId() == QMetaType::QString ? value.toString().toInt(&ok) : 0;
  if (!ok) throw quorvi::RegistryError(name + " is not an integer");
  return result;
}

bool SettingsRegistry::ReadBool(const std::string& name) { return ReadInteger(name) != 0; }

void SettingsRegistry::Write(const std::string& name, const QVariant& value) {
  QSettings& settings = OpenSettings(name);
  settings.setValue(KeyName(name), value);
  settings.sync();
  // A format error is about what was read; only an access error means the value did not reach the file.
  if (settings.status() == QSettings::AccessError) throw quorvi::RegistryError("cannot write " + name);
}

void SettingsRegistry::WriteString(const std::string& name, const std::string& value) {
  Write(name, QString::fromStdString(value));
}

void SettingsRegistry::WriteInteger(const std::string& name, int32_t value) {
  Write(name, QString::number(value));
}

void SettingsRegistry::WriteBool(const std::string& name, bool value) { WriteInteger(name, value ? 1 : 0); }
