// The window and the prompter as a drive operation on the drive thread sees
// them. The view keeps a copy of the window's texts, taken when the
// operation starts and kept up to date with what it writes, for its own
// reads (a dump of the fields it filled, a log it appends to); every change
// and every box goes to the window thread as a posted call.
#pragma once

#include <array>
#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "ui/prompter.h"
#include "utility/page_index.h"
#include "utility/utility_view.h"

namespace qx::utility {

class PostedView final : public UtilityView {
public:
    using Change = std::function<void(UtilityView&)>;
    explicit PostedView(std::function<void(Change)> post) : post_(std::move(post)) {}

    // Copies what the operation may read of the window (on the window thread).
    void TakeFrom(const UtilityView& window);

    void ClearFields() override;
    std::string Text(EditId edit) const override { return edits_[Index(edit)]; }
    void SetText(EditId edit, const std::string& text) override;
    std::vector<std::string> Lines(MemoId memo) const override { return memos_[Index(memo)]; }
    void SetLines(MemoId memo, const std::vector<std::string>& lines) override;
    std::string Cell(GridId grid, int row, int column) const override;
    void SetCell(GridId grid, int row, int column, const std::string& text) override;
    void SetCaption(CaptionId control, const std::string& text) override;
    void SetEnabled(SwitchId control, bool enabled) override;
    void SetVisible(SwitchId control, bool visible) override;
    bool Checked(CheckId control) const override { return checks_[Index(control)]; }
    void SetPageVisible(int page, bool visible) override;
    bool PageVisible(int page) const override;
    void SetActivePage(int page) override;
    int ActivePage() const override { return active_; }
    void ShowDeviceList(const DeviceListModel& list) override;
    void ShowSplash() override;
    void CloseSplash() override;
    void CloseMainWindow() override;
    void SetDriveBusy(bool busy) override;

private:
    template <typename Id>
    static std::size_t Index(Id id) {
        return static_cast<std::size_t>(id);
    }

    std::function<void(Change)> post_;
    std::array<std::string, kIdCount<EditId>> edits_{};
    std::array<std::vector<std::string>, kIdCount<MemoId>> memos_{};
    std::map<std::tuple<GridId, int, int>, std::string> cells_;
    std::array<bool, kIdCount<CheckId>> checks_{};
    std::array<bool, kPageCount> pagesVisible_{};
    int active_ = 0;
};

// Boxes go to the window as posted calls and are answered at once with their
// first button (the operation goes on; the box waits for its reader). An
// operation on a drive asks nothing else.
class PostedPrompter final : public ui::Prompter {
public:
    explicit PostedPrompter(std::function<void(const ui::BoxRequest&)> post) : post_(std::move(post)) {}
    ui::BoxAnswer Box(const ui::BoxRequest& request) override;
    std::optional<std::string> Input(const ui::InputRequest& request) override;
    std::optional<std::string> File(const ui::FileRequest& request) override;
    std::optional<ui::BarcodeAnswer> Barcode(const ui::BarcodeRequest& request) override;

private:
    std::function<void(const ui::BoxRequest&)> post_;
};

}  // namespace qx::utility
