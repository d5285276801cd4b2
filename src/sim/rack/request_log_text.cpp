/*
 * Renders a snapshot of the request log as text, one line per request: its path, its route, the
 * command bytes in hex and, when it can be found, the ATA command byte.
 * AppendRequestLogFromEnvironment appends that text to the file named by QX_SIM_REQUEST_LOG. When
 * the append fails, it reports on stderr the step that failed and does not change the program's
 * outcome.
 */
#include "sim/rack/request_log_text.h"

#include <fcntl.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/file_open.h"
#include "platform/write_all.h"

namespace qx::sim {
namespace {

// These are the SCSI opcodes of ATA PASS-THROUGH(12) and (16), which carry the ATA command byte at
// CDB offsets 9 and 14 respectively.
constexpr std::uint8_t kSat12 = 0xA1;
constexpr std::uint8_t kSat16 = 0x85;

std::string Hex(const std::uint8_t* bytes, std::size_t count) {
    std::string out;
    char b[4];
    for (std::size_t i = 0; i < count; ++i) {
        // The 4-byte buffer holds two hex digits plus the terminator.
        std::snprintf(b, sizeof b, "%02X", bytes[i]);
        out += b;
    }
    return out;
}

}  // namespace

std::string RequestLogText(const RequestLog& log) {
    std::string text;
    for (const LoggedRequest& r : log.Snapshot()) {
        text += r.path;
        if (r.route == Route::Ata) {
            text += " ata " + Hex(r.current.data(), r.current.size()) + " ata=" + Hex(&r.current[platform::kTfCommand], 1);
        } else {
            text += " scsi " + Hex(r.cdb.data(), r.cdb.size());
            // The size is checked before the opcode, so the offset read always lies inside the
            // CDB.
            if (r.cdb.size() >= 12 && r.cdb[0] == kSat12) text += " ata=" + Hex(&r.cdb[9], 1);
            if (r.cdb.size() >= 16 && r.cdb[0] == kSat16) text += " ata=" + Hex(&r.cdb[14], 1);
        }
        text += '\n';
    }
    return text;
}

void AppendRequestLogFromEnvironment(const RequestLog& log) {
    const char* file = std::getenv("QX_SIM_REQUEST_LOG");
    if (file == nullptr || *file == '\0') return;
    // Asked for by name: a log that did not get there is said, never lost
    // without a word. The program's own exit status is its round's.
    int err = 0;
    // step names the last call attempted, so the stderr message says where the append stopped.
    const char* step = "open";
    platform::FileHandle out = platform::OpenRegularFile(file, O_WRONLY | O_CREAT | O_APPEND, &err);
    if (out.IsOpen()) {
        step = "write";
        if (platform::WriteAll(out.Fd(), RequestLogText(log), &err)) {
            step = "close";
            if (out.Close(&err)) return;
        }
    }
    std::fprintf(stderr, "the request log was not appended to %s (%s)\n", file,
                 err < 0 ? platform::FileErrorText(err).c_str()
                         : (std::string(step) + ": " + platform::FileErrorText(err)).c_str());
}

}  // namespace qx::sim
