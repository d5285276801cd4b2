#include "ui/device_event_notifier.h"

#include <QSocketNotifier>

namespace qx::ui {

DeviceEventNotifier::DeviceEventNotifier(std::unique_ptr<platform::DeviceEventSource> source, Handler handler)
    : source_(std::move(source)), handler_(std::move(handler)) {
    if (!source_ || source_->Descriptor() < 0) return;
    notifier_ = std::make_unique<QSocketNotifier>(source_->Descriptor(), QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { Drain(); });
}

DeviceEventNotifier::~DeviceEventNotifier() = default;

void DeviceEventNotifier::Drain() {
    if (source_ && handler_) handler_(*source_);
}

}  // namespace qx::ui
