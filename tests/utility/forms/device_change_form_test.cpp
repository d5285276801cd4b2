// Sondrel's window and its device-change watcher, offscreen: a drive swapped
// on its path while the window is open is listed as itself once the system
// reports the change, through the event loop as the program receives it.
#include <gtest/gtest.h>

#include <QTreeWidget>

#include <fcntl.h>
#include <unistd.h>

#include <functional>

#include "utility/device_change_watcher.h"
#include "utility/drive_thread.h"
#include "utility/forms/form_fixture.h"
#include "utility/forms/serve_until.h"

namespace qx::test {
namespace {

// The system's report: a byte on a pipe per change; reading it applies the
// change first, as the simulated rack's control channel does.
class PipeEvents final : public platform::DeviceEventSource {
public:
    PipeEvents() {
        int fds[2];
        EXPECT_EQ(::pipe2(fds, O_NONBLOCK | O_CLOEXEC), 0);
        read_ = fds[0];
        write_ = fds[1];
    }
    ~PipeEvents() override {
        ::close(read_);
        ::close(write_);
    }
    int Descriptor() const override { return read_; }
    std::vector<platform::DeviceEvent> ReadEvents() override {
        std::vector<platform::DeviceEvent> events;
        char byte;
        while (::read(read_, &byte, 1) == 1) {
            if (apply) apply();
            events.push_back({platform::DeviceEventKind::Arrival, "drive"});
        }
        return events;
    }
    void Report() { EXPECT_EQ(::write(write_, "x", 1), 1); }

    std::function<void()> apply;

private:
    int read_ = -1;
    int write_ = -1;
};

class DeviceChangeFormTest : public UtilityFormFixture {
protected:
    utility::DriveThread thread_;
};

TEST_F(DeviceChangeFormTest, ASwappedDriveIsListedAsItselfOnceReported) {
    Add(UsbPath(0), Produced("AAAA"));
    utility::TMainForm& form = NewForm(pages_, &thread_);
    auto source = std::make_unique<PipeEvents>();
    PipeEvents& events = *source;
    const auto watcher = utility::WatchDeviceChanges(std::move(source), form.Logic());
    ASSERT_TRUE(watcher->Watching());
    form.show();
    auto* list = form.findChild<QTreeWidget*>("ListView1");
    ASSERT_TRUE(ServeUntil([&] { return !form.Logic().Busy() && list->topLevelItemCount() == 1; }));
    EXPECT_EQ(list->topLevelItem(0)->text(2), "AAAA");

    events.apply = [&] {
        rack_.RemoveDrive(Lower(UsbPath(0)));
        tree_.RemoveDisk(UsbPath(0));
        Add(UsbPath(0), Produced("BBBB"));
    };
    events.Report();
    ASSERT_TRUE(ServeUntil([&] {
        return !form.Logic().Busy() && list->topLevelItemCount() == 1 && list->topLevelItem(0)->text(2) == "BBBB";
    }));
    EXPECT_TRUE(prompter_.Texts().empty());
    form_.reset();   // before the watcher that names its logic
}

}  // namespace
}  // namespace qx::test
