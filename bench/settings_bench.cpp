// What the station's settings files cost to load (and save) at their usual
// size and grown to 1, 16 and 50 MB: peak resident memory and times, each
// load in a process of its own (see grown_file_bench.h).
//   QXMPTOOL.ini  through the station's settings load (CRC line, settings
//                 record, part list, log folder, yield counters) and save;
//                 the usual file is the one a save of the defaults writes;
//                 also grown by one line of that size
//   Style.cs      the panel layout's load and save (50 panels)
//   QXSSD.log     the yield counters' load and save
//   Flash.ini     the flash part list's load (the one beside the program)
//   rack.ini      the simulated rack's load (8 drives; a file grown past
//                 the loader's 4 MB is refused unread, so its peak is given
//                 above the process's start),
//                 and its text through the rack's INI parser alone, whatever
//                 its size
//
//   settings_bench [MB ...]   sizes to grow to, default 1 16 50
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "grown_file_bench.h"
#include "qxlib/settings/flash_config.h"
#include "qxlib/settings/global_parameter.h"
#include "qxlib/settings/settings_file.h"
#include "sim/rack/ini_text.h"
#include "sim/rack/rack_ini_file.h"
#include "sim/rack/sim_rack.h"
#include "station/flash_part_list.h"
#include "station/panels/style_layout.h"
#include "station/panels/yield_file.h"
#include "station/settings/settings_load.h"
#include "station/settings/settings_window_state.h"
#include "ui/unattended_prompter.h"

