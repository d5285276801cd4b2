/*
 * Drives a simulated rack by running the qxrack program with subcommands on one folder, and keeps
 * its own list of drives whose port and plugged state follow what it asked for. Make must run
 * first, since it creates the folder and the drives that Plug, Break, Mend and On use. Each step
 * returns false at the first failed command, with that command line and its output in why when one
 * is given.
 */
#include "soak/soak_rack.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include "soak/station_records.h"

namespace qx::soak {
namespace {

// Drive n gets a four-digit, zero-padded number and prod_ssd or prod_sata; for example, n=7 over
// USB gives ...prod_ssd#0007#{...}.
std::string DrivePath(int n, bool usb) {
    char path[128];
    std::snprintf(path, sizeof path, "\\\\?\\usbstor#disk&ven_qx&prod_%s#%04d#{53f56307-b6bf-11d0-94f2-00a0c91efb8b}",
                  usb ? "ssd" : "sata", n);
    return path;
}

}  // namespace

// Success means exit status zero; the output is used only in the failure message.
bool SoakRack::Run(const std::vector<std::string>& arguments, std::string* why) {
    std::string out;
    if (RunProgram(qxrack_, arguments, &out) == 0) return true;
    if (why) {
        *why = "qxrack";
        for (const auto& a : arguments) *why += " " + a;
        *why += ": " + out;
    }
    return false;
}

bool SoakRack::Make(int ports, int plugged, std::mt19937& rng, std::string* why) {
    ports_ = ports;
    if (!Run({"create", folder_}, why)) return false;
    int n = 0;
    // Two rounds give each port two drives, so ports=4 makes drives 1 to 8. Only drives from the
    // first round on ports up to plugged start plugged.
    for (int round = 0; round < 2; ++round) {
        for (int port = 1; port <= ports; ++port) {
            SoakDrive drive;
            drive.port = port;
            drive.usb = std::uniform_int_distribution<int>(0, 1)(rng) == 1;
            drive.path = DrivePath(++n, drive.usb);
            drive.plugged = round == 0 && port <= plugged;
            std::vector<std::string> add = {"add", folder_, drive.path};
            // The first drive gets no port or --unplugged option, so its state is set by the
            // unplug below instead.
            if (n > 1) {
                add.push_back("--port");
                add.push_back("0." + std::to_string(port));
                if (!drive.plugged) add.push_back("--unplugged");
            }
            for (const char* key : {"state=loader", "vendorMode=1", "busyPolls=0", "capacitySectors=262144"})
                add.push_back(key);
            add.push_back("serial=QXLOAD" + std::to_string(n));
            if (drive.usb) {
                add.push_back("frontEnd=usb");
                add.push_back("chipTag=q814");
            }
            if (!Run(add, why)) return false;
            // The first drive made the hub on port 0.1, plugged: put it as meant.
            if (n == 1 && !drive.plugged && !Run({"unplug", folder_, drive.path}, why)) return false;
            drives_.push_back(drive);
        }
    }
    return true;
}

bool SoakRack::NameDisksByPort(std::string* why) {
    const std::string file = folder_ + "/rack.ini";
    std::stringstream text;
    text << std::ifstream(file, std::ios::binary).rdbuf();
    std::string all = text.str();
    // at + 10 is just past the newline of the ten-character "version=1\n", so the new line follows
    // it.
    const auto at = all.find("version=1\n");
    if (at == std::string::npos) {
        if (why) *why = file + " has no [rack] version=1 line";
        return false;
    }
    all.insert(at + 10, "disk_names=port\n");
    std::ofstream(file, std::ios::binary | std::ios::trunc) << all;
    // Read back by qxrack: a refused line shows here, not in the station.
    return Run({"list", folder_}, why);
}

// The record changes only when qxrack succeeds, so a failed command leaves it as it was.
bool SoakRack::Plug(SoakDrive& drive, bool plugged, std::string* why) {
    if (!Run({plugged ? "plug" : "unplug", folder_, drive.path}, why)) return false;
    drive.plugged = plugged;
    return true;
}

bool SoakRack::Break(const SoakDrive& drive, const std::vector<std::string>& fault, std::string* why) {
    std::vector<std::string> arguments = {"break", folder_, drive.path};
    arguments.insert(arguments.end(), fault.begin(), fault.end());
    return Run(arguments, why);
}

bool SoakRack::Mend(const SoakDrive& drive, std::string* why) { return Run({"mend", folder_, drive.path}, why); }

// Returns the first drive listed that is plugged on this port, or null if none is.
SoakDrive* SoakRack::On(int port) {
    for (auto& d : drives_)
        if (d.port == port && d.plugged) return &d;
    return nullptr;
}

}  // namespace qx::soak
