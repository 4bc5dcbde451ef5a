/*
 * Picks the path of the single local file out of a drag, or nothing when the drag does not fit.
 */
#include "ui/window/FileDrop.h"

#include <QFileInfo>
#include <QMimeData>
#include <QUrl>

namespace brennix::ui {

std::optional<QString> dropped_file(const QMimeData* data)
{
    if (data == nullptr || !data->hasUrls())
        return std::nullopt;
    const QList<QUrl> urls = data->urls();
    // An empty list fails the size test, so front() is not reached.
    if (urls.size() != 1 || !urls.front().isLocalFile())
        return std::nullopt;
    const QString path = urls.front().toLocalFile();
    if (QFileInfo(path).isDir())
        return std::nullopt;
    return path;
}

}  // namespace brennix::ui
