// A file name shown in a window: the bytes the system names it by, in the
// system's file-name encoding, not the programs' Latin-1 texts; so
// "Linie 3 ü.ini" shows as typed.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <string>

namespace qx::ui {

inline QString FileNameText(const std::string& name) {
    return QFile::decodeName(QByteArray(name.data(), static_cast<qsizetype>(name.size())));
}

}  // namespace qx::ui
