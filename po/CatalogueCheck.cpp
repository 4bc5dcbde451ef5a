// Run by the build: every text the sources hand to the translation call has
// an English translation, and each translation keeps its German text's
// placeholders ({1}, %s, %d ...), its \r line breaks and its & accelerators,
// so that no argument is dropped or doubled and no menu loses its key.
// Usage: brennix-catalogue-check KEYS.mo TRANSLATIONS.mo (KEYS: every German
// text the sources use, each its own translation).

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "core/Catalogue.h"

namespace {

std::vector<std::string> marks(std::string_view text)
{
    std::vector<std::string> found;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '{' && i + 2 < text.size() && text[i + 2] == '}' && text[i + 1] >= '1' && text[i + 1] <= '9') {
            found.emplace_back(text.substr(i, 3));
            i += 2;
        } else if (c == '%') {
            std::size_t end = i + 1;
            while (end < text.size() && std::string_view("-+#0123456789.*lhz").find(text[end]) != std::string_view::npos)
                ++end;
            if (end < text.size())
                found.emplace_back(text.substr(i, end - i + 1));
            i = end;
        } else if (c == '\r') {
            found.emplace_back("\\r");
        } else if (c == '&') {
            if (i + 1 < text.size() && text[i + 1] == '&')
                ++i;
            else
                found.emplace_back("&");
        }
    }
    std::sort(found.begin(), found.end());
    return found;
}

std::string joined(const std::vector<std::string>& list)
{
    std::string out;
    for (const auto& m : list)
        out += (out.empty() ? "" : " ") + m;
    return out.empty() ? "(keine)" : out;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "Aufruf: brennix-catalogue-check SCHLÜSSEL.mo ÜBERSETZUNG.mo\n");
        return 2;
    }
    brennix::core::Catalogue keys;
    brennix::core::Catalogue translations;
    if (!keys.add_file(argv[1]) || !translations.add_file(argv[2])) {
        std::fprintf(stderr, "brennix-catalogue-check: %s oder %s ist kein Katalog.\n", argv[1], argv[2]);
        return 2;
    }
    std::vector<std::string> faults;
    for (const auto& [german, unused] : keys.entries()) {
        if (!translations.contains(german)) {
            faults.push_back("ohne Übersetzung: \"" + std::string(german) + "\"");
            continue;
        }
        const auto want = marks(german);
        const auto have = marks(translations.find(german));
        if (want != have)
            faults.push_back("Platzhalter " + joined(have) + " statt " + joined(want) + ": \"" +
                             std::string(german) + "\"");
    }
    std::sort(faults.begin(), faults.end());
    for (const auto& f : faults)
        std::fprintf(stderr, "%s: %s\n", argv[2], f.c_str());
    return faults.empty() ? 0 : 1;
}
