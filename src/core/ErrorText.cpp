/*
 * Finds the German text for an errno value in a constant table and builds a fallback when no row
 * fits, so the caller gets a text for any number. The table is scanned from the front on each call
 * and nothing is kept between calls. errno itself is not read here: the caller passes the value
 * in, and should take it before another call can overwrite it.
 */
#include "core/ErrorText.h"

#include <array>
#include <cerrno>
#include <string_view>

namespace brennix::core {

namespace {

// The array takes its length from its initialiser, so a new row needs no count changed. The first
// row with a number wins, and a second one for the same number would never be reached. On Linux
// EAGAIN and EWOULDBLOCK are one number, so one row serves both.
struct ErrorText {
    int error;
    // Views a string literal, which lives as long as the program.
    std::string_view text;
};

// Every code the port paths, the driver register and the file commands can
// meet; anything else still gets a German text with its number.
constexpr std::array error_texts{
    ErrorText{.error = ENOENT, .text = "Datei oder Verzeichnis nicht vorhanden"},
    ErrorText{.error = EACCES, .text = "keine Berechtigung"},
    ErrorText{.error = EPERM, .text = "nicht erlaubt"},
    ErrorText{.error = EISDIR, .text = "ist ein Verzeichnis"},
    ErrorText{.error = ENOTDIR, .text = "ein Teil des Pfades ist kein Verzeichnis"},
    ErrorText{.error = ENOSPC, .text = "kein Platz mehr auf dem Gerät"},
    ErrorText{.error = EROFS, .text = "Dateisystem nur lesbar"},
    ErrorText{.error = EDQUOT, .text = "Speicherkontingent überschritten"},
    ErrorText{.error = EFBIG, .text = "Datei zu groß"},
    ErrorText{.error = ENAMETOOLONG, .text = "Dateiname zu lang"},
    ErrorText{.error = EMFILE, .text = "zu viele offene Dateien"},
    ErrorText{.error = ENFILE, .text = "zu viele offene Dateien im System"},
    ErrorText{.error = EEXIST, .text = "schon vorhanden"},
    ErrorText{.error = EBADF, .text = "ungültiger Dateideskriptor"},
    ErrorText{.error = EIO, .text = "Ein-/Ausgabefehler"},
    ErrorText{.error = ELOOP, .text = "zu viele symbolische Verweise"},
    ErrorText{.error = ENODEV, .text = "Gerät nicht vorhanden"},
    ErrorText{.error = ENXIO, .text = "Gerät oder Adresse nicht vorhanden"},
    ErrorText{.error = EBUSY, .text = "Gerät belegt"},
    ErrorText{.error = ENOTTY, .text = "Gerät kennt diese Anfrage nicht"},
    ErrorText{.error = ENOSYS, .text = "vom Kernel nicht unterstützt"},
    ErrorText{.error = ENOEXEC, .text = "kein ausführbares Programm"},
    ErrorText{.error = ETXTBSY, .text = "Programmdatei wird gerade geschrieben"},
    ErrorText{.error = E2BIG, .text = "Argumentliste zu lang"},
    ErrorText{.error = ECHILD, .text = "kein Kindprozess"},
    ErrorText{.error = ESRCH, .text = "kein solcher Prozess oder Dienst"},
    ErrorText{.error = EALREADY, .text = "läuft bereits"},
    ErrorText{.error = EINTR, .text = "durch ein Signal unterbrochen"},
    ErrorText{.error = ENOTSOCK, .text = "kein Socket"},
    ErrorText{.error = ECONNREFUSED, .text = "Verbindung abgelehnt"},
    ErrorText{.error = ECONNRESET, .text = "Verbindung von der Gegenseite beendet"},
    ErrorText{.error = ENOTCONN, .text = "nicht verbunden"},
    ErrorText{.error = EPIPE, .text = "Gegenseite nicht mehr da"},
    ErrorText{.error = EAGAIN, .text = "Gegenseite nimmt nichts an"},
    ErrorText{.error = ETIMEDOUT, .text = "Zeit überschritten"},
    ErrorText{.error = EPROTOTYPE, .text = "falscher Sockettyp"},
    ErrorText{.error = EINVAL, .text = "ungültiges Argument"},
    ErrorText{.error = ENOMEM, .text = "kein Speicher mehr"},
};

}  // namespace

std::string error_text(int error)
{
    for (const auto& e : error_texts)
        if (e.error == error)
            return std::string(e.text);
    // 0 is no error number and has no row; it gets the same words as EIO instead of "unbekannter
    // Systemfehler 0".
    if (error == 0)
        return "Ein-/Ausgabefehler";
    // Keeping the number lets the cause still be looked up: 9999 gives "unbekannter Systemfehler
    // 9999".
    return "unbekannter Systemfehler " + std::to_string(error);
}

}  // namespace brennix::core
