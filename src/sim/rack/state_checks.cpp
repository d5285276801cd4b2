/*
 * Reads a state file's records into a drive model, checking each against the drive's configuration
 * and returning a refusal text, or kFits when it fits. A truncated read is not refused here: the
 * Reader's Ok flag carries it, so the caller checks Ok after each record. WriteModeFields writes
 * the same bytes ReadModeFields reads.
 */
#include "sim/rack/state_checks.h"

#include "sim/model/drive_model.h"

namespace qx::sim {

// The length is checked before the resize, so a damaged length never allocates more than limit.
Refusal ReadBlob(Reader& r, std::size_t limit, std::vector<std::uint8_t>& out, Refusal tooLong) {
    const std::uint32_t n = r.U32();
    if (!r.Ok()) return kFits;   // cut short: the caller says so
    if (n > limit) return tooLong;
    out.resize(n);
    r.Bytes(out.data(), n);
    return kFits;
}

bool InGeometry(const DriveConfig& c, std::uint64_t key) {
    // Rebuilding the key from the decoded address catches keys carrying bits FromKey drops.
    const NandAddress a = NandAddress::FromKey(key);
    return a.Key() == key && a.channel < c.channels && a.ce < c.ces && a.block < c.blocksPerCe &&
           a.page < c.pagesPerBlock;
}

Refusal ReadModeFields(DriveModel& m, Reader& r) {
    const std::uint8_t state = r.U8();
    if (state > static_cast<std::uint8_t>(ControllerState::Firmware)) return "holds a controller state no drive has";
    m.state = static_cast<ControllerState>(state);
    m.vendorMode = r.U8() != 0;
    m.maxLba = r.U64();
    // maxLba is the last sector, so capacity 1000 allows 0 to 999.
    if (m.maxLba >= m.cfg.capacitySectors) return "holds a last LBA past the described capacity (capacitySectors)";
    m.smartEnabled = r.U8() != 0;
    m.programStatus = r.U8();
    const std::uint8_t program = r.U8();
    if (program > static_cast<std::uint8_t>(ProgramKind::Test)) return "holds a program kind no drive runs";
    m.program = static_cast<ProgramKind>(program);
    return kFits;
}

// Same field order as ReadModeFields, byte for byte.
void WriteModeFields(const DriveModel& m, Writer& w) {
    w.U8(static_cast<std::uint8_t>(m.state));
    w.U8(m.vendorMode ? 1 : 0);
    w.U64(m.maxLba);
    w.U8(m.smartEnabled ? 1 : 0);
    w.U8(m.programStatus);
    w.U8(static_cast<std::uint8_t>(m.program));
}

Refusal ReadSectorRecord(DriveModel& m, Reader& r, bool withBytes) {
    const std::uint64_t lba = r.U64();
    if (lba >= m.cfg.capacitySectors) return kPastCapacity;
    Sector sector{};
    if (withBytes) r.Bytes(sector.data(), sector.size());
    m.sectors.Write(lba, sector);
    return kFits;
}

Refusal ReadLogPageRecord(DriveModel& m, Reader& r) {
    const std::uint32_t key = r.U32();
    r.Bytes(m.logPages[key].data(), kSectorSize);
    return kFits;
}

Refusal ReadEraseCountRecord(DriveModel& m, Reader& r) {
    const std::uint64_t key = r.U64();
    // The key is checked before the count is read.
    if (!InGeometry(m.cfg, key)) return kEraseCountOutside;
    m.eraseCounts[key] = r.U32();
    return kFits;
}

}  // namespace qx::sim
