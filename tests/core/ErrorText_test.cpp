/*
 * Pins the German wording that error_text gives for errno values, and the fallback for codes
 * without a text of their own.
 */
#include <gtest/gtest.h>

#include <cerrno>

#include "core/ErrorText.h"

using brennix::core::error_text;

TEST(ErrorText, SystemCodesOfThePortPathsInGerman)
{
    struct Case {
        int error;
        const char* text;
    };
    // The ENXIO, EIO and EACCES texts also end message boxes expected in BinaryFile_test.cpp, so a
    // new wording has to change there too. The streamed c.error tells which row failed.
    for (const Case& c : {Case{ENOENT, "Datei oder Verzeichnis nicht vorhanden"},
                         Case{EACCES, "keine Berechtigung"}, Case{EPERM, "nicht erlaubt"},
                         Case{ENXIO, "Gerät oder Adresse nicht vorhanden"},
                         Case{ENODEV, "Gerät nicht vorhanden"}, Case{EBUSY, "Gerät belegt"},
                         Case{ECONNREFUSED, "Verbindung abgelehnt"},
                         Case{ENOTSOCK, "kein Socket"}, Case{EIO, "Ein-/Ausgabefehler"},
                         Case{EINVAL, "ungültiges Argument"},
                         Case{ETIMEDOUT, "Zeit überschritten"},
                         Case{EPIPE, "Gegenseite nicht mehr da"},
                         Case{ECONNRESET, "Verbindung von der Gegenseite beendet"},
                         Case{ENOEXEC, "kein ausführbares Programm"},
                         Case{ENOSYS, "vom Kernel nicht unterstützt"}})
        EXPECT_EQ(error_text(c.error), c.text) << c.error;
}

TEST(ErrorText, UnknownCodesKeepTheirNumber)
{
    // The number goes into the text with its sign, so a code without an entry can still be looked
    // up.
    EXPECT_EQ(error_text(4095), "unbekannter Systemfehler 4095");
    EXPECT_EQ(error_text(-3), "unbekannter Systemfehler -3");
    // A failure that left no code behind.
    EXPECT_EQ(error_text(0), "Ein-/Ausgabefehler");
}