namespace {

using namespace qx;
using bench::LoadTimes;
using bench::Stopwatch;
namespace fs = std::filesystem;

constexpr int kPanels = 50;
constexpr int kRackDrives = 8;

std::string UsualSettings(const fs::path& work) {
    auto settings = std::make_unique<GlobalParameter>();
    auto config = std::make_unique<FlashConfig>();
    LoadGlobalParameter(work / "none.ini", *settings, *config);
    SaveGlobalParameter(work / "defaults.ini", *settings, *config);
    return bench::ReadWhole(work / "defaults.ini");
}

LoadTimes StationSettings(const fs::path& folder, const fs::path& file) {
    auto settings = std::make_unique<GlobalParameter>();
    auto config = std::make_unique<FlashConfig>();
    FlashPartList parts;
    station::SettingsWindowState window;
    window.ProgramFolder = folder.string() + "/";
    station::SettingsStores stores{*settings, *config, parts, window};
    std::FILE* quiet = std::fopen("/dev/null", "w");
    ui::UnattendedPrompter prompter(quiet);
    LoadTimes times;
    std::string crc;
    const Stopwatch load;
    if (station::LoadSettingsFile(file.string(), stores, prompter, crc)) station::FinishSettingsLoad(stores);
    times.loadMs = load.Ms();
    const Stopwatch save;
    station::SaveSettingsFile(file.string(), stores, prompter);
    times.saveMs = save.Ms();
    std::fclose(quiet);
    return times;
}

std::vector<station::PanelRect> Panels() {
    std::vector<station::PanelRect> panels;
    for (int i = 0; i < kPanels; ++i) panels.push_back({(i % 10) * 120, (i / 10) * 90, 118, 88});
    return panels;
}

LoadTimes StyleLayout(const fs::path& file) {
    LoadTimes times;
    const Stopwatch load;
    const auto layout = station::LoadStyleLayout(file, kPanels);
    times.loadMs = load.Ms();
    const Stopwatch save;
    station::SaveStyleLayout(file, Panels(), layout ? layout->Main : station::MainGeometry{});
    times.saveMs = save.Ms();
    return times;
}

LoadTimes Yield(const std::string& logDir) {
    auto settings = std::make_unique<GlobalParameter>();
    LoadTimes times;
    const Stopwatch load;
    station::LoadYield(logDir, *settings);
    times.loadMs = load.Ms();
    ++settings->TotalTestCount;
    const Stopwatch save;
    station::SaveYield(logDir, *settings);
    times.saveMs = save.Ms();
    return times;
}

LoadTimes PartList(const fs::path& folder) {
    FlashPartList list;
    std::string why;
    const Stopwatch load;
    LoadFlashPartList(folder, "Flash.ini", list, &why);
    return {load.Ms(), -1};
}

std::string UsualRack(const fs::path& folder) {
    sim::SimRack rack;
    for (int i = 1; i <= kRackDrives; ++i) {
        char path[96];
        std::snprintf(path, sizeof path,
                      "\\\\?\\usbstor#disk&ven_qx&prod_bench#%04d#{53f56307-b6bf-11d0-94f2-00a0c91efb8b}", i);
        rack.AddDrive(path, sim::DriveConfig{});
    }
    rack.SaveState(folder.string());
    return bench::ReadWhole(sim::RackIniPath(folder.string()));
}

LoadTimes RackLoad(const fs::path& folder) {
    const Stopwatch load;
    sim::SimRack::LoadFolder(folder.string());
    return {load.Ms(), -1};
}

LoadTimes RackParser(const fs::path& file) {
    const Stopwatch load;
    const std::string text = bench::ReadWhole(file);
    const auto sections = sim::ParseIni(text);
    return {load.Ms(), -1};
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<double> sizes = bench::SizesFromArgs(argc, argv);
    const fs::path bin = fs::read_symlink("/proc/self/exe").parent_path();
    const fs::path work = fs::temp_directory_path() / ("qx_settings_bench." + std::to_string(::getpid()));
    fs::create_directories(work / "station");
    fs::create_directories(work / "rack");
    SetPcIniPath(work / "pc.ini");
    std::error_code ec;
    fs::copy_file(bin / "Flash.ini", work / "station" / "Flash.ini", ec);
    const std::string flashIni = bench::ReadWhole(work / "station" / "Flash.ini");

    std::printf("settings files: peak resident memory of a process that loads (and saves) each,\n"
                "above its own start; for a grown file also above the usual file's peak, against its size\n");
    const fs::path station = work / "station";
    bench::ReportFile("QXMPTOOL.ini, the station's settings load and save", UsualSettings(work), "[Setting]",
                      station / "QXMPTOOL.ini", sizes,
                      [&] { return StationSettings(station, station / "QXMPTOOL.ini"); }, 0,
                      {bench::Growth::Section, bench::Growth::LongName, bench::Growth::ReadSection,
                       bench::Growth::OneLine});
    {
        station::SaveStyleLayout(work / "Style.cs", Panels(), station::MainGeometry{});
        bench::ReportFile("Style.cs, the panel layout's load and save", bench::ReadWhole(work / "Style.cs"), "[Style]",
                          station / "Style.cs", sizes, [&] { return StyleLayout(station / "Style.cs"); });
    }
    bench::ReportFile("QXSSD.log, the yield counters' load and save",
                      "[TestRecord]\r\nTotalTestCount=1200\r\nNumberOfPass=1187\r\n", "[TestRecord]",
                      station / "QXSSD.log", sizes, [&] { return Yield(station.string() + "/"); });
    bench::ReportFile("Flash.ini, the flash part list's load", flashIni, "[Vendor]", station / "Flash.ini", sizes,
                      [&] { return PartList(station); });
    const fs::path rack = work / "rack";
    const std::string usualRack = UsualRack(rack);
    bench::ReportFile("rack.ini, the simulated rack's load (refused over 4 MB)", usualRack, "[rack]",
                      sim::RackIniPath(rack.string()), sizes, [&] { return RackLoad(rack); }, sim::kRackIniLimit);
    bench::ReportFile("rack.ini, its text through the rack's INI parser alone", usualRack, "[rack]",
                      sim::RackIniPath(rack.string()), sizes,
                      [&] { return RackParser(sim::RackIniPath(rack.string())); });
    fs::remove_all(work, ec);
    return 0;
}
