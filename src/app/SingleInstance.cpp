#include "app/SingleInstance.h"

#include <QDir>
#include <QStandardPaths>

namespace brennix::app {

SingleInstance::SingleInstance(const QString& lock_path)
    : lock_(std::make_unique<QLockFile>(lock_path))
{
    // Only a dead owner makes a lock stale, never its age: a program may run for days.
    lock_->setStaleLockTime(0);
    acquired_ = lock_->tryLock(0);
}

QString SingleInstance::default_path()
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        dir = QDir::tempPath();
    return QDir(dir).filePath(QStringLiteral("brennix.lock"));
}

}  // namespace brennix::app
