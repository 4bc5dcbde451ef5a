#pragma once

#include <QLockFile>
#include <QString>

#include <memory>

namespace brennix::app {

// One running program per user: a lock file in the user's runtime folder.
// A lock left by a program that died is taken over.
class SingleInstance {
public:
    explicit SingleInstance(const QString& lock_path);
    // False when another program holds the lock.
    bool acquired() const { return acquired_; }

    // The lock file in the user's runtime folder.
    static QString default_path();

private:
    std::unique_ptr<QLockFile> lock_;
    bool acquired_ = false;
};

}  // namespace brennix::app
