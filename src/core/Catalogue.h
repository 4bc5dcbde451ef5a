#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace brennix::core {

// The translations of one language, read from compiled message catalogues
// (the .mo files msgfmt writes). The German text is the key; a text the
// catalogue lacks stays German. Our own reader rather than the C library's:
// that one needs the locale installed on the machine and follows it, where
// the language here is chosen by the environment's names and --lang alone.
class Catalogue {
public:
    // Adds the entries of one catalogue file; answers false (and adds
    // nothing) for a file that cannot be read or is no catalogue.
    bool add_file(const std::string& path);
    // The same for a catalogue's bytes.
    bool add_bytes(std::string bytes);

    // The translation of `german`, or `german` itself.
    std::string_view find(std::string_view german) const;
    bool contains(std::string_view german) const;
    std::size_t size() const { return entries_.size(); }
    const std::unordered_map<std::string_view, std::string_view>& entries() const { return entries_; }

private:
    // The files' bytes stay here; the map's views point into them.
    std::vector<std::string> files_;
    std::unordered_map<std::string_view, std::string_view> entries_;
};

}  // namespace brennix::core
