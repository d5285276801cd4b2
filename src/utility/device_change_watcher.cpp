#include "utility/device_change_watcher.h"

#include <QSocketNotifier>

#include "utility/main_form_logic.h"

namespace qx::utility {

DeviceChangeWatcher::DeviceChangeWatcher(std::unique_ptr<platform::DeviceEventSource> source, MainFormLogic& logic)
    : source_(std::move(source)), logic_(logic) {
    if (!source_ || source_->Descriptor() < 0) return;
    notifier_ = std::make_unique<QSocketNotifier>(source_->Descriptor(), QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { Drain(); });
}

DeviceChangeWatcher::~DeviceChangeWatcher() = default;

void DeviceChangeWatcher::Drain() {
    if (!source_) return;
    logic_.DevicesChanged([this] { return source_->ReadEvents().size(); });
}

}  // namespace qx::utility
