#pragma once

#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace brennix::core {

class Catalogue;

// German is the program's own language and every text's key; English comes
// from a catalogue.
enum class Language { German, English };

// The one catalogue every text goes through, chosen once at a program's
// entry, before any other thread runs, and living until it ends. Without one
// (the tests in one process, a missing catalogue) every text stays German.
void use_catalogue(const Catalogue* catalogue);

// The text for the user: `german`'s translation in the chosen language.
// {1}, {2}, ... stand for the arguments, in the order the language puts them.
std::string tr(std::string_view german);
std::string tr(std::string_view german, std::initializer_list<std::string_view> arguments);

// Marks a German text for the catalogues where it cannot be translated yet
// (a table built before the language is chosen); core::tr translates it
// where it is shown.
constexpr const char* tr_mark(const char* german) { return german; }

// Puts the arguments in the places {1}, {2}, ... of `text`.
std::string fill_in(std::string_view text, std::initializer_list<std::string_view> arguments);

// The language a locale name such as "en_US.UTF-8" stands for, if it names one.
std::optional<Language> language_of_locale(std::string_view name);

// The language the environment asks for, as GNU programs read it: the first
// of LANGUAGE (a list, "fr:en"), LC_ALL, LC_MESSAGES and LANG that is set and
// not empty decides; English for en*, German for de* and for any other name
// (C, POSIX, another language).
Language language_from_environment(const std::function<const char*(const char*)>& variable);

}  // namespace brennix::core
