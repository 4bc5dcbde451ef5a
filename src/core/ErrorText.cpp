#include "core/ErrorText.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <string_view>

namespace brennix::core {

namespace {

struct ErrorText {
    int error;
    std::string_view text;
};

constexpr std::array<ErrorText, 24> error_texts{{
    {.error = ENOENT, .text = "Datei oder Verzeichnis nicht vorhanden"},
    {.error = EACCES, .text = "keine Berechtigung"},
    {.error = EPERM, .text = "nicht erlaubt"},
    {.error = EISDIR, .text = "ist ein Verzeichnis"},
    {.error = ENOTDIR, .text = "ein Teil des Pfades ist kein Verzeichnis"},
    {.error = ENOSPC, .text = "kein Platz mehr auf dem Gerät"},
    {.error = EROFS, .text = "Dateisystem nur lesbar"},
    {.error = EDQUOT, .text = "Speicherkontingent überschritten"},
    {.error = ENAMETOOLONG, .text = "Dateiname zu lang"},
    {.error = EMFILE, .text = "zu viele offene Dateien"},
    {.error = EIO, .text = "Ein-/Ausgabefehler"},
    {.error = ELOOP, .text = "zu viele symbolische Verweise"},
    {.error = ENODEV, .text = "Gerät nicht vorhanden"},
    {.error = ENXIO, .text = "Gerät oder Adresse nicht vorhanden"},
    {.error = EBUSY, .text = "Gerät belegt"},
    {.error = ENOSYS, .text = "vom Kernel nicht unterstützt"},
    {.error = ECONNREFUSED, .text = "Verbindung abgelehnt"},
    {.error = ECONNRESET, .text = "Verbindung von der Gegenseite beendet"},
    {.error = EPIPE, .text = "Gegenseite nicht mehr da"},
    {.error = EAGAIN, .text = "Gegenseite nimmt nichts an"},
    {.error = ETIMEDOUT, .text = "Zeit überschritten"},
    {.error = EINVAL, .text = "ungültiges Argument"},
    {.error = ENOMEM, .text = "kein Speicher mehr"},
    {.error = EBADF, .text = "ungültiger Dateideskriptor"},
}};

}  // namespace

std::string error_text(int error)
{
    for (const auto& e : error_texts)
        if (e.error == error)
            return std::string(e.text);
    if (error == 0)
        return "Ein-/Ausgabefehler";
    return "Systemfehler " + std::to_string(error) + ": " + std::strerror(error);
}

}  // namespace brennix::core
