// How the window's drive operations run: started on the window thread with
// records of their own, run on the drive worker, ended on the window thread
// once everything they posted has run.
#include "utility/main_form_logic.h"

#include <exception>

#include "qxlib/transport/slot_transfer.h"
#include "ui/prompter.h"
#include "utility/drive_worker.h"
#include "utility/pages/saved_page_text.h"
#include "utility/utility_view.h"

namespace qx::utility {

void MainFormLogic::PostChange(PostedView::Change change) {
    worker_.Post([this, change = std::move(change)] { steps_.Add([this, change] { change(view_); }); });
}

void MainFormLogic::PostBox(const ui::BoxRequest& request) {
    worker_.Post([this, request] {
        steps_.Add([this, request] {
            if (!stopping_) prompter_.Box(request);
        });
    });
}

PageContext MainFormLogic::Context(DriveJob& job) {
    return PageContext{job.Device,   job.WorkBuffer,       job.Config,   job.BinFiles, job.Info,
                       env_.Settings, *library_,           job.QueryDramLayout,        FolderText(),
                       job.View,     job.Prompter,         *saveDialog_};
}

void MainFormLogic::StartJob(JobKind kind, JobWork work, std::function<void(DriveJob&)> after) {
    // One operation at a time: the controls that start one are held while
    // one runs, and a device change waits for it.
    if (busy_ || stopping_) return;
    // The current device's tunnel, whatever the slot was used for since the scan.
    if (kind != JobKind::Scan) SetSlotTransferMode(current_, entries_[current_].TransferMode);
    const bool freshRecords = kind == JobKind::Refresh;
    auto job = std::make_shared<DriveJob>(
        current_, [this](PostedView::Change c) { PostChange(std::move(c)); },
        [this](const ui::BoxRequest& r) { PostBox(r); });
    job->View.TakeFrom(view_);
    if (!freshRecords) {
        job->Config = *config_;
        job->BinFiles = *binFiles_;
        job->Info = *info_;
    }
    job->QueryDramLayout = queryDramLayout_;
    job->SpecialMode = specialMode_;
    job->ListGeneration = listGeneration_;
    job->Outcome = outcome_;
    busy_ = true;
    view_.SetDriveBusy(true);
    worker_.Run([this, job, work = std::move(work), after = std::move(after)] {
        try {
            PageContext ctx = Context(*job);
            work(*job, ctx);
            TellUnwrittenDumps(*job);
        } catch (...) {
            job->Error = std::current_exception();
        }
        worker_.Post([this, job, after] { steps_.Add([this, job, after] { EndJob(*job, after); }); });
    });
}

void MainFormLogic::EndJob(DriveJob& job, const std::function<void(DriveJob&)>& after) {
    busy_ = false;
    // A read cut short by a stop may have left it up.
    if (stopping_) view_.CloseSplash();
    if (!stopping_) {
        *config_ = job.Config;
        *binFiles_ = job.BinFiles;
        *info_ = job.Info;
        queryDramLayout_ = job.QueryDramLayout;
        outcome_ = job.Outcome;
        if (after) after(job);
        if (!busy_ && rescanPending_) {
            rescanPending_ = false;
            Scan(false);
        }
    }
    if (!busy_) view_.SetDriveBusy(false);
    if (job.Error) std::rethrow_exception(job.Error);
}

void MainFormLogic::RunOnDrive(std::function<void(PageContext&)> work, std::function<void()> after) {
    StartJob(
        JobKind::OnDrive, [work = std::move(work)](DriveJob&, PageContext& ctx) { work(ctx); },
        [after = std::move(after)](DriveJob&) {
            if (after) after();
        });
}

void MainFormLogic::Stop() {
    stopping_ = true;
    worker_.Cancel();
}

bool MainFormLogic::DriveThreadRunning() const { return worker_.Running(); }

PageContext MainFormLogic::WindowContext() {
    return PageContext{current_,      workBuffer_,      *config_,     *binFiles_, *info_,    env_.Settings,
                       *library_,     queryDramLayout_, FolderText(), view_,      prompter_, *saveDialog_};
}

void MainFormLogic::TellUnwrittenDumps(DriveJob& job) {
    std::string text;
    for (const UnwrittenDump& d : TakeUnwrittenDumps(job.Device)) {
        if (!text.empty()) text += "\n";
        text += "Cannot write " + d.path + " (" + d.reason + ")";
    }
    if (text.empty()) return;
    job.Outcome.RawDumpsUnwritten = true;
    job.Prompter.Error(text);
}

}  // namespace qx::utility
