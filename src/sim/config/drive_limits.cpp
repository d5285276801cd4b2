/*
 * Checks a drive description against the values that a real drive of the family can give. It
 * returns the first rule broken, as the field's key with a message, or nothing. Three tables drive
 * the check: numeric ranges with an optional power-of-two rule, texts for fixed-size answer
 * fields, and list checks that compare blocks, pages, channels and chip enables with the described
 * geometry. CheckDriveLimits walks the tables in that order and stops at the first break, so every
 * list check runs only on a description whose numbers already lie in range.
 */
#include "sim/config/drive_limits.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace qx::sim {
namespace {

// Clamps to the largest long long, so a value too big for the signed type fails its range check
// instead of turning negative. Example: a capacity of 2^64-1 becomes LLONG_MAX, which is above
// kLargestFlashSectors.
long long Saturated(std::uint64_t v) {
    return static_cast<long long>(std::min<std::uint64_t>(v, std::numeric_limits<long long>::max()));
}

// One number of a drive description and the values a real drive gives it.
struct NumberLimit {
    const char* key;
    // Reads the field as long long; the unsigned 64-bit fields go through Saturated.
    long long (*get)(const DriveConfig&);
    // min and max are both inclusive.
    long long min;
    long long max;
    // When set, the value must also have exactly one bit set.
    bool powerOfTwo;
    const char* what;   // what the number is, for the message
};

// The largest flash of the family (the geometry limits below multiplied):
// a drive offers no more user sectors than that.
constexpr long long kLargestFlashSectors = 4LL * 8 * 16384 * 512 * 32;

// The flash geometry follows the controller's flash type word (sectors per
// page 4..32, pages per block 64..512, halved to 32 for parts that use half
// their pages, blocks per chip enable up to 16384), its channel and bank
// counts (at most 4 channels of 8 chip enables). The block floor is below
// the smallest part's 1024 so that small simulated drives stay light.
constexpr NumberLimit kNumbers[] = {
    {"capacitySectors", [](const DriveConfig& c) { return Saturated(c.capacitySectors); }, 1,
     kLargestFlashSectors, false, "user sectors: the family's largest flash, 4 channels of 8 chip enables of "
     "16384 blocks of 512 pages of 32 sectors"},
    {"sataSpeedBits", [](const DriveConfig& c) -> long long { return c.sataSpeedBits; }, 0, 0xFF, false,
     "an IDENTIFY byte"},
    {"rotationRate", [](const DriveConfig& c) -> long long { return c.rotationRate; }, 0, 0xFFFE, false,
     "the IDENTIFY rotation rate (0xFFFF is reserved)"},
    {"channels", [](const DriveConfig& c) -> long long { return c.channels; }, 1, 4, false, "flash channels"},
    {"ces", [](const DriveConfig& c) -> long long { return c.ces; }, 1, 8, false, "chip enables per channel"},
    {"blocksPerCe", [](const DriveConfig& c) -> long long { return c.blocksPerCe; }, 64, 16384, true,
     "blocks per chip enable"},
    {"pagesPerBlock", [](const DriveConfig& c) -> long long { return c.pagesPerBlock; }, 32, 512, true,
     "pages per block"},
    {"sectorsPerPage", [](const DriveConfig& c) -> long long { return c.sectorsPerPage; }, 4, 32, true,
     "sectors per flash page"},
    {"binFiles", [](const DriveConfig& c) -> long long { return c.binFiles; }, 0, 2, false,
     "firmware files in the code blocks"},
    {"infoSequence", [](const DriveConfig& c) -> long long { return c.infoSequence; }, 0, 0xFFFF, false,
     "the information page's sequence number"},
    {"eraseCountBase", [](const DriveConfig& c) -> long long { return c.eraseCountBase; }, 0, 0xFFFF, false,
     "erases per block"},
    {"dramBytes", [](const DriveConfig& c) { return Saturated(c.dramBytes); }, 0, 1LL << 32, false,
     "bytes of DRAM (32-bit controller addresses)"},
    {"dramStatus", [](const DriveConfig& c) -> long long { return c.dramStatus; }, 0, 0xFF, false, "a status byte"},
    {"busStuckBits", [](const DriveConfig& c) -> long long { return c.busStuckBits; }, 0, 0xFFFF, false,
     "bits of the 16-bit bus"},
    {"busyPolls", [](const DriveConfig& c) -> long long { return c.busyPolls; }, -1, 10000, false,
     "busy answers before an action ends (-1: it never ends)"},
    {"actionStatus", [](const DriveConfig& c) -> long long { return c.actionStatus; }, 0, 0xFF, false,
     "a status byte"},
    {"bootDelayMs", [](const DriveConfig& c) { return Saturated(c.bootDelayMs); }, 0, 60000, false,
     "milliseconds of firmware boot (a drive that never boots is neverBoots=1)"},
    {"volumeLockFailures", [](const DriveConfig& c) -> long long { return c.volumeLockFailures; }, -1, 1000000,
     false, "failed volume locks (-1: every one)"},
};

std::string Text(long long v) { return std::to_string(v); }

// Texts the drive answers in fields of fixed size: a longer one would be
// cut short without a word.
struct TextLimit {
    const char* key;
    // The DriveConfig string that this limit checks.
    std::string DriveConfig::*member;
    // The longest length accepted, in the string's bytes.
    std::size_t max;
    const char* what;
};

const TextLimit kTexts[] = {
    {"chipTag", &DriveConfig::chipTag, 4, "INQUIRY bytes 36 to 39"},
    {"inquiryVendor", &DriveConfig::inquiryVendor, 8, "the INQUIRY vendor field"},
    {"inquiryProduct", &DriveConfig::inquiryProduct, 16, "the INQUIRY product field"},
    {"inquiryRevision", &DriveConfig::inquiryRevision, 4, "the INQUIRY revision field"},
    {"model", &DriveConfig::model, 40, "the IDENTIFY model field"},
    {"loaderModel", &DriveConfig::loaderModel, 40, "the IDENTIFY model field"},
    {"serial", &DriveConfig::serial, 20, "the IDENTIFY serial field"},
    {"firmwareRevision", &DriveConfig::firmwareRevision, 8, "the IDENTIFY firmware field"},
};

std::optional<DriveLimitBreak> CheckText(const TextLimit& limit, const DriveConfig& c) {
    // size() counts bytes, so a text of exactly max bytes passes and one of max + 1 breaks.
    if ((c.*limit.member).size() <= limit.max) return std::nullopt;
    return DriveLimitBreak{limit.key, "must be at most " + std::to_string(limit.max) + " characters (" + limit.what + ")"};
}

// Areas of pages or bytes, [first, first + count): the first pair that
// overlaps, by index.
template <typename Area>
std::optional<std::pair<std::size_t, std::size_t>> Overlap(const std::vector<Area>& areas) {
    // Half-open areas overlap when each starts before the other ends: [5, 8) and [7, 9) overlap,
    // but [5, 8) and [8, 9) do not. An area with count 0 overlaps nothing. Pairs are tried in
    // index order, so the reported pair has the lowest first index.
    for (std::size_t i = 0; i < areas.size(); ++i)
        for (std::size_t j = i + 1; j < areas.size(); ++j)
            if (areas[i].count && areas[j].count && areas[i].first < areas[j].first + areas[j].count &&
                areas[j].first < areas[i].first + areas[i].count)
                return std::pair{i, j};
    return std::nullopt;
}

// A run of pages or bytes, with the name that the message uses.
struct Area {
    std::uint64_t first;
    std::uint64_t count;
    const char* name;
};

constexpr std::size_t kMaxSmartAttributes = 30;   // entries of the SMART data page

std::optional<DriveLimitBreak> CheckNumber(const NumberLimit& limit, const DriveConfig& c) {
    const long long v = limit.get(c);
    const bool inRange = v >= limit.min && v <= limit.max;
    // The range is tested first, and the power-of-two test applies only in range, where every
    // powerOfTwo limit has a positive minimum. Example: pagesPerBlock 384 lies in 32..512 but has
    // two bits set, so it breaks with "must be a power of two from 32 to 512".
    if (inRange && (!limit.powerOfTwo || std::has_single_bit(static_cast<unsigned long long>(v)))) return std::nullopt;
    return DriveLimitBreak{limit.key, std::string(limit.powerOfTwo ? "must be a power of two from " : "must be from ") +
                                          Text(limit.min) + " to " + Text(limit.max) + " (" + limit.what + ")"};
}

// The lists name blocks, pages, channels and chip enables of the drive's
// own flash: each must lie inside the geometry described beside it.
using ListCheck = std::optional<std::string> (*)(const DriveConfig&);

// Example message: "each block must be below blocksPerCe (1024)".
std::string Below(const char* what, const char* key, long long limit) {
    return std::string(what) + " must be below " + key + " (" + Text(limit) + ")";
}

// Channels and chip enables count from 0, so with 4 channels the last one is 3.
bool InChip(const DriveConfig& c, unsigned channel, unsigned ce) { return channel < c.channels && ce < c.ces; }

constexpr const char* kOutsideChips = "each channel and chip enable must be below channels and ces";

// key names the field in the reported break; check returns the message, or nothing when the list
// is acceptable.
struct ListLimit {
    const char* key;
    ListCheck check;
};

const ListLimit kLists[] = {
    {"codeBlocks",
     [](const DriveConfig& c) -> std::optional<std::string> {
         // One to four entries, each checked in order: first against blocksPerCe, then against the
         // entries before it, so the first bad entry decides the message.
         if (c.codeBlocks.empty() || c.codeBlocks.size() > 4) return "must list 1 to 4 code blocks";
         for (std::size_t i = 0; i < c.codeBlocks.size(); ++i) {
             if (c.codeBlocks[i] >= c.blocksPerCe) return Below("each code block", "blocksPerCe", c.blocksPerCe);
             // Searches only the entries before i for a repeat.
             if (std::find(c.codeBlocks.begin(), c.codeBlocks.begin() + static_cast<std::ptrdiff_t>(i),
                           c.codeBlocks[i]) != c.codeBlocks.begin() + static_cast<std::ptrdiff_t>(i))
                 return "must not list a block twice";
         }
         return std::nullopt;
     }},
    {"badBlocks",
     [](const DriveConfig& c) -> std::optional<std::string> {
         // Only the entry at rbegin is compared; in a sorted container that is the largest block,
         // so it stands for all of them.
         if (!c.badBlocks.empty() && *c.badBlocks.rbegin() >= c.blocksPerCe)
             return Below("each block", "blocksPerCe", c.blocksPerCe);
         return std::nullopt;
     }},
    {"failingCes",
     [](const DriveConfig& c) -> std::optional<std::string> {
         // Each entry packs the channel in the high byte and the chip enable in the low byte:
         // 0x0203 is channel 2, chip enable 3.
         for (const std::uint16_t v : c.failingCes)
             if (!InChip(c, v >> 8, v & 0xFFu)) return std::string(kOutsideChips) + " (channel << 8 | chip enable)";
         return std::nullopt;
     }},
    {"laterBadBlocks",
     [](const DriveConfig& c) -> std::optional<std::string> {
         for (const auto& [channel, ce, block, type] : c.laterBadBlocks) {
             if (!InChip(c, channel, ce)) return std::string(kOutsideChips);
             if (block >= c.blocksPerCe) return Below("each block", "blocksPerCe", c.blocksPerCe);
             // Type 2, type 0 and anything above 5 are refused.
             if (type != 1 && type != 3 && type != 4 && type != 5)
                 return "the error type must be 1 (ECC over), 3 (program), 4 (erase) or 5 (ECC fail)";
         }
         return std::nullopt;
     }},
    {"uncorrectablePages",
     [](const DriveConfig& c) -> std::optional<std::string> {
         for (const auto& [block, page] : c.uncorrectablePages) {
             if (block >= c.blocksPerCe) return Below("each block", "blocksPerCe", c.blocksPerCe);
             if (page >= c.pagesPerBlock) return Below("each page", "pagesPerBlock", c.pagesPerBlock);
         }
         return std::nullopt;
     }},
    {"uncorrectableChannelPages",
     [](const DriveConfig& c) -> std::optional<std::string> {
         for (const auto& [channel, block, page] : c.uncorrectableChannelPages) {
             if (channel >= c.channels) return Below("each channel", "channels", c.channels);
             if (block >= c.blocksPerCe) return Below("each block", "blocksPerCe", c.blocksPerCe);
             if (page >= c.pagesPerBlock) return Below("each page", "pagesPerBlock", c.pagesPerBlock);
         }
         return std::nullopt;
     }},
    {"rdtBlock",
     [](const DriveConfig& c) -> std::optional<std::string> {
         if (c.rdtBlock >= c.blocksPerCe) return Below("the block", "blocksPerCe", c.blocksPerCe);
         return std::nullopt;
     }},
    {"rdtBlock",
     [](const DriveConfig& c) -> std::optional<std::string> {
         // A second check under the same key. Block 0 is exempt because the rdtPages check treats
         // it as no log at all.
         if (c.rdtBlock != 0 && std::find(c.codeBlocks.begin(), c.codeBlocks.end(), c.rdtBlock) != c.codeBlocks.end())
             return "the block must not be one of the codeBlocks (they hold the firmware)";
         return std::nullopt;
     }},
    {"rdtPages",
     [](const DriveConfig& c) -> std::optional<std::string> {
         if (c.rdtBlock == 0) return std::nullopt;   // no log: the pages say nothing
         if (c.rdtPages.size() != 6) return "must be six pages: summary, die information, factory first and count, "
                                            "error first and count";
         // Page 0 and the block's last page carry the log's marks.
         const std::vector<Area> areas{{c.rdtPages[0], 1, "the summary"},
                                       {c.rdtPages[1], 1, "the die information"},
                                       {c.rdtPages[2], c.rdtPages[3], "the factory pages"},
                                       {c.rdtPages[4], c.rdtPages[5], "the error pages"}};
         // Allowed pages run from 1 to pagesPerBlock - 2; pagesPerBlock is at least 32 here, so
         // that bound cannot wrap. With 64 pages, a factory area starting at 60 with count 4 ends
         // at 64, past 63, and breaks. Areas with count 0 skip this test and the overlap test.
         for (const Area& a : areas)
             if (a.count && (a.first < 1 || a.first + a.count > c.pagesPerBlock - 1u))
                 return std::string(a.name) + " must lie in pages 1 to " + Text(c.pagesPerBlock - 2) +
                        " (page 0 and the last page of the block hold the log's marks)";
         // The summary and die pages count as one-page areas, so two of the six numbers that name
         // the same page are caught here.
         if (const auto both = Overlap(areas))
             return std::string(areas[both->first].name) + " and " + areas[both->second].name + " must not share a page";
         return std::nullopt;
     }},
    {"smartAttributes",
     [](const DriveConfig& c) -> std::optional<std::string> {
         if (c.smartAttributes.size() > kMaxSmartAttributes)
             return "must be at most " + std::to_string(kMaxSmartAttributes) + " attributes (the SMART data page's entries)";
         // insert returns false for an id already seen, which rejects the repeat.
         std::set<std::uint64_t> ids;
         for (const auto& [id, value, threshold, raw] : c.smartAttributes) {
             // The raw value must fit in 48 bits, that is, be below 2^48.
             if (id < 1 || id > 0xFF || value > 0xFF || threshold > 0xFF || raw >= (1ull << 48))
                 return "each attribute must be id 1..255, value and threshold 0..255, a 48-bit raw value";
             if (!ids.insert(id).second) return "must not give attribute " + std::to_string(id) + " twice";
         }
         return std::nullopt;
     }},
    {"dramLayout",
     [](const DriveConfig& c) -> std::optional<std::string> {
         static constexpr const char* kNames[] = {"the system information", "the erase counts", "the error log",
                                                  "the UART log"};
         std::vector<Area> areas;
         // dramLayout holds four first/count pairs in the order of kNames. Each area must be
         // non-empty and end at or below both 2^32 and dramBytes, and no two areas may overlap.
         for (std::size_t i = 0; i < 4; ++i) {
             const Area a{c.dramLayout[2 * i], c.dramLayout[2 * i + 1], kNames[i]};
             if (a.count == 0) return std::string(a.name) + " must not be empty";
             if (a.first + a.count > (1ull << 32)) return std::string(a.name) + " must end within 32-bit addresses";
             if (a.first + a.count > c.dramBytes) return std::string(a.name) + " must end within dramBytes (" +
                                                         std::to_string(c.dramBytes) + ")";
             areas.push_back(a);
         }
         if (const auto both = Overlap(areas))
             return std::string(areas[both->first].name) + " and " + areas[both->second].name + " must not overlap";
         return std::nullopt;
     }},
    {"flashId",
     [](const DriveConfig& c) -> std::optional<std::string> {
         if (c.flashId.empty() || c.flashId.size() > 8) return "must be 1 to 8 bytes";
         return std::nullopt;
     }},
    {"volumeUsedBytes",
     [](const DriveConfig& c) -> std::optional<std::string> {
         // capacitySectors is at most 2^33 by the time this runs, so the byte count stays within
         // 2^42.
         if (c.volumeUsedBytes > c.capacitySectors * 512) return "must not exceed what the drive holds (capacitySectors)";
         return std::nullopt;
     }},
};

}  // namespace

std::optional<DriveLimitBreak> CheckDriveLimits(const DriveConfig& cfg) {
    // Numbers first, then texts, then lists. Only the first break is returned, so a description
    // with several faults shows them one at a time.
    for (const NumberLimit& limit : kNumbers)
        if (auto broken = CheckNumber(limit, cfg)) return broken;
    for (const TextLimit& limit : kTexts)
        if (auto broken = CheckText(limit, cfg)) return broken;
    for (const ListLimit& list : kLists)
        if (auto why = list.check(cfg)) return DriveLimitBreak{list.key, std::move(*why)};
    return std::nullopt;
}

}  // namespace qx::sim
