// The utility's form tests are drawn in the fonts of the set they asked
// for: a machine without the set fails here instead of testing other fonts.
#include <gtest/gtest.h>

#include "support/font_sets.h"
#include "support/layout_check.h"
#include "utility/forms/qt_app.h"

namespace qx::test {
namespace {

TEST(FontSetTest, TheFormsAreDrawnInTheAskedSet) {
    FormsApp();
    EXPECT_EQ(FontSetFaults(), std::vector<std::string>{}) << TestFontSetName() << Joined(FontSetFaults());
}

}  // namespace
}  // namespace qx::test
