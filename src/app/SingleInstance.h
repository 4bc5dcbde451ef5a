#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace brennix::app {

// One running program per user: an flock() on a lock file at a path fixed
// for the user. The kernel lets go of the lock when its holder dies in any
// way, so a file left behind, empty or holding anything at all, locks no
// one out; only a live holder does. What the file holds (the holder's
// process number) is there for the refusal message only.
class SingleInstance {
public:
    // Takes the lock on every path that can be used; refused when any of
    // them is held. A path that cannot be used (not the user's own file, a
    // symbolic link, a folder that cannot be written) is passed over.
    explicit SingleInstance(const std::vector<std::string>& paths);
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // False when another program holds the lock.
    bool acquired() const { return held_path_.empty(); }
    // The lock file another program holds; empty when acquired.
    const std::string& held_path() const { return held_path_; }
    // The process number the holder wrote into it, when it can be read.
    std::optional<long> holder() const { return holder_; }
    // True when no path could be locked at all: nothing keeps a second
    // program out then. `problems` says why for each path.
    bool unguarded() const { return acquired() && fds_.empty(); }
    const std::vector<std::string>& problems() const { return problems_; }

    // The lock files of user `uid`, independent of the environment
    // (XDG_RUNTIME_DIR, TMPDIR): `runtime_root`/UID/brennix.lock when that
    // folder is the user's own and nobody else may write into it, and
    // always `temp_root`/brennix-UID.lock. Holding both keeps a program
    // started outside a login session (no runtime folder) and one started
    // inside it from running side by side.
    static std::vector<std::string> lock_paths(uid_t uid, const std::string& runtime_root,
                                               const std::string& temp_root);
    // lock_paths for the user running the program, under /run/user and /tmp.
    static std::vector<std::string> default_paths();

private:
    std::vector<int> fds_;
    std::string held_path_;
    std::optional<long> holder_;
    std::vector<std::string> problems_;
};

}  // namespace brennix::app
