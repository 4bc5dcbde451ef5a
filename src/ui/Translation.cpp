/*
 * Loads Qt's German qtbase catalogue and hands it to the application, reporting whether both steps
 * worked.
 */
#include "ui/Translation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace brennix::ui {

bool install_german_translation(QCoreApplication& application)
{
    // Parented to the application because installTranslator() does not take ownership.
    auto* translator = new QTranslator(&application);
    if (!translator->load(QLocale(QLocale::German), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

}  // namespace brennix::ui
