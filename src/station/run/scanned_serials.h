// The serial numbers scanned for the connected drives must differ: one
// scanned twice would be written to two drives.
#pragma once

#include "station/ports/port_tables.h"
#include "station/run/port_identity.h"

namespace qx::station {

inline constexpr char kMsgSerialNotUnique[] = "The SN isn't unique";

// False when two connected ports hold equal scanned serial numbers.
bool ScannedSerialsUnique(PortTableHandle& tables, const PortIdentity& identity);

}  // namespace qx::station
