/*
 * Holds the process-wide device time settings in atomics, with the bus speed kept by the rack bus.
 * It also parses these settings from a [rack] INI section and charges modelled transfer time to
 * the calling thread. DeviceTimeFromIni checks device_time and each range-bounded number, and
 * SetDeviceTime publishes the result. SpendDeviceTime turns each transfer's size into microseconds
 * and, only in real mode, sleeps in whole milliseconds once at least one has built up.
 */
#include "sim/rack/device_time.h"

#include <atomic>
#include <string>

#include "platform/clock.h"
#include "platform/decimal_text.h"
#include "sim/rack/host_bus.h"

namespace qx::sim {

namespace {

std::atomic<bool> g_real{false};
std::atomic<double> g_scale{1.0};

}  // namespace

void SetDeviceTime(const DeviceTimeModel& model) {
    g_scale = model.scale;
    g_real = model.real;
    RackBus().SetMbps(model.busMbps);
}

// Each atomic is loaded separately, so a call racing SetDeviceTime may mix old and new fields.
DeviceTimeModel DeviceTime() { return {g_real.load(), g_scale.load(), RackBus().Mbps()}; }

namespace {

// The [rack] numbers and what a real rack can have: a bus from USB full
// speed to USB 3.2 Gen 2x2 (0: each drive on its own link), a time scale
// that still lets a round end. A bus of 1e-300 Mb/s would never carry one
// request.
struct RackNumber {
    const char* key;
    // The DeviceTimeModel field the parsed value is written into.
    double DeviceTimeModel::*member;
    double min;
    double max;
    // When set, 0 is accepted even though it lies below min.
    bool zeroMeansOff;
    const char* what;
};

constexpr RackNumber kRackNumbers[] = {
    {"scale", &DeviceTimeModel::scale, 0.001, 1000, false, "times the modelled command time"},
    {"bus_mbps", &DeviceTimeModel::busMbps, 12, 20000, true, "Mb/s of the shared USB bus; 0: none"},
};

// Always returns false so that callers can return its result directly; error may be null.
bool Refuse(std::string* error, const std::string& key, const std::string& value, const std::string& why) {
    if (error) *error = "[rack] " + key + "=" + value + ": " + why;
    return false;
}

}  // namespace

bool DeviceTimeFromIni(const IniSection& rack, DeviceTimeModel& model, std::string* error) {
    // Starts from defaults, so keys absent from the section keep them.
    model = {};
    if (const auto mode = rack.Find("device_time")) {
        if (*mode == "real") model.real = true;
        else if (*mode != "none") return Refuse(error, "device_time", std::string(*mode), "must be none or real");
    }
    for (const RackNumber& n : kRackNumbers) {
        const auto found = rack.Find(n.key);
        if (!found) continue;
        const std::string text(*found);
        double& v = model.*n.member;
        if (!platform::ParseDecimal(text, v)) return Refuse(error, n.key, text, "not a number");
        // For example, bus_mbps=0 passes as off, while bus_mbps=5 is refused as neither 0 nor
        // within 12 to 20000.
        if ((n.zeroMeansOff && v == 0) || (v >= n.min && v <= n.max)) continue;
        const std::string range = "from " + platform::GeneralText(n.min) + " to " + platform::GeneralText(n.max);
        return Refuse(error, n.key, text,
                      std::string("must be ") + (n.zeroMeansOff ? "0 or " : "") + range + " (" + n.what + ")");
    }
    return true;
}

double ModelledMicros(std::size_t bytes, const DeviceTimeModel& model) {
    // A fixed turnaround plus the bytes over the link rate, with the sum multiplied by scale; at
    // scale 2 both terms double.
    return (kTurnaroundMicros + static_cast<double>(bytes) / kLinkBytesPerMicro) * model.scale;
}

void SpendDeviceTime(std::size_t bytes) {
    const DeviceTimeModel model = DeviceTime();
    if (!model.real) return;
    // Kept per thread, so each thread pays its own time. The part under a millisecond carries
    // over: 2500 µs owed waits 2 ms and keeps 500.
    thread_local double owedMicros = 0;
    owedMicros += ModelledMicros(bytes, model);
    if (owedMicros < 1000) return;
    const auto ms = static_cast<std::uint64_t>(owedMicros / 1000);
    owedMicros -= static_cast<double>(ms) * 1000;
    // One clock shared by every calling thread, built on first use.
    static platform::SystemClock realClock;
    realClock.Wait(ms);
}

}  // namespace qx::sim
