// The soak's rack: a few drives on the ports of one root hub, behind the
// SATA bridge or on the controller's own USB, with a second drive waiting
// beside each port (pull one, plug the other: a swap; a port empty at the
// start: a new drive), and what the soak meant for each drive.
#pragma once

#include <random>
#include <set>
#include <string>
#include <vector>

namespace qx::soak {

struct SoakDrive {
    std::string path;
    int port = 0;             // 1-based, the port it sits beside
    bool usb = false;         // the controller's own USB, else the bridge
    bool plugged = false;
    std::set<std::string> meant;   // every code typed for it, right ones only
    std::string code;         // the code the station holds for it now ("" none)
    bool wrong = false;       // that code is another port's (a duplicate)
    bool asked = false;       // a right code was typed since its plug (or the station's start)
    bool inRound = false;     // it was on its port at some START
    bool passedLast = false;  // its last row passed and nothing since touched it
    bool produced = false;    // on its port at a START before a firmware update (else in its loader)
    std::set<std::string> logged;   // the serials its rows gave it (it may carry one)
};

class SoakRack {
public:
    SoakRack(std::string qxrack, std::string folder) : qxrack_(std::move(qxrack)), folder_(std::move(folder)) {}

    // ports ports, the first `plugged` of them with a drive on; drives'
    // front ends drawn from rng. False (with why) when qxrack refuses.
    bool Make(int ports, int plugged, std::mt19937& rng, std::string* why);
    // Every USB disk listed and opened under its hub port's name, whichever
    // drive sits there, as Linux's by-path names are ("[rack] disk_names=port").
    bool NameDisksByPort(std::string* why);

    bool Plug(SoakDrive& drive, bool plugged, std::string* why);
    bool Break(const SoakDrive& drive, const std::vector<std::string>& fault, std::string* why);
    bool Mend(const SoakDrive& drive, std::string* why);

    std::vector<SoakDrive>& Drives() { return drives_; }
    // The drive on port now, or null.
    SoakDrive* On(int port);
    int Ports() const { return ports_; }
    const std::string& Folder() const { return folder_; }
    const std::string& Tool() const { return qxrack_; }

private:
    bool Run(const std::vector<std::string>& arguments, std::string* why);

    std::string qxrack_;
    std::string folder_;
    int ports_ = 0;
    std::vector<SoakDrive> drives_;
};

}  // namespace qx::soak
