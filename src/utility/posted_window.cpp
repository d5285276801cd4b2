/*
 * Gives a drive operation a UtilityView and a ui::Prompter it can use off the window thread.
 * TakeFrom runs first on the window thread and copies the edits, memos, checks, page visibility
 * and active page into PostedView. Each setter then updates that copy, where one is kept, and
 * hands post_ a lambda holding copies of its arguments, which later applies the same call to the
 * real window. Reads are answered from the copy alone. PostedPrompter posts boxes and answers them
 * at once, and it throws on requests for input, a file or a bar code.
 */
#include "utility/posted_window.h"

#include <stdexcept>

namespace qx::utility {

void PostedView::TakeFrom(const UtilityView& window) {
    for (EditId id : AllIds<EditId>()) edits_[Index(id)] = window.Text(id);
    for (MemoId id : AllIds<MemoId>()) memos_[Index(id)] = window.Lines(id);
    for (CheckId id : AllIds<CheckId>()) checks_[Index(id)] = window.Checked(id);
    for (int page = 0; page < kPageCount; ++page) pagesVisible_[static_cast<std::size_t>(page)] = window.PageVisible(page);
    active_ = window.ActivePage();
}

void PostedView::ClearFields() {
    for (std::string& e : edits_) e.clear();
    for (auto& m : memos_) m.clear();
    // Only cells in rows below kClearedGridRows are cleared here. Other rows, the checks, page
    // visibility and the active page keep their values.
    for (auto& [at, text] : cells_)
        if (std::get<1>(at) < kClearedGridRows) text.clear();
    post_([](UtilityView& v) { v.ClearFields(); });
}

void PostedView::SetText(EditId edit, const std::string& text) {
    // The copy is updated before posting, so a Text read right after this call sees the new value
    // even before the window thread runs the call.
    edits_[Index(edit)] = text;
    // The lambda captures text by value, so the caller's string may go away before the posted call
    // runs.
    post_([edit, text](UtilityView& v) { v.SetText(edit, text); });
}

void PostedView::SetLines(MemoId memo, const std::vector<std::string>& lines) {
    memos_[Index(memo)] = lines;
    post_([memo, lines](UtilityView& v) { v.SetLines(memo, lines); });
}

// Cells are not copied by TakeFrom, so this returns only what this view's own SetCell wrote, or an
// empty string otherwise.
std::string PostedView::Cell(GridId grid, int row, int column) const {
    const auto it = cells_.find({grid, row, column});
    return it == cells_.end() ? std::string() : it->second;
}

void PostedView::SetCell(GridId grid, int row, int column, const std::string& text) {
    cells_[{grid, row, column}] = text;
    post_([grid, row, column, text](UtilityView& v) { v.SetCell(grid, row, column, text); });
}

void PostedView::SetCaption(CaptionId control, const std::string& text) {
    // Captions, enabled states and visible states have no reader on the view, so these calls are
    // only posted.
    post_([control, text](UtilityView& v) { v.SetCaption(control, text); });
}

void PostedView::SetEnabled(SwitchId control, bool enabled) {
    post_([control, enabled](UtilityView& v) { v.SetEnabled(control, enabled); });
}

void PostedView::SetVisible(SwitchId control, bool visible) {
    post_([control, visible](UtilityView& v) { v.SetVisible(control, visible); });
}

void PostedView::SetPageVisible(int page, bool visible) {
    // Only a page in range is recorded, but the call is posted for any page number.
    if (page >= 0 && page < kPageCount) pagesVisible_[static_cast<std::size_t>(page)] = visible;
    post_([page, visible](UtilityView& v) { v.SetPageVisible(page, visible); });
}

bool PostedView::PageVisible(int page) const {
    return page >= 0 && page < kPageCount && pagesVisible_[static_cast<std::size_t>(page)];
}

void PostedView::SetActivePage(int page) {
    active_ = page;
    post_([page](UtilityView& v) { v.SetActivePage(page); });
}

void PostedView::ShowDeviceList(const DeviceListModel& list) {
    post_([list](UtilityView& v) { v.ShowDeviceList(list); });
}

void PostedView::ShowSplash() {
    post_([](UtilityView& v) { v.ShowSplash(); });
}

void PostedView::CloseSplash() {
    post_([](UtilityView& v) { v.CloseSplash(); });
}

void PostedView::CloseMainWindow() {
    post_([](UtilityView& v) { v.CloseMainWindow(); });
}

void PostedView::SetDriveBusy(bool busy) {
    post_([busy](UtilityView& v) { v.SetDriveBusy(busy); });
}

ui::BoxAnswer PostedPrompter::Box(const ui::BoxRequest& request) {
    post_(request);
    // The answer comes from the request's buttons alone. The box is shown later, and nothing the
    // reader clicks reaches the operation.
    return ui::DefaultAnswer(request.buttons);
}

std::optional<std::string> PostedPrompter::Input(const ui::InputRequest&) {
    // Input, File and Barcode all throw std::logic_error, since their answers could only come from
    // the window thread.
    throw std::logic_error("A drive operation asked for a text; only the window thread may ask.");
}

std::optional<std::string> PostedPrompter::File(const ui::FileRequest&) {
    throw std::logic_error("A drive operation asked for a file; only the window thread may ask.");
}

std::optional<ui::BarcodeAnswer> PostedPrompter::Barcode(const ui::BarcodeRequest&) {
    throw std::logic_error("A drive operation asked for a bar code; only the window thread may ask.");
}

}  // namespace qx::utility
