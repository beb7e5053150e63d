// The settings store: the program's one key of typed values, kept as an INI file in the user's
// configuration directory ($XDG_CONFIG_HOME/Halvenor/Quorvi3D.ini).
#pragma once

#include <QSettings>
#include <QString>
#include <memory>

#include "Utils.h"

class SettingsRegistry : public quorvi::RegistryKey {
 public:
  // The store at `fileName`; by default the user's standard location, looked up when a key is opened.
  explicit SettingsRegistry(QString fileName = QString());
  ~SettingsRegistry() override;

  static QString DefaultFileName();

  bool OpenKey(const std::string& key, bool canCreate) override;
  void CloseKey() override;
  bool ValueExists(const std::string& name) override;
  std::string ReadString(const std::string& name) override;
  int32_t ReadInteger(const std::string& name) override;
  bool ReadBool(const std::string& name) override;
  void WriteString(const std::string& name, const std::string& value) override;
  void WriteInteger(const std::string& name, int32_t value) override;
  void WriteBool(const std::string& name, bool value) override;
  // The settings file's path, and why it could not be opened or written last.
  std::string Location() const override;
  std::string LastError() const override;

 private:
  QString FileName() const;
  bool MakeFolder(const QString& folder);
  QSettings& OpenSettings(const std::string& name);
  void Write(const std::string& name, const QVariant& value);

  QString fileName_;
  std::string lastError_;
  std::unique_ptr<QSettings> settings_;
};
