/*
 * Turns an errno value into a sentence for the user. A constant table pairs the codes with marked
 * German texts, and error_text searches it and passes the match through tr, so the language is
 * settled at the moment of the call and not when the table is built. Codes without a row fall
 * through to a general text that carries the number.
 */
#include "core/ErrorText.h"

#include <array>
#include <cerrno>
#include <string_view>

#include "core/Translate.h"

namespace brennix::core {

namespace {

// One row of the table. It holds no translated text, since a compile-time table exists before a
// language has been chosen.
struct ErrorText {
    int error;
    // The German original, which is also the catalogue key: changing a letter here without
    // changing the catalogue makes this message fall back to German.
    std::string_view text;
};

// Every code the port paths, the driver register and the file commands can
// meet; anything else still gets a text of ours with its number.
constexpr std::array error_texts{
    ErrorText{.error = ENOENT, .text = tr_mark("Datei oder Verzeichnis nicht vorhanden")},
    ErrorText{.error = EACCES, .text = tr_mark("keine Berechtigung")},
    ErrorText{.error = EPERM, .text = tr_mark("nicht erlaubt")},
    ErrorText{.error = EISDIR, .text = tr_mark("ist ein Verzeichnis")},
    ErrorText{.error = ENOTDIR, .text = tr_mark("ein Teil des Pfades ist kein Verzeichnis")},
    ErrorText{.error = ENOSPC, .text = tr_mark("kein Platz mehr auf dem Gerät")},
    ErrorText{.error = EROFS, .text = tr_mark("Dateisystem nur lesbar")},
    ErrorText{.error = EDQUOT, .text = tr_mark("Speicherkontingent überschritten")},
    ErrorText{.error = EFBIG, .text = tr_mark("Datei zu groß")},
    ErrorText{.error = ENAMETOOLONG, .text = tr_mark("Dateiname zu lang")},
    ErrorText{.error = EMFILE, .text = tr_mark("zu viele offene Dateien")},
    ErrorText{.error = ENFILE, .text = tr_mark("zu viele offene Dateien im System")},
    ErrorText{.error = EEXIST, .text = tr_mark("schon vorhanden")},
    ErrorText{.error = EBADF, .text = tr_mark("ungültiger Dateideskriptor")},
    ErrorText{.error = EIO, .text = tr_mark("Ein-/Ausgabefehler")},
    ErrorText{.error = ELOOP, .text = tr_mark("zu viele symbolische Verweise")},
    ErrorText{.error = ENODEV, .text = tr_mark("Gerät nicht vorhanden")},
    ErrorText{.error = ENXIO, .text = tr_mark("Gerät oder Adresse nicht vorhanden")},
    ErrorText{.error = EBUSY, .text = tr_mark("Gerät belegt")},
    ErrorText{.error = ENOTTY, .text = tr_mark("Gerät kennt diese Anfrage nicht")},
    ErrorText{.error = ENOSYS, .text = tr_mark("vom Kernel nicht unterstützt")},
    ErrorText{.error = ENOEXEC, .text = tr_mark("kein ausführbares Programm")},
    ErrorText{.error = ETXTBSY, .text = tr_mark("Programmdatei wird gerade geschrieben")},
    ErrorText{.error = E2BIG, .text = tr_mark("Argumentliste zu lang")},
    ErrorText{.error = ECHILD, .text = tr_mark("kein Kindprozess")},
    ErrorText{.error = ESRCH, .text = tr_mark("kein solcher Prozess oder Dienst")},
    ErrorText{.error = EALREADY, .text = tr_mark("läuft bereits")},
    ErrorText{.error = EINTR, .text = tr_mark("durch ein Signal unterbrochen")},
    ErrorText{.error = ENOTSOCK, .text = tr_mark("kein Socket")},
    ErrorText{.error = ECONNREFUSED, .text = tr_mark("Verbindung abgelehnt")},
    ErrorText{.error = ECONNRESET, .text = tr_mark("Verbindung von der Gegenseite beendet")},
    ErrorText{.error = ENOTCONN, .text = tr_mark("nicht verbunden")},
    ErrorText{.error = EPIPE, .text = tr_mark("Gegenseite nicht mehr da")},
    ErrorText{.error = EAGAIN, .text = tr_mark("Gegenseite nimmt nichts an")},
    ErrorText{.error = ETIMEDOUT, .text = tr_mark("Zeit überschritten")},
    ErrorText{.error = EPROTOTYPE, .text = tr_mark("falscher Sockettyp")},
    ErrorText{.error = EINVAL, .text = tr_mark("ungültiges Argument")},
    ErrorText{.error = ENOMEM, .text = tr_mark("kein Speicher mehr")},
};

}  // namespace

// Takes the code as an argument and does not read errno, so the caller has to save errno before
// another call overwrites it.
std::string error_text(int error)
{
    // A linear search, where the first matching row wins; the order of the rows matters only if
    // two codes share a number on some platform.
    for (const auto& e : error_texts)
        if (e.error == error)
            return tr(e.text);
    // Zero has no row and would otherwise be reported as unknown error 0. It shares its text, and
    // so its translation, with EIO.
    if (error == 0)
        return tr("Ein-/Ausgabefehler");
    // On Linux EDOM (33) has no row, so without a catalogue the result is "unbekannter
    // Systemfehler 33". The temporary number string lives until tr has returned its own copy.
    return tr("unbekannter Systemfehler {1}", {std::to_string(error)});
}

}  // namespace brennix::core
