/*
 * Turns the changes a drive model tracks into the records of one journal entry, and replays such
 * records into a model. TakeKeptChanges drains the model's change sets and compares the mode with
 * the one the journal last held. PutKeptChanges then writes one tagged record per listed key,
 * reading each value from the model as it is now. ReplayKeptChanges reads records until the reader
 * runs out. A key whose value is gone becomes a clearing record (a zero sector or an erased page),
 * so replay removes it too.
 */
#include "sim/rack/kept_changes.h"

#include <algorithm>

#include "sim/model/drive_model.h"

namespace qx::sim {
namespace {

// Record tags of a journal entry.
enum Tag : std::uint8_t {
    // Each letter is the byte written as the record's tag, so changing one makes journals already
    // written unreadable.
    kMode = 'M',         // as in the state file
    kSector = 'S',       // LBA, 512 bytes
    kZeroSector = 'Z',   // LBA: reads as zeros again
    kLogPage = 'L',      // key, 512 bytes
    kRegister = 'R',     // address, value
    kPage = 'P',         // page key, length, bytes
    kErasedPage = 'X',   // page key
    kEraseCount = 'E',   // block key, count
    kCodeRam = 'C',      // length, bytes: the whole code RAM (0: none yet)
    kCodeRamPart = 'c',  // piece number, length, bytes
};

void PutMode(const DriveModel& m, Writer& w) {
    w.U8(kMode);
    WriteModeFields(m, w);
}

void PutCodeRam(const DriveModel& m, const KeptChanges& c, Writer& w) {
    // Set when the code RAM's size changed since the last take: the whole RAM is written, and the
    // changed pieces are then skipped.
    if (c.wholeCodeRam) {
        w.U8(kCodeRam);
        w.U32(static_cast<std::uint32_t>(m.codeRam.size()));
        w.Bytes(m.codeRam.data(), m.codeRam.size());
        return;
    }
    for (const std::uint64_t piece : c.codeRamPieces) {
        const std::size_t at = static_cast<std::size_t>(piece) * kCodeRamPiece;
        // A piece past the RAM's current end writes nothing, and the last piece may be short: with
        // a RAM two and a half pieces long, piece 2 writes half a piece.
        if (at >= m.codeRam.size()) continue;
        const std::size_t n = std::min(kCodeRamPiece, m.codeRam.size() - at);
        w.U8(kCodeRamPart);
        w.U32(static_cast<std::uint32_t>(piece));
        w.U32(static_cast<std::uint32_t>(n));
        w.Bytes(m.codeRam.data() + at, n);
    }
}

void PutFlash(const DriveModel& m, const KeptChanges& c, Writer& w) {
    for (const std::uint64_t key : c.pages) {
        const auto it = m.nand.Pages().find(key);
        // A page the flash no longer holds is written as erased, so that replay drops it as well.
        if (it == m.nand.Pages().end()) {
            w.U8(kErasedPage);
            w.U64(key);
            continue;
        }
        w.U8(kPage);
        w.U64(key);
        w.U32(static_cast<std::uint32_t>(it->second.size()));
        w.Bytes(it->second.data(), it->second.size());
    }
    for (const std::uint64_t block : c.erasedBlocks) {
        const auto it = m.eraseCounts.find(block);
        // A block with no erase count in the model writes no record.
        if (it == m.eraseCounts.end()) continue;
        w.U8(kEraseCount);
        w.U64(block);
        w.U32(it->second);
    }
}

Refusal ReplayRecord(DriveModel& m, Reader& r, std::vector<std::uint8_t>& bytes) {
    const std::uint8_t tag = r.U8();
    switch (tag) {
        case kMode: return ReadModeFields(m, r);
        case kSector:
        case kZeroSector: return ReadSectorRecord(m, r, tag == kSector);
        case kLogPage: return ReadLogPageRecord(m, r);
        case kRegister: {
            const std::uint32_t address = r.U32();
            const std::uint8_t value = r.U8();
            return m.registers.Put(address, value) ? kFits : "holds more than 65536 registers (no controller has that many)";
        }
        case kPage:
        case kErasedPage: {
            const std::uint64_t key = r.U64();
            if (!InGeometry(m.cfg, key)) return kOutsideFlash;
            // An erased-page record leaves the shared buffer empty, and that empty buffer is what
            // Put stores for it.
            bytes.clear();
            if (tag == kPage)
                if (const Refusal why = ReadBlob(r, m.nand.PageBytes(), bytes, kLongerPage)) return why;
            m.nand.Put(NandAddress::FromKey(key), bytes);
            return kFits;
        }
        case kEraseCount: return ReadEraseCountRecord(m, r);
        case kCodeRam: return ReadBlob(r, kCodeRamBytes, m.codeRam, kTooMuchCodeRam);
        case kCodeRamPart: {
            // The piece number is widened to 64 bits before multiplying, so the offset cannot wrap
            // before the range check below.
            const std::uint64_t at = static_cast<std::uint64_t>(r.U32()) * kCodeRamPiece;
            if (const Refusal why = ReadBlob(r, kCodeRamPiece, bytes, kTooMuchCodeRam)) return why;
            if (at + bytes.size() > kCodeRamBytes) return kTooMuchCodeRam;
            // When a piece reaches past the current size, the RAM grows to its full kCodeRamBytes,
            // not just to the end of that piece.
            if (m.codeRam.size() < at + bytes.size()) m.codeRam.resize(kCodeRamBytes);
            std::copy(bytes.begin(), bytes.end(), m.codeRam.begin() + static_cast<std::ptrdiff_t>(at));
            return kFits;
        }
        default: return "damaged (a record of no known kind)";
    }
}

}  // namespace

KeptMode KeptModeOf(const DriveModel& m) {
    return {m.state, m.vendorMode, m.maxLba, m.smartEnabled, m.programStatus, m.program, m.codeRam.size()};
}

KeptChanges TakeKeptChanges(DriveModel& m, KeptMode& last) {
    KeptChanges c;
    const KeptMode now = KeptModeOf(m);
    c.mode = now != last;
    // A size change is the only trigger for a whole code RAM write.
    c.wholeCodeRam = now.codeRamBytes != last.codeRamBytes;
    c.sectors = m.sectors.Changed().Take();
    c.logPages = m.changedLogPages.Take();
    c.registers = m.registers.Changed().Take();
    c.pages = m.nand.Changed().Take();
    c.erasedBlocks = m.nand.ErasedBlocks().Take();
    c.codeRamPieces = m.changedCodeRam.Take();
    // Moved on here, at the take, whether or not the caller goes on to write the records.
    last = now;
    return c;
}

void PutKeptChanges(const DriveModel& m, const KeptChanges& c, Writer& w) {
    if (c.mode) PutMode(m, w);
    for (const std::uint64_t lba : c.sectors) {
        const auto it = m.sectors.Stored().find(lba);
        // A sector no longer stored becomes a zero-sector record with only its LBA, and no bytes.
        w.U8(it == m.sectors.Stored().end() ? kZeroSector : kSector);
        w.U64(lba);
        if (it != m.sectors.Stored().end()) w.Bytes(it->second.data(), kSectorSize);
    }
    for (const std::uint64_t key : c.logPages) {
        w.U8(kLogPage);
        w.U32(static_cast<std::uint32_t>(key));
        w.Bytes(m.logPages.at(static_cast<std::uint32_t>(key)).data(), kSectorSize);
    }
    for (const std::uint64_t address : c.registers) {
        w.U8(kRegister);
        w.U32(static_cast<std::uint32_t>(address));
        w.U8(m.registers.Read(static_cast<std::uint32_t>(address)));
    }
    PutFlash(m, c, w);
    PutCodeRam(m, c, w);
}

Refusal ReplayKeptChanges(DriveModel& m, Reader& r) {
    // One buffer is reused by every page and piece record.
    std::vector<std::uint8_t> bytes;
    while (r.More()) {
        const Refusal why = ReplayRecord(m, r, bytes);
        // A truncated read is checked first, so a cut-short record is reported as damage and not
        // as whatever refusal its partial values produced.
        if (!r.Ok()) return "damaged (a journal record is cut short)";
        if (why) return why;
    }
    return kFits;
}

}  // namespace qx::sim
