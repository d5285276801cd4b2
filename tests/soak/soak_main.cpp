// The soak: operators' shifts on the station, one per seed, each a number
// of rounds; prints a line per shift and the seed of every violation.
//   soak_driver --work DIR [--seed S ...] [--seeds FIRST COUNT] [--rounds R]
//               [--bin DIR] [--station PROGRAM] [--source DIR]
// QX_HAND_TIMEOUT (seconds) sets the limit that catches a hang; with
// QX_SOAK_VERBOSE set every event is printed as it comes.
#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "soak/soak_shift.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    qx::soak::ShiftOptions base;
    base.bin = QX_BIN_DIR;
    base.station = QX_SOAK_STATION;
    base.source = QX_SOURCE_DIR;
    if (const char* limit = std::getenv("QX_HAND_TIMEOUT"); limit && std::atoi(limit) > 0)
        base.hangLimitMs = std::atoi(limit) * 1000;
    base.verbose = std::getenv("QX_SOAK_VERBOSE") != nullptr;
    std::vector<std::uint32_t> seeds;
    std::string work;
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        const bool more = i + 1 < argc;
        if (word == "--seed" && more) {
            seeds.push_back(static_cast<std::uint32_t>(std::strtoul(argv[++i], nullptr, 10)));
        } else if (word == "--seeds" && i + 2 < argc) {
            const auto first = static_cast<std::uint32_t>(std::strtoul(argv[++i], nullptr, 10));
            const int count = std::atoi(argv[++i]);
            for (int n = 0; n < count; ++n) seeds.push_back(first + static_cast<std::uint32_t>(n));
        } else if (word == "--rounds" && more) {
            base.rounds = std::atoi(argv[++i]);
        } else if (word == "--work" && more) {
            work = argv[++i];
        } else if (word == "--bin" && more) {
            base.bin = argv[++i];
        } else if (word == "--station" && more) {
            base.station = argv[++i];
        } else if (word == "--source" && more) {
            base.source = argv[++i];
        } else {
            std::fprintf(stderr, "soak: unknown or incomplete argument %s\n", word.c_str());
            return 2;
        }
    }
    if (work.empty() || base.rounds < 1) {
        std::fprintf(stderr,
                     "usage: soak_driver --work DIR [--seed S ...] [--seeds FIRST COUNT] [--rounds R] [--bin DIR] "
                     "[--station PROGRAM] [--source DIR]\n");
        return 2;
    }
    if (seeds.empty()) seeds.push_back(1);
    // The station runs from its own folder: every path it is given is whole.
    work = std::filesystem::absolute(work).lexically_normal().string();
    int failed = 0;
    for (const std::uint32_t seed : seeds) {
        qx::soak::ShiftOptions options = base;
        options.seed = seed;
        options.work = work + "/seed" + std::to_string(seed);
        qx::soak::Shift shift(options);
        const bool kept = shift.Run();
        const auto& t = shift.Tally();
        std::printf("soak: seed=%u rounds=%d restarts=%d rows=%d violations=%d%s\n", seed, t.rounds, t.restarts, t.rows,
                    t.violations, kept ? "" : " FAILED");
        std::fflush(stdout);
        if (!kept) ++failed;
    }
    return failed == 0 ? 0 : 1;
}
