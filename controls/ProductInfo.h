// The texts that name the product and its maker.
#pragma once

#include <QString>

namespace product {

inline constexpr const char* kApplicationTitle = " Quorvi 3D";
inline constexpr const char* kMainCaption = " Quorvi 3D v1.0";
inline constexpr const char* kMaker = "Halvenor";
inline constexpr const char* kWebAddress = "https://halvenor.example/quorvi3d";
// Written into the settings at every close.
inline constexpr const char* kNotice = "Quorvi 3D v1.0 - Halvenor - https://halvenor.example/quorvi3d";
inline constexpr const char* kCreditLine = "Halvenor 2026  -  halvenor.example/quorvi3d";

// The application title (the task bar's text): one place for it, read by whoever shows it.
QString ApplicationTitle();
void SetApplicationTitle(const QString& title);

}  // namespace product
