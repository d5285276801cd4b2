#include "station/run/scanned_serials.h"

namespace qx::station {

bool ScannedSerialsUnique(PortTableHandle& tables, const PortIdentity& identity) {
    for (int a = 0; a < tables.Limit(); ++a)
        for (int b = a + 1; b < tables.Limit(); ++b) {
            if (!tables.Active(a).Connected || !tables.Active(b).Connected) continue;
            if (identity.PortBarcodeSerial(a) == identity.PortBarcodeSerial(b)) return false;
        }
    return true;
}

}  // namespace qx::station
