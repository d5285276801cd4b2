/*
 * Handles the debug page's buttons and the debug edit's Enter key. Each drive action passes a
 * lambda to logic_.RunOnDrive, which hands it a PageContext. The lambda then calls the matching
 * utility function with that context's device, view, settings and prompter, and the results go to
 * the debug memos. Saving the read page and decoding a log file take the window's context from
 * WindowContext instead and do not go through RunOnDrive.
 */
#include "utility/debug_page_buttons.h"

#include <string>
#include <vector>

#include "utility/main_form_logic.h"
#include "utility/pages/debug_tool_page.h"
#include "utility/pages/page_saves.h"
#include "utility/utility_view.h"

namespace qx::utility {
namespace {

// Carriage return, the code the Enter key gives.
constexpr char kEnter = 13;

// Takes the read page's channel, bank, block, page and block-unit edits and the ECC checkbox, in
// PageReadEntries' member order.
PageReadEntries EntriesOf(const UtilityView& view) {
    return {view.Text(EditId::DbgChLEdit),   view.Text(EditId::DbgBankLEdit),      view.Text(EditId::DbgBlockLEdit),
            view.Text(EditId::DbgPageLEdit), view.Text(EditId::DbgBlockUnitLEdit), view.Checked(CheckId::Ecc24Ck)};
}

}  // namespace

void DebugPageButtons::DebugEditKeyPress(char key) {
    // Only Enter sends the edit's text; any other key does nothing here.
    if (key != kEnter) return;
    logic_.RunOnDrive([key](PageContext& ctx) {
        std::string text = ctx.View.Text(EditId::DebugEdit);
        const std::vector<std::string> added = utility::DebugEditKeyPress(ctx.Device, key, text, ctx.WorkBuffer);
        std::vector<std::string> lines = ctx.View.Lines(MemoId::DebugMemo);
        // The new lines go after the memo's old ones.
        lines.insert(lines.end(), added.begin(), added.end());
        ctx.View.SetLines(MemoId::DebugMemo, lines);
        ctx.View.SetText(EditId::DebugEdit, text);
    });
}

void DebugPageButtons::DbgSysReadPageClick() {
    logic_.RunOnDrive([](PageContext& ctx) {
        ctx.View.SetLines(MemoId::DebugMemo2,
                          utility::DbgSysReadPageClick(ctx.Device, ctx.Config, EntriesOf(ctx.View), ctx.Prompter));
    });
}

void DebugPageButtons::DbgLDReadPageClick() {
    logic_.RunOnDrive([](PageContext& ctx) {
        ctx.View.SetLines(MemoId::DebugMemo2,
                          utility::DbgLDReadPageClick(ctx.Device, ctx.Config, EntriesOf(ctx.View), ctx.Prompter));
    });
}

void DebugPageButtons::SaveReadPageBnClick() {
    PageContext ctx = logic_.WindowContext();
    PageSaveContext save{ctx.Prompter, ctx.SaveDialog, ctx.ProgramFolder};
    // Saves what DebugMemo2 shows now; the drive is not read again.
    utility::SaveReadPageBnClick(save, ctx.View.Lines(MemoId::DebugMemo2));
}

void DebugPageButtons::JumpToLoaderClick() {
    logic_.RunOnDrive([](PageContext& ctx) { utility::JumpToLoaderClick(ctx.Device); });
}

void DebugPageButtons::LoadGDPBnClick() {
    logic_.RunOnDrive([](PageContext& ctx) { utility::LoadGDPBnClick(ctx.Device, ctx.Config, ctx.LibrarySettings); });
}

void DebugPageButtons::DecodeLogFileBnClick() {
    PageContext ctx = logic_.WindowContext();
    utility::DecodeLogFileBnClick(ctx.Prompter, openDialog_, ctx.ProgramFolder);
}

}  // namespace qx::utility
