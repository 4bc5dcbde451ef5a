#pragma once

#include <QFileDialog>
#include <QStringList>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/UserHost.h"

namespace brennix::ui {

enum class FileDialogKind { Open, Save };

// "caption|patterns|caption|patterns" as the file commands give it, into
// Qt's "caption (patterns)" entries. Patterns separated by ';' are listed
// with spaces; "*.*" becomes "*", since a name here need not have a dot.
QStringList name_filters(std::string_view filter);

// The request asks for image files when it offers "*.BIN".
bool asks_for_images(const core::FileDialogRequest& request);

// The filters the dialog shows: the request's own, and for image files
// Intel HEX and S-record after the binary entry, since the desktop reads
// and writes those as well.
QStringList dialog_filters(const core::FileDialogRequest& request);

// A file dialog set up from the request and not yet run: title, filters,
// proposed name, start folder and prompts. Qt's own dialog, not the
// desktop's, so that it looks and behaves the same everywhere.
std::unique_ptr<QFileDialog> build_file_dialog(const core::FileDialogRequest& request,
                                               FileDialogKind kind, QWidget* parent = nullptr);

// Runs the dialog modally: the chosen path, or nullopt when cancelled.
std::optional<std::string> run_file_dialog(const core::FileDialogRequest& request,
                                           FileDialogKind kind, QWidget* parent = nullptr);

}  // namespace brennix::ui
