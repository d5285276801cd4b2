/*
 * Handles the buttons of the SMART, bad-block, erase and log pages. Those that reach the drive
 * hand their work to MainFormLogic::RunOnDrive, which runs it on the drive worker with its own
 * PageContext and then runs an optional follow-up on the window thread. The saves run at once on
 * the window thread through WindowContext. The SMART operations work on a shared copy of the kept
 * SmartPage, which the follow-up writes back, so the worker never touches the logic's page
 * directly.
 */
#include "utility/page_buttons.h"

#include <memory>

#include "qxlib/programs/system_info.h"
#include "utility/drive_page_set.h"
#include "utility/main_form_logic.h"
#include "utility/pages/fw_debug_log.h"
#include "utility/pages/page_saves.h"
#include "utility/pages/smart_page.h"
#include "utility/utility_view.h"

namespace qx::utility {
namespace {

constexpr GridId kSmartGrid = GridId::StringGrid1;

// Copies every cell of the kSmartGridRows by kSmartGridColumns grid, both memos and the group
// caption from the page, so a shown page matches the SmartPage it came from.
void ShowSmartPage(UtilityView& view, const SmartPage& page) {
    for (std::size_t r = 0; r < kSmartGridRows; ++r)
        for (std::size_t c = 0; c < kSmartGridColumns; ++c)
            view.SetCell(kSmartGrid, static_cast<int>(r), static_cast<int>(c), page.StringGrid1[r][c]);
    view.SetLines(MemoId::SmartEccMemo, page.SmartEccMemo);
    view.SetLines(MemoId::SMARTMemo, page.SMARTMemo);
    view.SetCaption(CaptionId::GroupBox4, page.GroupBox4Caption);
}

PageSaveContext SaveContext(PageContext& ctx) { return {ctx.Prompter, ctx.SaveDialog, ctx.ProgramFolder}; }

}  // namespace

void PageButtons::GetSmartInfoBnClick() {
    // The rows a read does not fill keep what they held: the operation works
    // on a copy, taken back when it ends.
    auto page = std::make_shared<SmartPage>(logic_.Smart());
    // The copy is held by a shared_ptr because both lambdas keep it and they run on different
    // threads, one after the other. The follow-up copies it back whether or not the read
    // succeeded.
    logic_.RunOnDrive(
        [page](PageContext& ctx) {
            if (GetSMARTInfo(ctx.Device, ctx.WorkBuffer, ctx.Info.HeaderInfoText, *page)) ShowSmartPage(ctx.View, *page);
            // Whether or not the read succeeded.
            ctx.View.SetEnabled(SwitchId::SaveSmartInfoBn, true);
            // A zero EnResetSmart leaves the reset button as it was.
            if (ctx.Settings.EnResetSmart != 0) {
                ctx.View.SetEnabled(SwitchId::ResetSmartInfoBn, true);
                ctx.View.SetVisible(SwitchId::ResetSmartInfoBn, true);
            }
        },
        [this, page] { logic_.Smart() = *page; });
}

void PageButtons::SaveSmartInfoBnClick() {
    PageContext ctx = logic_.WindowContext();
    // Saves the grid rows kept in the logic, not what the window's grid shows.
    utility::SaveSmartInfoBnClick(ctx.Prompter, ctx.SaveDialog, ctx.ProgramFolder, logic_.Smart().StringGrid1);
}

void PageButtons::ResetSmartInfoBnClick() {
    auto page = std::make_shared<SmartPage>(logic_.Smart());
    logic_.RunOnDrive(
        [page](PageContext& ctx) {
            if (utility::ResetSmartInfoBnClick(ctx.Device, ctx.Prompter, ctx.WorkBuffer, ctx.Info.HeaderInfoText, *page))
                ShowSmartPage(ctx.View, *page);
        },
        [this, page] { logic_.Smart() = *page; });
}

void PageButtons::DetailSaveBnClick() {
    PageContext ctx = logic_.WindowContext();
    PageSaveContext save = SaveContext(ctx);
    utility::DetailSaveBnClick(save, ctx.View.Lines(MemoId::EraseMemo));
}

void PageButtons::SavebadblockinfoBnClick() {
    PageContext ctx = logic_.WindowContext();
    PageSaveContext save = SaveContext(ctx);
    utility::SavebadblockinfoBnClick(save, ctx.View.Lines(MemoId::BadBlockMemo));
}

void PageButtons::SavebadblockDetailBnClick() {
    PageContext ctx = logic_.WindowContext();
    PageSaveContext save = SaveContext(ctx);
    utility::SavebadblockDetailBnClick(save, ctx.View.Lines(MemoId::DetalBadInfoMemo));
}

void PageButtons::UartLogSaveBtnClick() {
    PageContext ctx = logic_.WindowContext();
    PageSaveContext save = SaveContext(ctx);
    utility::UartLogSaveBtnClick(save, ctx.View.Lines(MemoId::UartLogMemo));
}

void PageButtons::DbgErrLogSaveBtnClick() {
    PageContext ctx = logic_.WindowContext();
    PageSaveContext save = SaveContext(ctx);
    utility::DbgErrLogSaveBtnClick(save, ctx.View.Lines(MemoId::DbgErrLogMemo));
}

void PageButtons::ReadFwDebugMsgGDPClick() {
    logic_.RunOnDrive([](PageContext& ctx) {
        // Always the GDP route; a QueryDramLayout equal to 1 makes the read ask the firmware where
        // its logs lie.
        ShowFwDebugLog(ctx.View, utility::ReadFwDebugMsgGDPClick(ctx.Device, ctx.ProgramFolder, ctx.QueryDramLayout == 1,
                                                                 ctx.Config, ctx.LibrarySettings, ctx.WorkBuffer,
                                                                 ctx.Prompter));
    });
}

}  // namespace qx::utility
