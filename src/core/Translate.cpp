/*
 * Sends each text through the one chosen catalogue, fills in its arguments, and works out the
 * wanted language from the environment. Both tr forms return their own string, so callers need not
 * care whether the catalogue or their own text supplied it. The pointer has no lock, hence it must
 * be set before other threads call tr.
 */
#include "core/Translate.h"

#include "core/Catalogue.h"

namespace brennix::core {

namespace {
const Catalogue* chosen = nullptr;
}

void use_catalogue(const Catalogue* catalogue) { chosen = catalogue; }

std::string tr(std::string_view german) { return std::string(chosen ? chosen->find(german) : german); }

std::string tr(std::string_view german, std::initializer_list<std::string_view> arguments)
{
    return fill_in(chosen ? chosen->find(german) : german, arguments);
}

std::string fill_in(std::string_view text, std::initializer_list<std::string_view> arguments)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Only a single digit counts: "{10}" stays as it stands, and so does "{3}" when two
        // arguments are given.
        if (text[i] == '{' && i + 2 < text.size() && text[i + 1] >= '1' && text[i + 1] <= '9' &&
            text[i + 2] == '}') {
            const std::size_t n = static_cast<std::size_t>(text[i + 1] - '1');
            if (n < arguments.size()) {
                // Appended text is not scanned again, so an argument containing "{1}" appears
                // literally.
                out += *(arguments.begin() + n);
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

std::optional<Language> language_of_locale(std::string_view name)
{
    // "en_US.UTF-8" is cut to "en"; without a separator the whole name is compared.
    const std::string_view language = name.substr(0, name.find_first_of("_.@"));
    if (language == "en")
        return Language::English;
    if (language == "de")
        return Language::German;
    return std::nullopt;
}

Language language_from_environment(const std::function<const char*(const char*)>& variable)
{
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = variable(name);
        if (!value || !*value)
            continue;
        std::string_view list = value;
        // LANGUAGE lists the languages in the order wanted; the first we
        // speak wins. The other variables hold one locale name.
        while (!list.empty()) {
            const std::size_t colon = name == std::string_view("LANGUAGE") ? list.find(':') : list.npos;
            if (auto language = language_of_locale(list.substr(0, colon)))
                return *language;
            list = colon == list.npos ? std::string_view{} : list.substr(colon + 1);
        }
        // The first variable set decides even if it names no known language: LANGUAGE=fr gives
        // German despite LANG=en_US.
        return Language::German;
    }
    return Language::German;
}

}  // namespace brennix::core
