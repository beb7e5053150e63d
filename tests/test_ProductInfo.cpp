// The texts that name the product, made of the parts ProductInfo writes once, and the settings file's
// place, which is named after the maker and the product.
#include <gtest/gtest.h>

#include <QString>

#include "ProductInfo.h"
#include "Registry.h"

namespace {

TEST(ProductTexts, AreMadeOfTheProductsParts) {
  const struct {
    const char* what;
    QString made;
    const char* expected;
  } texts[] = {
      {"application caption", product::ApplicationCaption(), " Quorvi 3D"},
      {"main caption", product::MainCaption(), " Quorvi 3D v1.0"},
      {"caption with a model", product::ModelCaption(QStringLiteral("/models/a [1].obj")),
       " Quorvi 3D - [ /models/a [1].obj ]"},
      {"warning caption", product::WarningCaption(), " Quorvi3D warning"},
      {"compact name", product::CompactName(), "Quorvi3D"},
      {"maker notice", product::MakerNotice(), "Halvenor 2026"},
      {"credit line", product::CreditLine(), "Halvenor 2026  -  halvenor.example/quorvi3d"},
      {"settings notice", QString::fromStdString(product::SettingsNotice()),
       "Quorvi 3D v1.0 - Halvenor - https://halvenor.example/quorvi3d"},
  };
  for (const auto& text : texts) EXPECT_EQ(text.made, QString::fromUtf8(text.expected)) << text.what;
}

TEST(ProductTexts, TheSettingsFileIsNamedAfterTheMakerAndTheProduct) {
  EXPECT_TRUE(SettingsRegistry::DefaultFileName().endsWith(QStringLiteral("/Halvenor/Quorvi3D.ini")))
      << SettingsRegistry::DefaultFileName().toStdString();
}

}  // namespace
