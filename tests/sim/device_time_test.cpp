// The rack's device-time option: read from [rack], and what one request
// costs when it is on.
#include <gtest/gtest.h>

#include "sim/rack/device_time.h"
#include "support/comma_locale.h"

namespace qx::sim {
namespace {

// Each case builds a [rack] section by adding its pairs in order, reads it into a fresh model and
// checks either the refusal or all three fields. The first case gives the defaults of an empty
// section: device time off, scale 1, bus_mbps 0. A scale of 0 is refused while a bus_mbps of 0 is
// taken; a negative or unreadable number is refused.
TEST(DeviceTime, OptionsOfTheRackSection) {
    struct Case {
        std::vector<std::pair<std::string, std::string>> values;
        bool ok;
        bool real;
        double scale;
        // Defaulted so the cases that never name bus_mbps can leave it out and still expect 0.
        double busMbps = 0;
    };
    const std::vector<Case> cases = {
        {{}, true, false, 1.0},
        {{{"device_time", "real"}}, true, true, 1.0},
        {{{"device_time", "none"}, {"scale", "4"}}, true, false, 4.0},
        {{{"device_time", "real"}, {"scale", "0.25"}}, true, true, 0.25},
        {{{"device_time", "fast"}}, false, false, 1.0},
        {{{"device_time", "real"}, {"scale", "0"}}, false, false, 1.0},
        {{{"device_time", "real"}, {"scale", "2x"}}, false, false, 1.0},
        {{{"bus_mbps", "480"}}, true, false, 1.0, 480},
        {{{"bus_mbps", "0"}}, true, false, 1.0, 0},
        {{{"bus_mbps", "-1"}}, false, false, 1.0},
        {{{"bus_mbps", "fast"}}, false, false, 1.0},
    };
    for (const Case& c : cases) {
        IniSection rack{"rack", {}};
        for (const auto& [key, value] : c.values) rack.Add(key, value);
        DeviceTimeModel model;
        std::string error;
        EXPECT_EQ(DeviceTimeFromIni(rack, model, &error), c.ok) << error;
        // A refused section only has to give a non-empty error; whatever the failed read left in
        // the model is not compared.
        if (!c.ok) {
            EXPECT_FALSE(error.empty());
            continue;
        }
        EXPECT_EQ(model.real, c.real);
        EXPECT_DOUBLE_EQ(model.scale, c.scale);
        EXPECT_DOUBLE_EQ(model.busMbps, c.busMbps);
    }
}

// A rack.ini says scale=0.5 on every PC: a locale with a decimal comma
// neither refuses it nor takes 0,5 in its place.
TEST(DeviceTime, TheRackNumbersTakeADotUnderAnyLocale) {
    // The key picks which field comes back. The error pointer is null, so DeviceTimeFromIni must
    // accept having nowhere to write its reason.
    const auto read = [](const char* key, const char* value, double& out) {
        IniSection rack{"rack", {}};
        rack.Add(key, value);
        DeviceTimeModel model;
        const bool ok = DeviceTimeFromIni(rack, model, nullptr);
        out = std::string(key) == "scale" ? model.scale : model.busMbps;
        return ok;
    };
    for (const char* name : qx::test::kCommaLocales) {
        qx::test::CommaLocale locale(name);
        // GTEST_SKIP leaves the whole test, so the locales after one that is not generated are not
        // tried either.
        if (!locale.active()) GTEST_SKIP() << name << " is not generated here";
        double v = 0;
        EXPECT_TRUE(read("scale", "0.5", v)) << name;
        EXPECT_DOUBLE_EQ(v, 0.5) << name;
        EXPECT_FALSE(read("scale", "0,5", v)) << name;
        EXPECT_TRUE(read("bus_mbps", "480.5", v)) << name;
        EXPECT_DOUBLE_EQ(v, 480.5) << name;
        EXPECT_FALSE(read("bus_mbps", "480,5", v)) << name;
    }
}

TEST(DeviceTime, ARequestCostsItsTurnaroundAndItsDataScaled) {
    // Worked costs in microseconds: 0 bytes is the 200 turnaround alone; 65536 bytes add 65536/40
    // = 1638.4; 512 bytes add 12.8, and scale 0.5 halves the sum, giving 212.8 × 0.5 = 106.4.
    EXPECT_DOUBLE_EQ(ModelledMicros(0, {true, 1.0}), 200.0);
    EXPECT_DOUBLE_EQ(ModelledMicros(64 * 1024, {true, 1.0}), 200.0 + 65536.0 / 40.0);
    EXPECT_DOUBLE_EQ(ModelledMicros(512, {true, 0.5}), (200.0 + 12.8) * 0.5);
}

}  // namespace
}  // namespace qx::sim
