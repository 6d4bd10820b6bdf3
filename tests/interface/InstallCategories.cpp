// The interface test binaries start as the program does: both process-wide categories installed
// before anything else runs.
#include <gtest/gtest.h>

#include "interface/UINavigationItem+ZJNavigationController.h"
#include "interface/UITabBarItem+Tessary.h"

namespace {
class InstallCategories : public ::testing::Environment {
 public:
  void SetUp() override {
    UINavigationItemZJNavigationController::install();
    UITabBarItemTessary::install();
  }
};
[[maybe_unused]] ::testing::Environment* const kInstall = ::testing::AddGlobalTestEnvironment(new InstallCategories);
}  // namespace
