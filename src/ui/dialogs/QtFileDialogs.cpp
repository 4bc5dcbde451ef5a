#include "ui/dialogs/QtFileDialogs.h"

#include <QFile>
#include <QHeaderView>
#include <QSplitter>
#include <QTreeView>

#include <array>

#include "core/Translate.h"
#include "files/ImageFormat.h"
#include "ui/QtText.h"

namespace brennix::ui {

namespace {

struct ImageFilter {
    std::string_view caption;
    files::ImageFormat format;
};

constexpr std::array text_image_filters{
    ImageFilter{.caption = core::tr_mark("Intel-HEX-Dateien"),
                .format = files::ImageFormat::IntelHex},
    ImageFilter{.caption = core::tr_mark("S-Record-Dateien"),
                .format = files::ImageFormat::SRecord},
};

// The extensions the image reader takes for a format, in the upper case the
// binary filter uses; the dialog matches them in any case.
QString patterns_of(files::ImageFormat format)
{
    QStringList patterns;
    for (const std::string_view extension : files::dialog_extensions(format))
        patterns << QStringLiteral("*.") + q(extension).toUpper();
    return patterns.join(QLatin1Char(';'));
}

QString filter_entry(QString caption, const QString& patterns)
{
    // The caption often names its patterns already, "Binärdateien (*.BIN)";
    // Qt reads them from the entry's last parentheses, so they stand there once.
    caption = caption.trimmed();
    if (caption.endsWith(QLatin1Char(')'))) {
        const qsizetype open = caption.lastIndexOf(QLatin1Char('('));
        if (open >= 0)
            caption = caption.left(open).trimmed();
    }
    QStringList list;
    for (const QString& p : patterns.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString pattern = p.trimmed();
        list << (pattern == QLatin1String("*.*") ? QStringLiteral("*") : pattern);
    }
    return caption + QStringLiteral(" (") + list.join(QLatin1Char(' ')) + QLatin1Char(')');
}

bool offers_binary(const QString& entry)
{
    return entry.contains(QLatin1String("*.BIN"), Qt::CaseInsensitive);
}

}  // namespace

QStringList name_filters(std::string_view filter)
{
    const QStringList parts = q(filter).split(QLatin1Char('|'));
    QStringList entries;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
        entries << filter_entry(parts[i], parts[i + 1]);
    return entries;
}

bool asks_for_images(const core::FileDialogRequest& request)
{
    for (const QString& entry : name_filters(request.filter))
        if (offers_binary(entry))
            return true;
    return false;
}

QStringList dialog_filters(const core::FileDialogRequest& request)
{
    QStringList entries;
    for (const QString& entry : name_filters(request.filter)) {
        entries << entry;
        if (offers_binary(entry))
            for (const ImageFilter& f : text_image_filters)
                entries << filter_entry(q(core::tr(f.caption)), patterns_of(f.format));
    }
    return entries;
}

std::unique_ptr<QFileDialog> build_file_dialog(const core::FileDialogRequest& request,
                                               FileDialogKind kind, QWidget* parent)
{
    auto dialog = std::make_unique<QFileDialog>(parent, q(request.title));
    dialog->setOption(QFileDialog::DontUseNativeDialog, true);
    switch (kind) {
    case FileDialogKind::Open:
        dialog->setAcceptMode(QFileDialog::AcceptOpen);
        // A name that does not exist gets through to the load command, which
        // says so itself; without the prompt only existing files are taken.
        dialog->setFileMode(request.prompt_create ? QFileDialog::AnyFile
                                                  : QFileDialog::ExistingFile);
        break;
    case FileDialogKind::Save:
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setFileMode(QFileDialog::AnyFile);
        break;
    }
    // In the program's language; Qt's own dialog speaks it only with a translation.
    dialog->setLabelText(QFileDialog::LookIn, q(core::tr("Suchen in:")));
    dialog->setLabelText(QFileDialog::FileName, q(core::tr("Datei&name:")));
    dialog->setLabelText(QFileDialog::FileType, q(core::tr("Dateityp:")));
    dialog->setLabelText(QFileDialog::Reject, q(core::tr("Abbrechen")));
    switch (kind) {
    case FileDialogKind::Open:
        dialog->setLabelText(QFileDialog::Accept, q(core::tr("Ö&ffnen")));
        break;
    case FileDialogKind::Save:
        dialog->setLabelText(QFileDialog::Accept, q(core::tr("&Speichern")));
        break;
    }
    if (!request.accept_label.empty())
        dialog->setLabelText(QFileDialog::Accept, q(request.accept_label));
    // The save command asks its own question before it replaces a file.
    dialog->setOption(QFileDialog::DontConfirmOverwrite, !request.prompt_overwrite);
    // Qt's defaults cut the type and the date of every file short.
    if (auto* view = dialog->findChild<QTreeView*>()) {
        QHeaderView* header = view->header();
        header->setStretchLastSection(false);
        header->setSectionResizeMode(0, QHeaderView::Stretch);
        for (int column = 1; column < header->count(); ++column)
            header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    }
    if (auto* places = dialog->findChild<QSplitter*>())
        places->setSizes({150, 600});
    const QStringList filters = dialog_filters(request);
    if (!filters.isEmpty())
        dialog->setNameFilters(filters);
    if (!request.directory.empty())
        dialog->setDirectory(QFile::decodeName(request.directory.c_str()));
    if (!request.file_name.empty())
        dialog->selectFile(QFile::decodeName(request.file_name.c_str()));
    return dialog;
}

std::optional<std::string> run_file_dialog(const core::FileDialogRequest& request,
                                           FileDialogKind kind, QWidget* parent)
{
    const auto dialog = build_file_dialog(request, kind, parent);
    if (dialog->exec() != QDialog::Accepted)
        return std::nullopt;
    const QStringList chosen = dialog->selectedFiles();
    if (chosen.isEmpty())
        return std::nullopt;
    return QFile::encodeName(chosen.front()).toStdString();
}

}  // namespace brennix::ui
