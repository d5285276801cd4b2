// Texts laid out in columns of characters (hex dumps, tables written as
// text, tab-stopped lines) keep their columns only in a font whose
// characters are all equally wide as it draws them. What the font says of
// itself does not count: some fonts of equally wide characters do not set
// the fixed-pitch flag.
//
// Header only, like layout_check.h: the station's and the utility's form
// tests include it.
#pragma once

#include <gtest/gtest.h>

#include <QFont>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QString>

#include <string>

namespace qx::test {

// Every printable ASCII character as wide as any other in font, and a row
// as wide as the sum of its characters.
inline void ExpectEquallyWideCharacters(const QFont& font, const std::string& what) {
    SCOPED_TRACE(what + " in " + QFontInfo(font).family().toStdString());
    const QFontMetricsF m(font);
    const qreal cell = m.horizontalAdvance(QLatin1Char('0'));
    QString printable;
    for (char c = ' '; c <= '~'; ++c) {
        printable += QLatin1Char(c);
        EXPECT_DOUBLE_EQ(m.horizontalAdvance(QString(QLatin1Char(c))), cell) << "'" << c << "'";
    }
    EXPECT_DOUBLE_EQ(m.horizontalAdvance(printable), cell * static_cast<qreal>(printable.size()));
}

}  // namespace qx::test
