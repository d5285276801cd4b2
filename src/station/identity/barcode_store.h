// The bar-code dialog's OK: what the operator entered goes into the bar-code
// buffers and the port's active record, whichever dialog took it (the Qt one
// or a scripted answer). With [Setting] EnADATAWWN a scanned serial number
// also fetches the drive's WWN from the MES.
#pragma once

#include <cstddef>
#include <string>

#include "station/identity/mes_query.h"
#include "station/ports/port_tables.h"
#include "ui/prompter.h"

namespace qx {
struct GlobalParameter;
}

namespace qx::station {

struct BarcodeState;

struct BarcodeContext {
    BarcodeState& state;
    const GlobalParameter& settings;
    ui::Prompter& prompter;
    const MesClient& mes;
    PortTableHandle& tables = StationPortTables();
};

// The characters of a scanned serial number a drive carries whole: its
// IDENTIFY serial field, and the two more the WWN derivation drops from the
// front ([Setting] EnRudavuzSnToWWN, modes 2 and 3).
std::size_t CarriedBarcodeSnChars(const GlobalParameter& settings);

// What the operator is told of a serial number longer than a drive carries
// before the prompt asks again.
std::string SerialTooLongText(std::size_t length, std::size_t carried);

// Stores the answer for state.InputBoxKind and state.InputBoxPort. A text
// longer than its buffer, or a serial number longer than a drive carries, is
// refused (traced, stored empty) rather than cut, so a wrong code never
// reaches a drive or a log and the next refresh asks again.
void StoreBarcodeAnswer(BarcodeContext& context, const ui::BarcodeAnswer& answer);

// Asks through the prompter for state.InputBoxKind and state.InputBoxPort,
// modally, and stores what OK brings; Cancel stores nothing. A serial number
// longer than a drive carries is refused where it is typed: the operator is
// told why and asked again.
void ShowBarcodeDialog(BarcodeContext& context);

}  // namespace qx::station
