/*
 * Checks each section of a parsed rack description against a fixed table of allowed keys.
 * CheckRackKeys walks the sections in order and stops at the first failure. CheckSection sorts a
 * section into one of three kinds: one of the rack's own, matched by name in kRackSections; a
 * drive's, which holds a path key whatever its name; or neither, which passes untouched. In a
 * checked section every key must be known, and a key may appear once unless it is marked
 * repeatable.
 */
#include "sim/rack/rack_keys.h"

#include <algorithm>
#include <set>
#include <string_view>

#include "sim/rack/drive_config_text.h"

namespace qx::sim {
namespace {

// The keys list holds every key the section accepts, and repeatable holds those among them that
// may stand on several lines. The takes text is quoted in the unknown-key message, so it must be
// edited by hand whenever keys changes.
struct SectionKeys {
    const char* section;
    std::vector<std::string_view> keys;
    std::vector<std::string_view> repeatable;
    const char* takes;   // for the message
};

const SectionKeys kRackSections[] = {
    {"rack", {"version", "log", "device_time", "scale", "bus_mbps", "disk_names"}, {},
     "version, log, device_time, scale, bus_mbps and disk_names"},
    {"usb", {"root", "hub", "port"}, {"root", "hub", "port"}, "root, hub and port lines"},
    {"disks", {"disk"}, {"disk"}, "disk lines"},
};

bool Contains(const std::vector<std::string_view>& list, std::string_view key) {
    return std::find(list.begin(), list.end(), key) != list.end();
}

bool Fail(std::string* error, const std::string& text) {
    if (error) *error = text;
    return false;
}

bool CheckSection(const IniSection& section, std::string* error) {
    const SectionKeys* rack = nullptr;
    for (const SectionKeys& s : kRackSections)
        if (section.name == s.section) rack = &s;
    // Having a path is what makes a section a drive's, so a section named like one of the rack's
    // that also holds a path is refused below rather than checked as either kind.
    const bool drive = section.Find("path").has_value();
    if (!rack && !drive) return true;
    if (rack && drive)
        return Fail(error, "[" + section.name + "] path: a drive's section must not take the name of the rack's own [" +
                               section.name + "]");
    std::set<std::string_view> seen;
    for (const auto& [key, value] : section) {
        const bool known = drive ? key == "path" || key == "fault" || IsDriveConfigKey(key) : Contains(rack->keys, key);
        if (!known)
            return Fail(error, "[" + section.name + "] " + std::string(key) + ": no such key (" +
                                   (drive ? std::string("a drive takes path, fault and the drive keys of the README")
                                          : "[" + section.name + "] takes " + rack->takes) +
                                   ")");
        // Of a drive's keys only fault may repeat. For example, path=a followed by path=b fails on
        // the second line with "given twice".
        const bool repeatable = drive ? key == "fault" : Contains(rack->repeatable, key);
        if (!seen.insert(key).second && !repeatable)
            return Fail(error, "[" + section.name + "] " + std::string(key) + ": given twice (one value only)");
    }
    return true;
}

}  // namespace

bool CheckRackKeys(const std::vector<IniSection>& sections, std::string* error) {
    for (const IniSection& section : sections)
        if (!CheckSection(section, error)) return false;
    return true;
}

}  // namespace qx::sim
