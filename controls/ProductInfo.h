// The texts that name the product and its maker. Each part is written here once; the texts the windows
// and the settings show are made of these parts.
#pragma once

#include <QString>
#include <string>

namespace product {

inline constexpr const char* kName = "Quorvi 3D";
inline constexpr const char* kVersion = "v1.0";
inline constexpr const char* kMaker = "Halvenor";
inline constexpr const char* kYear = "2026";
inline constexpr const char* kWebAddress = "https://halvenor.example/quorvi3d";

// The captions start with a blank, which keeps them clear of the window's icon.
QString ApplicationCaption();                    // " Quorvi 3D"
QString MainCaption();                           // " Quorvi 3D v1.0"
QString ModelCaption(const QString& shownPath);  // " Quorvi 3D - [ PATH ]": the main window with a model
QString WarningCaption();                        // " Quorvi3D warning"
// The name without its blank, as the settings file and the warning caption write it: "Quorvi3D".
QString CompactName();
QString MakerNotice();  // "Halvenor 2026"
QString CreditLine();   // "Halvenor 2026  -  halvenor.example/quorvi3d"
// Written into the settings at every close: "Quorvi 3D v1.0 - Halvenor - https://halvenor.example/quorvi3d".
std::string SettingsNotice();

// The application title (the task bar's text): one place for it, read by whoever shows it.
QString ApplicationTitle();
void SetApplicationTitle(const QString& title);

}  // namespace product
