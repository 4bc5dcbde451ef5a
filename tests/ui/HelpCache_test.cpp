#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/QtUserHost.h"
#include "ui/help/HelpSystem.h"

namespace brennix::ui::test {
namespace {

// The collection folders in a cache folder's brennix/.
QStringList collections(const QString& cache)
{
    return QDir(cache + QStringLiteral("/brennix"))
        .entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}

// Opens the help of `help_file` once, as a start of the program does.
std::vector<std::string> open_help(const QString& help_file)
{
    QtUserHost host;
    std::vector<std::string> boxes;
    host.box_answerer = [&boxes](const QtUserHost::Box& box) {
        boxes.push_back(box.text);
        return core::first_button(box.buttons);
    };
    QtHelpSystem help(help_file.toStdString(), host);
    help.show_context(20);
    return boxes;
}

// The help's collection is kept in $XDG_CACHE_HOME/brennix: a second start
// finds it made and leaves it alone; a changed help file gets its own.
TEST(HelpCache, TheCollectionIsKeptInTheCacheAndMadeAgainOnlyForAChangedHelpFile)
{
    const QByteArray saved = qgetenv("XDG_CACHE_HOME");
    QTemporaryDir cache;
    QTemporaryDir files;
    qputenv("XDG_CACHE_HOME", cache.path().toLocal8Bit());
    const QString help_file = files.filePath(QStringLiteral("brennix.qch"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(BRENNIX_BINARY_DIR "/bin/brennix.qch"), help_file));

    EXPECT_EQ(open_help(help_file), std::vector<std::string>{});
    const QStringList first = collections(cache.path());
    ASSERT_EQ(first.size(), 1);
    EXPECT_TRUE(QFileInfo::exists(cache.path() + QStringLiteral("/brennix/") + first[0] +
                                  QStringLiteral("/brennix.qhc")));

    EXPECT_EQ(open_help(help_file), std::vector<std::string>{});
    EXPECT_EQ(collections(cache.path()), first);

    // A help file is an SQLite database, which ignores bytes past its pages:
    // still readable, but another file.
    {
        QFile f(help_file);
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write(QByteArray(4096, '\0'));
    }
    EXPECT_EQ(open_help(help_file), std::vector<std::string>{});
    EXPECT_EQ(collections(cache.path()).size(), 2);
    qputenv("XDG_CACHE_HOME", saved);
}

}  // namespace
}  // namespace brennix::ui::test
