// What the utility's own settings file, Sondrel.ini, costs to load at its
// usual size and grown to 1, 16 and 50 MB: peak resident memory and time,
// each load in a process of its own (see grown_file_bench.h).
//   utility_settings_bench [MB ...]   sizes to grow to, default 1 16 50
#include <unistd.h>

#include <cstdio>
#include <string>

#include "grown_file_bench.h"
#include "utility/utility_settings.h"

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    using namespace qx;
    const fs::path work = fs::temp_directory_path() / ("qx_utility_settings_bench." + std::to_string(::getpid()));
    fs::create_directories(work);
    std::printf("utility settings file: peak resident memory of a process that loads it, above its own start;\n"
                "for a grown file also above the usual file's peak, against its size\n");
    const std::string usual = "[Setting]\r\nEnResetSmart=1\r\nEnRemapRelation=0\r\n";
    bench::ReportFile("Sondrel.ini, the utility's settings load", usual, "[Setting]", work / utility::kSettingsFileName,
                      bench::SizesFromArgs(argc, argv), [&] {
                          const bench::Stopwatch load;
                          utility::LoadUtilitySettings(work);
                          return bench::LoadTimes{load.Ms(), -1};
                      });
    std::error_code ec;
    fs::remove_all(work, ec);
    return 0;
}
