#pragma once

#include <QString>

#include <optional>

class QMimeData;

namespace brennix::ui {

// The local file a drag carries, when it carries exactly one; a folder, a
// remote address or several files are not an image file to load.
std::optional<QString> dropped_file(const QMimeData* data);

}  // namespace brennix::ui
