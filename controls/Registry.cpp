#include "Registry.h"

#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "ProductInfo.h"

namespace {

QString KeyName(const std::string& name) {
  return QString::fromStdString(name);
}

// Why `path` cannot be written to, as the system words it, or "" when nothing is in the way.
std::string WriteDenied(const QByteArray& path) {
  if (::access(path.constData(), W_OK) == 0) return {};
  return std::strerror(errno);
}

// Why a file at `file` cannot be written, as the system says it: the file itself when it exists, then
// its folder, where the file is written anew. Empty when the system sees no obstacle.
std::string WriteObstacle(const QString& file) {
  const QByteArray path = QFile::encodeName(file);
  if (::access(path.constData(), F_OK) == 0) {
    if (std::string why = WriteDenied(path); !why.empty()) return "the file: " + why;
  }
  if (std::string why = WriteDenied(QFile::encodeName(QFileInfo(file).absolutePath())); !why.empty())
    return "its folder: " + why;
  return {};
}

}  // namespace

SettingsRegistry::SettingsRegistry(QString fileName) : fileName_(std::move(fileName)) {}

SettingsRegistry::~SettingsRegistry() = default;

QString SettingsRegistry::DefaultFileName() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QLatin1Char('/') +
         QLatin1String(product::kMaker) + QLatin1Char('/') + product::CompactName() + QStringLiteral(".ini");
}

QString SettingsRegistry::FileName() const {
  return fileName_.isEmpty() ? DefaultFileName() : fileName_;
}

std::string SettingsRegistry::Location() const {
  return QFile::encodeName(FileName()).toStdString();
}

std::string SettingsRegistry::LastError() const {
  return lastError_;
}

bool SettingsRegistry::OpenKey(const std::string& key, bool canCreate) {
  CloseKey();
  lastError_.clear();
  if (key != quorvi::kSettingsKey) return false;
  const QString file = FileName();
  const QFileInfo info(file);
  if (info.exists()) {
    if (!info.isFile()) {
      lastError_ = "it is not a file";
      return false;
    }
  } else if (!canCreate || !MakeFolder(info.absolutePath())) {
    return false;
  }
  settings_ = std::make_unique<QSettings>(file, QSettings::IniFormat);
  return true;
}

bool SettingsRegistry::MakeFolder(const QString& folder) {
  std::error_code error;
  std::filesystem::create_directories(QFile::encodeName(folder).toStdString(), error);
  if (!error) return true;
  lastError_ = "its folder cannot be made: " + error.message();
  return false;
}

void SettingsRegistry::CloseKey() {
  settings_.reset();
}

QSettings& SettingsRegistry::OpenSettings(const std::string& name) {
  if (!settings_) throw quorvi::RegistryError("no key is open for " + name);
  return *settings_;
}

bool SettingsRegistry::ValueExists(const std::string& name) {
  return settings_ && settings_->contains(KeyName(name));
}

// INI files keep every value as text; a value holds a type when its text reads as that type. A text
// with unquoted commas, as a hand-edited file may hold, comes back from the file as a list: joined with
// commas again it is the text that was written.
std::string SettingsRegistry::ReadString(const std::string& name) {
  const QVariant value = OpenSettings(name).value(KeyName(name));
  if (value.typeId() == QMetaType::QStringList)
    return value.toStringList().join(QLatin1Char(',')).toStdString();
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

bool SettingsRegistry::ReadBool(const std::string& name) {
  return ReadInteger(name) != 0;
}

void SettingsRegistry::Write(const std::string& name, const QVariant& value) {
  QSettings& settings = OpenSettings(name);
  settings.setValue(KeyName(name), value);
  settings.sync();
  // A format error is about what was read (the file is rewritten whole regardless); only an access error
  // means the value did not reach the file.
  if (settings.status() != QSettings::AccessError) return;
  const std::string obstacle = WriteObstacle(settings.fileName());
  lastError_ = obstacle.empty() ? std::string("the file could not be written") : obstacle;
  throw quorvi::RegistryError("cannot write " + name + ": " + lastError_);
}

void SettingsRegistry::WriteString(const std::string& name, const std::string& value) {
  Write(name, QString::fromStdString(value));
}

void SettingsRegistry::WriteInteger(const std::string& name, int32_t value) {
  Write(name, QString::number(value));
}

void SettingsRegistry::WriteBool(const std::string& name, bool value) {
  WriteInteger(name, value ? 1 : 0);
}
