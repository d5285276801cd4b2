// The utility's tables written as text keep their columns in every font
// set: the drive list, the dump under the SSD page, the erase count and bad
// block logs, the SMART report, and the debug tool's and the diagnosis's
// memos are drawn in a font whose characters are all equally wide.
#include <gtest/gtest.h>

#include <QWidget>

#include "support/column_check.h"
#include "utility/drive_page_set.h"
#include "utility/forms/form_fixture.h"

namespace qx::test {
namespace {

class UtilityColumnTextTest : public UtilityFormFixture {
protected:
    utility::DrivePageSet drivePages_;
};

TEST_F(UtilityColumnTextTest, TablesAreDrawnInAFontOfEquallyWideCharacters) {
    utility::TMainForm& form = NewForm(drivePages_);
    for (const char* name : {"ListView1", "DpdFTLMemo", "EraseMemo", "BadBlockMemo", "DetalBadInfoMemo", "SMARTMemo",
                             "DebugMemo2", "DiagMemo"}) {
        const auto* w = form.findChild<QWidget*>(name);
        ASSERT_NE(w, nullptr) << name;
        ExpectEquallyWideCharacters(w->font(), name);
    }
}

}  // namespace
}  // namespace qx::test
