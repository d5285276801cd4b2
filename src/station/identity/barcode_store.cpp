/*
 * Stores a bar-code answer for the kind and port held in BarcodeState. ShowBarcodeDialog asks
 * through the prompter and hands what OK brings to StoreBarcodeAnswer. With BarCodeInputMode 1,
 * one shared serial buffer and one shared PPID buffer serve every port, and the record's serial
 * and PPID are left alone. A WWN always goes to the port's buffer and record. A scanned serial
 * with EnADATAWWN also starts the MES WWN query for that port.
 */
#include "station/identity/barcode_store.h"

#include <algorithm>
#include <optional>
#include <span>
#include <string>

#include "qxlib/base/debug_print.h"
#include "qxlib/settings/global_parameter.h"
#include "station/identity/barcode_buffers.h"
#include "station/identity/barcode_request.h"
#include "station/identity/drive_serial.h"

namespace qx::station {
namespace {

// Clears the buffer, then copies the text when it fits with its terminator.
void Store(std::span<char> buffer, const std::string& text) {
    // Cleared first, so a refused text leaves the buffer empty rather than holding an older code.
    // The terminator needs a byte: a 21-byte buffer takes up to 20 characters and refuses 21.
    std::fill(buffer.begin(), buffer.end(), '\0');
    if (text.size() >= buffer.size()) {
        DebugPrint("######### - bar code \"%s\" is longer than %zu characters, not taken", text.c_str(),
                   buffer.size() - 1);
        return;
    }
    std::copy(text.begin(), text.end(), buffer.begin());
}

std::string TextOf(std::span<const char> buffer) {
    // Up to the first NUL, or the whole buffer when it holds none.
    return {buffer.data(), static_cast<std::size_t>(std::find(buffer.begin(), buffer.end(), '\0') - buffer.begin())};
}

bool AsksForSerial(int kind) { return kind == kBarcodeSn || kind == kBarcodeSnPpid; }

}  // namespace

std::size_t CarriedBarcodeSnChars(const GlobalParameter& settings) {
    constexpr std::size_t kDroppedByDerivation = 2;
    // Modes 2 and 3 of the derivation drop two leading characters, so they allow two more. That is
    // 20 otherwise, and 22 with EnRudavuzSnToWWN and mode 2 or 3.
    const bool drops = settings.EnRudavuzSnToWWN && (settings.RudavuzSnToWWNMode == 2 || settings.RudavuzSnToWWNMode == 3);
    return kCarriedSerialChars + (drops ? kDroppedByDerivation : 0);
}

std::string SerialTooLongText(std::size_t length, std::size_t carried) {
    return "The SN is longer than " + std::to_string(carried) + " characters (" + std::to_string(length) +
           ")!! Please Input the SN again.";
}

void StoreBarcodeAnswer(BarcodeContext& context, const ui::BarcodeAnswer& answer) {
    BarcodeState& b = context.state;
    const int kind = b.InputBoxKind;
    const int port = b.InputBoxPort;
    // A kind outside kBarcodeSn..kBarcodeSnPpid, or a port outside the table, stores nothing.
    if (kind < kBarcodeSn || kind > kBarcodeSnPpid || port < 0 || port >= kPortCount) return;
    const bool shared = context.settings.BarCodeInputMode == 1;
    const auto p = static_cast<std::size_t>(port);
    PortRecord& rec = context.tables.Active(port);

    if (kind == kBarcodeSn || kind == kBarcodeSnPpid) {
        std::span<char> sn = shared ? std::span<char>(b.SharedBarcodeSN) : std::span<char>(b.PortBarcodeSN[p]);
        // The drive's limit is checked before Store, so a serial that fits the buffer but not the
        // drive is refused too.
        if (answer.text1.size() > CarriedBarcodeSnChars(context.settings)) {
            DebugPrint("######### - SN \"%s\" is longer than a drive carries, not taken", answer.text1.c_str());
            Store(sn, "");
        } else {
            Store(sn, answer.text1);
        }
        // The record copies the buffer, not the answer, so a refused serial clears the record's
        // serial as well.
        if (!shared) Store(rec.SerialNumber, TextOf(sn));
        DebugPrint("######### - SN is %s", TextOf(sn).c_str());
    }
    if (kind == kBarcodeWwn) {
        Store(b.PortBarcodeWWN[p], answer.text1);
        Store(rec.Wwn, TextOf(b.PortBarcodeWWN[p]));
        DebugPrint("######### - WWN is %s", TextOf(b.PortBarcodeWWN[p]).c_str());
    }
    if (kind == kBarcodePpid || kind == kBarcodeSnPpid) {
        // A combined SN and PPID answer carries the PPID in its second text.
        const std::string& text = kind == kBarcodePpid ? answer.text1 : answer.text2;
        std::span<char> ppid = shared ? std::span<char>(b.SharedBarcodePPID) : std::span<char>(b.PortBarcodePPID[p]);
        Store(ppid, text);
        if (!shared) Store(rec.Ppid, TextOf(ppid));
        DebugPrint("######### - PPID is %s", TextOf(ppid).c_str());
    }
    // The MES is asked with what was stored, so a refused serial asks nothing.
    if (kind == kBarcodeSn && context.settings.EnADATAWWN) {
        const std::string sn = TextOf(shared ? std::span<const char>(b.SharedBarcodeSN) : std::span<const char>(b.PortBarcodeSN[p]));
        if (!sn.empty()) MesWwnQuery(sn, port, context.mes, b, context.prompter, context.tables);
    }
}

void ShowBarcodeDialog(BarcodeContext& context) {
    BarcodeState& b = context.state;
    const int kind = b.InputBoxKind;
    const int port = b.InputBoxPort;
    if (kind < kBarcodeSn || kind > kBarcodeSnPpid || port < 0 || port >= kPortCount) return;
    const ui::BarcodeRequest request = BarcodeRequestFor(kind, port, context.settings.BarCodeInputMode == 1);
    const std::size_t carried = CarriedBarcodeSnChars(context.settings);
    // Open until OK brings a code that can be taken or the operator cancels;
    // the box between two askings belongs to the dialog too.
    b.DialogVisible = true;
    std::optional<ui::BarcodeAnswer> answer;
    // The loop ends on Cancel, on a kind that carries no serial, or on a serial within the carried
    // length. With a limit of 20, a 21-character serial gets the warning and the prompt again.
    while ((answer = context.prompter.Barcode(request)) && AsksForSerial(kind) && answer->text1.size() > carried) {
        DebugPrint("######### - SN \"%s\" is longer than a drive carries, asked again", answer->text1.c_str());
        context.prompter.Warning(SerialTooLongText(answer->text1.size(), carried));
    }
    b.DialogVisible = false;
    if (answer) StoreBarcodeAnswer(context, *answer);
}

}  // namespace qx::station
