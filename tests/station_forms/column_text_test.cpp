// Texts that must line up in columns: the flash page viewer's hex dumps, the
// failure dialog's dump and tables, and the detail dialog's tab-stopped
// identity lines, each in a font whose characters are equally wide as it is
// drawn, and each line whole on its line.
#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QFontMetrics>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include "form_test_support.h"
#include "qxlib/settings/flash_config.h"
#include "qxlib/settings/global_parameter.h"
#include "station/forms/detail_form.h"
#include "station/forms/engineering/read_flash_form.h"
#include "station/forms/error_form.h"
#include "support/column_check.h"
#include "ui/scripted_prompter.h"

namespace qx::test {
namespace {

// Rows keep their columns when every character a row may hold is as wide
// as any other in the font the memo is drawn in.
void ExpectColumnsLineUp(const QPlainTextEdit& memo) {
    ExpectEquallyWideCharacters(memo.font(), memo.objectName().toStdString());
    SCOPED_TRACE(memo.objectName().toStdString());
    const QFontMetricsF m(memo.font());
    EXPECT_DOUBLE_EQ(m.horizontalAdvance("000000D0  FF FF"), m.horizontalAdvance("00000010  11 11"));
    EXPECT_DOUBLE_EQ(m.horizontalAdvance("0008 : 0D, 0D"), m.horizontalAdvance("0000 : 00, 11"));
}

TEST(ColumnTextTest, DumpMemosUseAFontOfEquallyWideCharacters) {
    FlashConfig config{};
    config.ChannelCount = 2;
    GlobalParameter settings{};
    ui::ScriptedPrompter prompter;
    station::TReadFlashForm viewer({config, settings, [] { return 0; }, "/tmp/", station::StationPortTables()},
                                   prompter);
    station::TErrorForm failure(nullptr, station::StationPortTables());
    station::TDetailForm detail;
    struct Case {
        const QWidget* form;
        const char* memo;
    };
    const Case cases[] = {{&viewer, "FlashDataMemo0"}, {&viewer, "FlashDataMemo7"}, {&viewer, "DiskSectorMemo"},
                          {&failure, "Memo1"},         {&detail, "DeviceInfoMemo"}};
    for (const Case& c : cases) ExpectColumnsLineUp(*Child<QPlainTextEdit>(*c.form, c.memo));
}

// Where the value after the last tab of a memo line starts, in pixels.
int ValueX(QPlainTextEdit& memo, int line) {
    const QTextBlock block = memo.document()->findBlockByNumber(line);
    memo.document()->documentLayout()->blockBoundingRect(block);   // lays the block out
    const int at = static_cast<int>(block.text().lastIndexOf('\t')) + 1;
    return qRound(block.layout()->lineForTextPosition(at).cursorToX(at));
}

// Every value of the detail dialog starts in one column and keeps to it:
// a model number of its full 40 characters stays on its line.
TEST(ColumnTextTest, TheDetailDialogsValuesStartInOneColumn) {
    station::TDetailForm detail;
    station::DriveDetail d;
    d.memoLines = {"Model Number: \tQX SSD 849K 128GB SATA III 2.5in QXM001A",
                   "F/W Version: \tQXFW0100",
                   "Serial Number: \tQX000000000000000001",
                   "World Wide Name:\t5000C500B2A1D4C3",
                   "Capacity:\t\t122104 MB",
                   "LBA:         \t250069680"};
    ASSERT_EQ(d.memoLines[0].size(), std::string("Model Number: \t").size() + 40);
    detail.ShowDetail(d);
    detail.show();
    QApplication::processEvents();
    auto* memo = Child<QPlainTextEdit>(detail, "DeviceInfoMemo");
    ASSERT_EQ(memo->document()->blockCount(), 6);
    const int column = ValueX(*memo, 0);
    EXPECT_GT(column, QFontMetrics(memo->font()).horizontalAdvance("World Wide Name:"));
    for (int line = 0; line < 6; ++line) {
        const QTextBlock block = memo->document()->findBlockByNumber(line);
        EXPECT_EQ(ValueX(*memo, line), column) << block.text().toStdString();
        EXPECT_EQ(block.layout()->lineCount(), 1) << block.text().toStdString() << " wraps";
    }
    // The longest line shows whole, without scrolling sideways.
    EXPECT_EQ(memo->horizontalScrollBar()->maximum(), 0);
    EXPECT_EQ(LayoutFaults(detail), std::vector<std::string>{}) << Joined(LayoutFaults(detail));
    SaveGrab(detail, "DetailForm_IdentityColumns");
}

}  // namespace
}  // namespace qx::test
