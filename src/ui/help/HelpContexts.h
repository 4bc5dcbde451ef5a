#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "core/Translate.h"

namespace brennix::ui {

// Where each help context of the program opens, as a page of the help file.
// The same number is the identifier "ctxNNN" of an index keyword on that page,
// so any viewer of the help file finds the page by the number too.
struct HelpPage {
    int context;
    std::string_view page;  // inside the help file's folder
};

inline constexpr std::array help_pages{
    HelpPage{.context = 20, .page = "index.html"},
    HelpPage{.context = 110, .page = "datei.html"},
    HelpPage{.context = 120, .page = "datei-laden.html"},
    HelpPage{.context = 140, .page = "datei-speichern.html"},
    HelpPage{.context = 150, .page = "datei-speichern-als.html"},
    HelpPage{.context = 160, .page = "datei-loeschen.html"},
    HelpPage{.context = 170, .page = "datei-ende.html"},
    HelpPage{.context = 210, .page = "typ.html"},
    HelpPage{.context = 220, .page = "typ-28dil.html"},
    HelpPage{.context = 230, .page = "typ-32dil.html"},
    HelpPage{.context = 240, .page = "typ-32dil-eeprom.html"},
    HelpPage{.context = 250, .page = "typ-29ee.html"},
    HelpPage{.context = 310, .page = "modus.html"},
    HelpPage{.context = 320, .page = "modus-auto.html"},
    HelpPage{.context = 330, .page = "modus-50ms.html"},
    HelpPage{.context = 340, .page = "modus-1ms-4x.html"},
    HelpPage{.context = 350, .page = "modus-1ms-3x.html"},
    HelpPage{.context = 360, .page = "modus-1ms-1x.html"},
    HelpPage{.context = 370, .page = "modus-quick.html"},
    HelpPage{.context = 380, .page = "modus-10ms-eep.html"},
    HelpPage{.context = 410, .page = "puffer.html"},
    HelpPage{.context = 420, .page = "puffer-loeschen.html"},
    HelpPage{.context = 430, .page = "puffer-anfang.html"},
    HelpPage{.context = 440, .page = "puffer-ende.html"},
    HelpPage{.context = 450, .page = "puffer-fuellen.html"},
    HelpPage{.context = 460, .page = "puffer-kopieren.html"},
    HelpPage{.context = 470, .page = "puffer-verschieben.html"},
    HelpPage{.context = 480, .page = "puffer-suchen.html"},
    HelpPage{.context = 490, .page = "puffer-weiter-suchen.html"},
    HelpPage{.context = 500, .page = "puffer-gehe-zu-adresse.html"},
    HelpPage{.context = 510, .page = "puffer-offset.html"},
    HelpPage{.context = 520, .page = "puffer-marken.html"},
    HelpPage{.context = 610, .page = "optionen.html"},
    HelpPage{.context = 620, .page = "optionen-lesen.html"},
    HelpPage{.context = 630, .page = "optionen-vergleichen.html"},
    HelpPage{.context = 640, .page = "optionen-leertest.html"},
    HelpPage{.context = 650, .page = "optionen-bit-test.html"},
    HelpPage{.context = 660, .page = "optionen-pruefsumme.html"},
    HelpPage{.context = 670, .page = "optionen-programmieren.html"},
    HelpPage{.context = 680, .page = "optionen-einzelbyte.html"},
    HelpPage{.context = 690, .page = "optionen-loeschen-28xx.html"},
    HelpPage{.context = 700, .page = "optionen-loeschen-29xx.html"},
    HelpPage{.context = 810, .page = "extras.html"},
    HelpPage{.context = 820, .page = "extras-druckerport.html"},
    HelpPage{.context = 830, .page = "extras-brennertest.html"},
    HelpPage{.context = 840, .page = "extras-reset.html"},
    HelpPage{.context = 850, .page = "extras-leertest-beim-programmieren.html"},
    HelpPage{.context = 860, .page = "extras-neue-epromtypen.html"},
    HelpPage{.context = 910, .page = "hilfe.html"},
    HelpPage{.context = 920, .page = "hilfe-inhalt.html"},
    HelpPage{.context = 930, .page = "hilfe-info.html"},
};

// The context of the main window and of "&Inhalt"; a request for a number
// the table does not know opens it too.
inline constexpr int main_help_context = 20;

// Each language has a help file of its own, with the same pages under the
// same names; the build puts both beside the programs. A viewer may hold both
// at once, so their project files give them namespaces of their own, and one
// folder.
constexpr std::string_view help_file_name(core::Language language)
{
    switch (language) {
    case core::Language::German:
        return "brennix.qch";
    case core::Language::English:
        return "brennix-en.qch";
    }
    return "brennix.qch";
}

constexpr std::string_view help_namespace(core::Language language)
{
    switch (language) {
    case core::Language::German:
        return "brennix.help";
    case core::Language::English:
        return "brennix.help.en";
    }
    return "brennix.help";
}

inline constexpr std::string_view help_folder = "doc";

constexpr std::optional<std::string_view> help_page(int context)
{
    for (const HelpPage& p : help_pages)
        if (p.context == context)
            return p.page;
    return std::nullopt;
}

static_assert([] {
    for (std::size_t i = 1; i < help_pages.size(); ++i)
        if (help_pages[i - 1].context >= help_pages[i].context)
            return false;
    return help_page(main_help_context).has_value();
}(), "each context once, in rising order, and the main window's among them");

}  // namespace brennix::ui
