/*
 * Tests the built help files and the help window that shows them, from the raw pages up to F1 in
 * the running program. HelpFile opens one built file through a help engine with a temporary
 * collection, and the tests of the HelpFiles suite check contexts, page names, languages and links
 * for German and English. HelpWorld drives QtHelpSystem with nothing but a host, while
 * HelpWindowWorld starts the whole main window and sends it menu triggers and key clicks. Pages
 * are mostly compared by their URL against help_url(), and message boxes leave their texts in a
 * vector that the tests compare.
 */
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QHelpContentModel>
#include <QHelpContentWidget>
#include <QHelpEngineCore>
#include <QHelpIndexWidget>
#include <QHelpLink>
#include <QLineEdit>
#include <QHelpSearchEngine>
#include <QHelpSearchResult>
#include <QHelpEngine>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTimer>
#include <QToolButton>

#include <set>

#include "WindowWorld.h"
#include "ui/QtText.h"
#include "ui/help/HelpContexts.h"
#include "ui/help/HelpSystem.h"

namespace brennix::ui::test {
namespace {

// As std::string a URL is printed readably by gtest when a comparison fails.
std::string text(const QUrl& url) { return url.toString().toStdString(); }

// Every help context the program's menus, dialogs and window carry.
constexpr std::array<int, 51> program_contexts = {
    20,  110, 120, 140, 150, 160, 170, 210, 220, 230, 240, 250, 310, 320, 330, 340, 350,
    360, 370, 380, 410, 420, 430, 440, 450, 460, 470, 480, 490, 500, 510, 520, 610, 620,
    630, 640, 650, 660, 670, 680, 690, 700, 810, 820, 830, 840, 850, 860, 910, 920, 930};

// BRENNIX_BINARY_DIR is fixed at compile time, so the help files must have been built into its bin
// folder before these tests run.
QString built_help_file_of(core::Language language)
{
    return QStringLiteral(BRENNIX_BINARY_DIR "/bin/") + q(help_file_name(language));
}

// A built help file, read through the help engine as any viewer reads it.
struct HelpFile {
    // The namespace is built from pointer and length, so the text behind it needs no terminating
    // null.
    explicit HelpFile(core::Language language = core::Language::German)
        : engine(dir.filePath(QStringLiteral("test.qhc"))),
          ns(QString::fromUtf8(help_namespace(language).data(), help_namespace(language).size()))
    {
        // Registering writes to the collection file, which a read-only engine does not allow; the
        // mode has to be set before setupData() opens the file.
        engine.setReadOnly(false);
        // EXPECT and not ASSERT, since gtest's ASSERT macros return from the function in a way a
        // constructor does not permit. A failure is reported and the constructor runs on.
        EXPECT_TRUE(engine.setupData()) << engine.error().toStdString();
        EXPECT_TRUE(engine.registerDocumentation(built_help_file_of(language))) << engine.error().toStdString();
        // Set up a second time, now that the collection holds the documentation just registered.
        engine.setupData();
    }
    // Reads the page as UTF-8. The engine gives an empty array for a URL it has no data for, so an
    // unknown page comes back as an empty string, which the link test relies on.
    QString page_text(const QUrl& url) const { return QString::fromUtf8(engine.fileData(url)); }
    // The empty list sets no filter attributes, and the extension keeps files other than HTML
    // pages out of the result.
    QList<QUrl> pages() { return engine.files(ns, QStringList(), QStringLiteral("html")); }

    // Declared before engine, whose initialiser asks it for a path. It is also destroyed after the
    // engine, so the folder is not removed while the collection is still in use.
    QTemporaryDir dir;
    QHelpEngineCore engine;
    QString ns;
};

// One test parameter: name becomes the last part of the test's name, language picks the help file,
// and html_lang is the value each page must carry in its lang attribute.
struct HelpLanguage {
    const char* name;
    core::Language language;
    const char* html_lang;
};

// Holds no state of its own; the tests build their HelpFile from GetParam(), so nothing carries
// over from one to the next.
class HelpFiles : public testing::TestWithParam<HelpLanguage> {};

// Compares the contexts from both sides. The page table must equal the program's set, each context
// must have its keyword in the file, and no further keyword may exist. Context 620, for example,
// has to be found under ctx620, on the page whose URL help_url() gives for 620.
TEST_P(HelpFiles, EveryContextOfTheProgramHasItsPageAsTableAndIndexKeywordSay)
{
    // A set, so the order of the rows in help_pages plays no part in the comparison.
    std::set<int> table;
    for (const HelpPage& p : help_pages)
        table.insert(p.context);
    EXPECT_EQ(table, std::set<int>(program_contexts.begin(), program_contexts.end()));
    for (const MenuEntry& e : main_menu) {
        // An entry with help 0 names no context and is passed over; F1 on such an entry is covered
        // by EachMenuEntryOpensItsPage.
        if (e.help != 0) {
            EXPECT_TRUE(table.count(e.help)) << e.name;
        }
    }

    HelpFile file(GetParam().language);
    for (const HelpPage& p : help_pages) {
        const QString id = QStringLiteral("ctx%1").arg(p.context);
        const QList<QHelpLink> links = file.engine.documentsForIdentifier(id);
        // Exactly one link: none would make front() below invalid, and two would leave open which
        // page F1 shows.
        ASSERT_EQ(links.size(), 1) << id.toStdString();
        const QUrl url = links.front().url;
        // The keyword may point to a place inside the page, so the fragment is cut off and only
        // the page itself is compared.
        EXPECT_EQ(text(url.adjusted(QUrl::RemoveFragment)),
                  text(help_url(p.context, help_namespace(GetParam().language))))
            << id.toStdString();
        // Proves that there is content behind the URL; a page without data would read as an empty
        // string and have no heading.
        EXPECT_TRUE(file.page_text(url).contains(QStringLiteral("<h1>"))) << id.toStdString();
    }
    // And no keyword names a context the program does not have.
    for (int n = 0; n < 1000; ++n) {
        // The range takes in the gaps as well. 130 is no context of the program, so a ctx130 in
        // the file would fail here, while its absence is right.
        if (!file.engine.documentsForIdentifier(QStringLiteral("ctx%1").arg(n)).isEmpty()) {
            EXPECT_TRUE(table.count(n)) << "ctx" << n;
        }
    }
}

// The two files hold the same pages under the same names, each page in its
// file's language.
TEST_P(HelpFiles, HoldTheSamePagesAsTheOtherLanguageEachInItsOwn)
{
    // Collects bare file names, so that a difference in namespace between the two files' URLs does
    // not count. As a set they compare without regard to order.
    const auto names = [](HelpFile& f) {
        std::set<std::string> n;
        for (const QUrl& page : f.pages())
            n.insert(page.fileName().toStdString());
        return n;
    };
    HelpFile file(GetParam().language);
    // Opens the file of the other language beside the first. Each HelpFile has its own temporary
    // folder, so the two collections do not meet.
    HelpFile other(GetParam().language == core::Language::German ? core::Language::English
                                                                        : core::Language::German);
    EXPECT_EQ(names(file), names(other));
    // A lower bound only: pages that belong to no context are allowed.
    EXPECT_GE(names(file).size(), help_pages.size());
    EXPECT_TRUE(names(file).count("usb-bruecke.html"));
    // The opening html element is looked for letter by letter with lang as its only attribute, so
    // another attribute or single quotes in a page would fail the check.
    const QString lang = QStringLiteral("<html lang=\"%1\">").arg(QLatin1String(GetParam().html_lang));
    for (const QUrl& page : file.pages())
        EXPECT_TRUE(file.page_text(page).contains(lang)) << page.fileName().toStdString();
}

// Every href and src of every page names a file of the help file, and a
// fragment names an id on that page.
TEST_P(HelpFiles, EveryLinkInsideThePagesResolves)
{
    HelpFile file(GetParam().language);
    const QList<QUrl> pages = file.pages();
    ASSERT_GE(pages.size(), static_cast<qsizetype>(help_pages.size()));
    // Captures the value between the double quotes. The group ends at the next quote and needs at
    // least one character, so an empty href is not matched.
    const QRegularExpression link(QStringLiteral(R"re((?:href|src)="([^"]+)")re"));
    int checked = 0;
    for (const QUrl& page : pages) {
        // This local hides the function text() inside the loop, which is why the messages here
        // convert their URLs by hand.
        const QString text = file.page_text(page);
        ASSERT_FALSE(text.isEmpty()) << page.toString().toStdString();
        for (auto m = link.globalMatch(text); m.hasNext();) {
            const QString target = m.next().captured(1);
            // Resolved against the page's own URL, as a browser does it: a bare file name lands
            // beside the page, a bare fragment on the page itself.
            const QUrl to = page.resolved(QUrl(target));
            const std::string where = page.fileName().toStdString() + " -> " + target.toStdString();
            // A link that leads out of the help file, to the web for instance, keeps its own
            // scheme and fails here.
            EXPECT_EQ(to.scheme(), QStringLiteral("qthelp")) << where;
            // The file is looked up without the fragment, which gets its own check below against
            // the id attributes of the target page.
            const QUrl file_url = to.adjusted(QUrl::RemoveFragment);
            ASSERT_FALSE(file.engine.fileData(file_url).isEmpty()) << where;
            if (to.hasFragment()) {
                EXPECT_TRUE(file.page_text(file_url).contains(
                    QStringLiteral("id=\"%1\"").arg(to.fragment())))
                    << where;
            }
            ++checked;
        }
    }
    // Guards the test itself: if the expression stopped matching, the loops would pass without
    // having looked at a single link.
    EXPECT_GT(checked, 100);
}

// The last argument replaces gtest's running numbers with the language, giving names such as
// Help/HelpFiles.EveryLinkInsideThePagesResolves/German.
INSTANTIATE_TEST_SUITE_P(Help, HelpFiles,
                         testing::Values(HelpLanguage{"German", core::Language::German, "de"},
                                         HelpLanguage{"English", core::Language::English, "en"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The window tests below use the German file, hence the German words they look for on pages and
// tabs.
const QString built_help_file = built_help_file_of(core::Language::German);

// The help system by itself, without a main window, for the tests of the window's own behaviour.
struct HelpWorld {
    HelpWorld() : help(built_help_file.toStdString(), host)
    {
        // Answers each box at once with its first button, so that no test waits for a user, and
        // keeps the text for checking. The lambda holds this, so a HelpWorld has to stay where it
        // was built.
        host.box_answerer = [this](const QtUserHost::Box& box) {
            boxes.push_back(box.text);
            return core::first_button(box.buttons);
        };
    }
    // Must come before help, which is constructed with it, and therefore also outlives it.
    QtUserHost host;
    QtHelpSystem help;
    std::vector<std::string> boxes;
};

// Follows one window through a history: 620, then 920, back to 620, forward to 920. Later requests
// have to reuse the window and not open a second one.
TEST(HelpWindow, OpensAtTheContextsPageAndGoesBackAndForward)
{
    HelpWorld w;
    w.help.show_context(620);
    HelpWindow* window = w.help.window();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(w.boxes.empty());
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(text(window->current()), text(help_url(620)));
    EXPECT_TRUE(window->browser().toPlainText().contains(QStringLiteral("Eprom lesen")));
    // The first page is the start of the history; an empty page loaded before it would show up
    // here as an enabled back action.
    EXPECT_FALSE(window->back().isEnabled());

    w.help.show_context(920);
    EXPECT_EQ(w.help.window(), window);
    EXPECT_EQ(text(window->current()), text(help_url(920)));
    // Asserted first because trigger() on a disabled action does nothing, and the URL comparison
    // after it would then point to the wrong cause.
    ASSERT_TRUE(window->back().isEnabled());
    window->back().trigger();
    EXPECT_EQ(text(window->current()), text(help_url(620)));
    ASSERT_TRUE(window->forward().isEnabled());
    window->forward().trigger();
    EXPECT_EQ(text(window->current()), text(help_url(920)));

    // A number no entry has: the main window's page.
    w.help.show_context(999);
    EXPECT_EQ(text(window->current()), text(help_url(20)));

    // The order matters beyond the titles: the buffer dialog test takes widget 0 of the side as
    // the contents tree.
    QStringList tabs;
    for (int i = 0; i < window->side().count(); ++i)
        tabs << window->side().tabText(i);
    EXPECT_EQ(tabs, (QStringList{QStringLiteral("Inhalt"), QStringLiteral("Index"),
                                 QStringLiteral("Suche")}));
}

// Runs in two steps, first the indexing and then the search, each awaited through its signal, and
// expects one page and no other to hold the word.
TEST(HelpWindow, FullTextSearchFindsAPageByAWordOnIt)
{
    HelpWorld w;
    w.help.show_context(20);
    ASSERT_NE(w.help.window(), nullptr);
    QHelpSearchEngine* search = w.help.window()->engine().searchEngine();
    // The window's indexing runs in the engine's thread and reports through
    // the event loop, which has not run yet.
    QSignalSpy indexed(search, &QHelpSearchEngine::indexingFinished);
    // A search begun before the index is complete could miss the page, so the test stops here if
    // indexing does not end within 20 seconds.
    ASSERT_TRUE(indexed.wait(20000));
    // Set up before search() is called, or a signal sent early would go unseen and the wait below
    // would run out.
    QSignalSpy found(search, &QHelpSearchEngine::searchingFinished);
    search->search(QStringLiteral("Rückschleife"));
    ASSERT_TRUE(found.wait(20000));
    // Takes all results from 0 to the count, so a second page with the word would lengthen the
    // list and fail the comparison.
    QStringList files;
    for (const QHelpSearchResult& r : search->searchResults(0, search->searchResultCount()))
        files << r.url().fileName();
    EXPECT_EQ(files, QStringList{QStringLiteral("extras-reset.html")});
}

TEST(HelpWindow, AKeywordTypedIntoTheIndexOpensItsPage)
{
    HelpWorld w;
    w.help.show_context(20);
    HelpWindow* window = w.help.window();
    ASSERT_NE(window, nullptr);
    // The index is built in a thread of the engine's own.
    QHelpIndexModel* index = window->engine().indexModel();
    // Lets the event loop run in steps of 10 ms, up to about ten seconds in all, and stops as soon
    // as the model has a row.
    for (int i = 0; i < 1000 && index->rowCount() == 0; ++i)
        QTest::qWait(10);
    ASSERT_GT(index->rowCount(), 0);
    // Found by its object name, so renaming the field in the window breaks this test.
    auto* filter = window->findChild<QLineEdit*>(QStringLiteral("HelpIndexFilter"));
    ASSERT_NE(filter, nullptr);
    // The word goes in as a whole, and Return then has to open the page of context 660 in the
    // window already shown.
    filter->setText(QStringLiteral("Prüfsumme"));
    QTest::keyClick(filter, Qt::Key_Return);
    EXPECT_EQ(text(window->current()), text(help_url(660)));
}

TEST(HelpWindow, AMissingFileIsSaidWithItsPathAndOpensNothing)
{
    // An empty folder gives a path that is well formed but has no file behind it.
    QTemporaryDir dir;
    QtUserHost host;
    std::vector<std::string> boxes;
    host.box_answerer = [&](const QtUserHost::Box& box) {
        boxes.push_back(box.text);
        return core::first_button(box.buttons);
    };
    const std::string path = dir.filePath(QStringLiteral("brennix.qch")).toStdString();
    QtHelpSystem help(path, host);
    help.show_context(20);
    EXPECT_EQ(help.window(), nullptr);
    EXPECT_EQ(boxes, std::vector<std::string>{"Hilfe-Datei nicht gefunden\n" + path});
}

// The real window on the simulated board, with a help file named, shown and
// active. Its `boxes` are the boxes' texts, which is all the help tests read.
struct HelpWindowWorld : WindowWorld {
    // WindowWorld is fully built, start-up included, before this body runs.
    explicit HelpWindowWorld(const QString& help_file)
        : WindowWorld("2764", {}, {}, help_file.toStdString())
    {
        // Boxes raised during the start came before on_box was set, so their texts are fetched
        // first; on_box then appends the later ones.
        // WithoutTheFileStartUpSaysSoAndTheProgramStaysUsable depends on both halves.
        boxes = box_texts();
        on_box = [this](const QtUserHost::Box& box) { boxes.push_back(box.text); };
        // Gives events queued by the start their turn before the window is shown.
        QCoreApplication::processEvents();
        show();
    }

    // F1 goes wherever the contexts land.
    void record_help() { window->hooks.help = [this](int c) { asked.push_back(c); }; }

    // popup() returns at once where exec() would block, so the test can go on to send keys. It
    // waits until the menu is exposed, as input sent earlier could be lost.
    QMenu& open_menu(std::string_view name)
    {
        QMenu* m = window->menu(name);
        m->popup(window->mapToGlobal(QPoint(20, 20)));
        EXPECT_TRUE(QTest::qWaitForWindowExposed(m));
        return *m;
    }

    std::vector<std::string> boxes;
    // The contexts in the order F1 asked for them, filled once record_help() has replaced the
    // hook.
    std::vector<int> asked;
};

// Triggering the entry shows the page of context 20. Pressing F1 on the entry is another path,
// covered by EachMenuEntryOpensItsPage.
TEST(HelpInMainWindow, InhaltOpensTheMainWindowsPage)
{
    HelpWindowWorld w(built_help_file);
    EXPECT_TRUE(w.boxes.empty());
    ASSERT_NE(w.window->help_system(), nullptr);
    // Both must be the same object, so that help asked for through the state reaches the window
    // checked below.
    EXPECT_EQ(w.window->state().help_system, w.window->help_system());
    w.window->action("Inhalt1")->trigger();
    HelpWindow* help = w.window->help_system()->window();
    ASSERT_NE(help, nullptr);
    EXPECT_TRUE(help->isVisible());
    EXPECT_EQ(text(help->current()), text(help_url(20)));
    EXPECT_TRUE(help->browser().toPlainText().contains(QStringLiteral("Das Hauptfenster")));
}

// Records numbers in place of opening pages. The six key presses give, in order, 20 for the grid,
// 620 for Epromlesen1, 840 for Einstellungen1, 410 for Puffer1, 210 for Typ1 and 830 for the
// dialog.
TEST(HelpInMainWindow, F1AsksForTheContextOfWhatHasTheFocus)
{
    HelpWindowWorld w(built_help_file);
    w.record_help();

    QTest::keyClick(&w.window->grid(), Qt::Key_F1);

    QMenu& options = w.open_menu("Optionen1");
    options.setActiveAction(w.window->action("Epromlesen1"));
    QTest::keyClick(&options, Qt::Key_F1);
    // F1 has to close the menu too, since an open popup would keep taking the input.
    EXPECT_FALSE(options.isVisible());

    // A highlighted entry without a context of its own: its submenu's.
    QMenu& extras = w.open_menu("Extras1");
    extras.setActiveAction(w.window->action("Einstellungen1"));
    QTest::keyClick(&extras, Qt::Key_F1);
    // Nothing highlighted: the menu's own context; "&Typ" holds its entries
    // as buttons, and its headings have contexts of their own.
    QMenu& buffer = w.open_menu("Puffer1");
    // Takes away any highlight the menu may have from being opened, so that 410 can only come from
    // the menu itself.
    buffer.setActiveAction(nullptr);
    QTest::keyClick(&buffer, Qt::Key_F1);
    QMenu& types = w.open_menu("Typ1");
    QTest::keyClick(&types, Qt::Key_F1);

    // An open dialog that names its context, as the test wizard does.
    QDialog dialog(w.window.get());
    // A dialog states its context through this dynamic property, so it needs no class of its own
    // for it.
    dialog.setProperty("helpContext", 830);
    // exec() blocks in an event loop of its own, so the key press and the closing are queued
    // beforehand and run inside it. Without reject() the test would stay in exec().
    QTimer::singleShot(0, &dialog, [&dialog] {
        QTest::keyClick(&dialog, Qt::Key_F1);
        dialog.reject();
    });
    dialog.exec();

    EXPECT_EQ(w.asked, (std::vector<int>{20, 620, 840, 410, 210, 830}));
}

// Each buffer dialog's F1 opens its menu entry's page, and the contents tree
// marks the page shown.
TEST(HelpInMainWindow, F1InEachBufferDialogOpensItsEntrysPageAndTheContentsFollow)
{
    HelpWindowWorld w(built_help_file);
    const std::pair<const char*, const char*> entries[] = {
        {"Fllen1", "puffer-fuellen.html"},          {"Kopieren2", "puffer-kopieren.html"},
        {"Verschieben1", "puffer-verschieben.html"}, {"GeheAdresse1", "puffer-gehe-zu-adresse.html"},
        {"Offset1", "puffer-offset.html"},
    };
    for (const auto& [entry, page] : entries) {
        SCOPED_TRACE(entry);
        // trigger() has to return with the dialog still open; a dialog run through exec() would
        // hold the test at this line.
        w.window->action(entry)->trigger();
        // The window may still own dialogs from earlier rounds that are closed by now, so the
        // visible one is picked.
        QDialog* dialog = nullptr;
        for (QDialog* d : w.window->findChildren<QDialog*>())
            if (d->isVisible())
                dialog = d;
        ASSERT_NE(dialog, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
        // The key goes to the field with the focus, as a real press would, so this covers F1 from
        // inside an input field and not just from the dialog.
        QWidget* field = dialog->focusWidget();
        ASSERT_NE(field, nullptr);
        QTest::keyClick(field, Qt::Key_F1);
        HelpWindow* help = w.window->help_system()->window();
        ASSERT_NE(help, nullptr);
        EXPECT_EQ(help->current().fileName().toStdString(), page);
        // Widget 0 is the contents tab; with another order of tabs the cast gives null and the
        // assertion below stops the test.
        auto* contents = qobject_cast<QHelpContentWidget*>(help->side().widget(0));
        ASSERT_NE(contents, nullptr);
        auto* model = qobject_cast<QHelpContentModel*>(contents->model());
        ASSERT_NE(model, nullptr);
        // Gives the file name of the entry marked in the tree, or an empty string while nothing is
        // marked, so it can be polled from the start.
        const auto marked = [&] {
            const QModelIndex at = contents->currentIndex();
            QHelpContentItem* item = at.isValid() ? model->contentItemAt(at) : nullptr;
            return item ? item->url().fileName().toStdString() : std::string();
        };
        // The help engine fills its contents model in a thread of its own, so the mark may come
        // later than the page. Waits up to ten seconds.
        EXPECT_TRUE(QTest::qWaitFor([&] { return marked() == page; }, 10000)) << marked();
        // Restores the starting point for the next entry: no help window in front, the dialog
        // closed and the main window active again.
        help->hide();
        QTest::keyClick(dialog, Qt::Key_Escape);
        EXPECT_FALSE(dialog->isVisible());
        w.window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(w.window.get()));
    }
}

// The same key press as in F1AsksForTheContextOfWhatHasTheFocus, but with the hook left in place,
// so the request runs through to the page.
TEST(HelpInMainWindow, F1OnEpromLesenOpensItsPage)
{
    HelpWindowWorld w(built_help_file);
    QMenu& options = w.open_menu("Optionen1");
    options.setActiveAction(w.window->action("Epromlesen1"));
    QTest::keyClick(&options, Qt::Key_F1);
    HelpWindow* help = w.window->help_system()->window();
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(text(help->current()), text(help_url(620)));
}

// F1 on each entry of the menu bar, highlighted as the mouse or the arrow
// keys leave it (or, disabled, with the mouse resting on it), opens that
// entry's page; an entry without a page of its
// own opens its menu's (and its submenu's), a menu with nothing
// highlighted its own.
TEST(HelpInMainWindow, EachMenuEntryOpensItsPage)
{
    // menu and entry are the names by which the window finds its menus and actions; page is the
    // bare file name.
    struct Row {
        const char* menu;
        const char* entry;  // empty: the menu with nothing highlighted
        const char* page;
    };
    // Rows that share a page show the fallback: Anhngen1 opens datei.html like its menu, and
    // SetStrobe1 opens extras-druckerport.html like its submenu Druckertest1.
    const std::vector<Row> rows = {
        {"Datei1", "", "datei.html"},
        {"Datei1", "Laden1", "datei-laden.html"},
        {"Datei1", "Anhngen1", "datei.html"},
        {"Datei1", "Speichern1", "datei-speichern.html"},
        {"Datei1", "Speichernals1", "datei-speichern-als.html"},
        {"Datei1", "File_Loeschen1", "datei-loeschen.html"},
        {"Datei1", "Ende1", "datei-ende.html"},
        {"Typ1", "", "typ.html"},
        {"Typ1", "N28DILICs1", "typ-28dil.html"},
        {"Typ1", "N32DILICs1", "typ-32dil.html"},
        {"Typ1", "N32DILEEPROM1", "typ-32dil-eeprom.html"},
        {"Typ1", "N32DILICs2", "typ-29ee.html"},
        {"Typ1", "EEPROMS3", "typ.html"},
        {"Typ1", "N27xx1", "typ.html"},
        {"Modus1", "", "modus.html"},
        {"Modus1", "Mod0", "modus-auto.html"},
        {"Modus1", "Mod1", "modus-50ms.html"},
        {"Modus1", "Mod2", "modus-1ms-4x.html"},
        {"Modus1", "Mod3", "modus-1ms-3x.html"},
        {"Modus1", "Mod4", "modus-1ms-1x.html"},
        {"Modus1", "Mod5", "modus-quick.html"},
        {"Modus1", "Mod6", "modus-10ms-eep.html"},
        {"Puffer1", "", "puffer.html"},
        {"Puffer1", "Lschen1", "puffer-loeschen.html"},
        {"Puffer1", "Anfang1", "puffer-anfang.html"},
        {"Puffer1", "Ende2", "puffer-ende.html"},
        {"Puffer1", "Fllen1", "puffer-fuellen.html"},
        {"Puffer1", "Kopieren2", "puffer-kopieren.html"},
        {"Puffer1", "Verschieben1", "puffer-verschieben.html"},
        {"Puffer1", "Suchen1", "puffer-suchen.html"},
        {"Puffer1", "WeiterSuchen1", "puffer-weiter-suchen.html"},
        {"Puffer1", "GeheAdresse1", "puffer-gehe-zu-adresse.html"},
        {"Puffer1", "Offset1", "puffer-offset.html"},
        {"Puffer1", "SetzeMarken1", "puffer-marken.html"},
        {"Optionen1", "", "optionen.html"},
        {"Optionen1", "Epromlesen1", "optionen-lesen.html"},
        {"Optionen1", "Epromvergleichen1", "optionen-vergleichen.html"},
        {"Optionen1", "EpromLeertest1", "optionen-leertest.html"},
        {"Optionen1", "EpromBitTest1", "optionen-bit-test.html"},
        {"Optionen1", "EpromPrfsumme1", "optionen-pruefsumme.html"},
        {"Optionen1", "Programmieren1", "optionen-programmieren.html"},
        {"Optionen1", "Fastprogramieren1", "optionen.html"},
        {"Optionen1", "Einzelbyteprogr1", "optionen-einzelbyte.html"},
        {"Optionen1", "EEpromlschen1", "optionen-loeschen-28xx.html"},
        {"Optionen1", "EEpromlschen2", "optionen-loeschen-29xx.html"},
        {"Extras1", "", "extras.html"},
        {"Extras1", "Druckertest1", "extras-druckerport.html"},
        {"Druckertest1", "SetStrobe1", "extras-druckerport.html"},
        {"Druckertest1", "RESETDruckertest1", "extras-druckerport.html"},
        {"Extras1", "Brennertest1", "extras-brennertest.html"},
        {"Extras1", "Einstellungen1", "extras-reset.html"},
        {"Extras1", "Leertestbeimprogr1", "extras-leertest-beim-programmieren.html"},
        {"Extras1", "NeueEpromtypen1", "extras-neue-epromtypen.html"},
        {"Extras1", "SimBrenner1", "extras.html"},
        {"Hilfe1", "", "hilfe.html"},
        {"Hilfe1", "Inhalt1", "hilfe-inhalt.html"},
        {"Hilfe1", "Info1", "hilfe-info.html"},
    };
    // One window serves all the rows, so each round has to leave no menu open for the next.
    HelpWindowWorld w(built_help_file);
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.menu) + " " + r.entry);
        QMenu& menu = w.open_menu(r.menu);
        QWidget* receiver = &menu;
        // The mouse away from the menu: only what the row names is pointed at.
        QTest::mouseMove(&menu, QPoint(-30, -30));
        // There are three ways to point at an entry: none for an empty name, the menu's own action
        // if it has one, otherwise the button in the type panel that carries the action.
        const std::string_view entry = r.entry;
        if (entry.empty()) {
            menu.setActiveAction(nullptr);
        } else if (QAction* a = w.window->action(entry); menu.actions().contains(a)) {
            // A disabled entry cannot be highlighted: the mouse rests on it.
            if (a->isEnabled())
                menu.setActiveAction(a);
            else
                QTest::mouseMove(&menu, menu.actionGeometry(a).center());
        } else {
            // "&Typ" holds its entries and headings as buttons: the mouse rests on one.
            QToolButton* button = nullptr;
            for (QToolButton* b : w.window->type_panel()->findChildren<QToolButton*>())
                if (b->defaultAction() == a)
                    button = b;
            ASSERT_NE(button, nullptr);
            QTest::mouseMove(button);
            // Qt sets underMouse() when the enter event arrives, which can be after mouseMove()
            // has returned, so F1 must wait for it.
            ASSERT_TRUE(QTest::qWaitFor([&] { return button->underMouse(); }, 5000));
            receiver = button;
        }
        QTest::keyClick(receiver, Qt::Key_F1);
        HelpWindow* help = w.window->help_system()->window();
        ASSERT_NE(help, nullptr);
        // The namespace is written out here, not taken from help_url(), so this check does not
        // depend on that function.
        EXPECT_EQ(text(help->current()), "qthelp://brennix.help/doc/" + std::string(r.page));
        // Closes the innermost popup first, so a submenu goes before its parent. The limit of four
        // keeps a popup that will not close from holding the test.
        for (int i = 0; i < 4 && QApplication::activePopupWidget() != nullptr; ++i)
            QApplication::activePopupWidget()->close();
    }
}

// A modal dialog's help, as the test wizard's "&Hilfe" asks for it: the help
// window belongs to the dialog while it is open, so that it takes input, and
// stands on its own again once the dialog has closed.
TEST(HelpInMainWindow, HelpFromAModalDialogOpensAWindowThatTakesInput)
{
    HelpWindowWorld w(built_help_file);
    HelpWindow* help = nullptr;
    {
        // The inner block destroys the dialog before the checks below it. Qt deletes a widget's
        // children along with it, so a help window still owned by the dialog would be gone by
        // then.
        QDialog dialog(w.window.get());
        dialog.setProperty("helpContext", 830);
        QTimer::singleShot(0, &dialog, [&] {
            w.window->hooks.help(830);
            help = w.window->help_system()->window();
            ASSERT_NE(help, nullptr);
            EXPECT_EQ(help->parentWidget(), &dialog);
            // It must stay a window of its own even with a parent; setParent() without window
            // flags would turn it into a plain child drawn inside the dialog.
            EXPECT_TRUE(help->isWindow());
            EXPECT_TRUE(help->isVisible());
            EXPECT_EQ(text(help->current()), text(help_url(830)));
            dialog.reject();
        });
        dialog.exec();
    }
    // Compares the pointer before it is used again: only if the help system still holds this
    // window may the lines below follow it.
    ASSERT_EQ(w.window->help_system()->window(), help);
    EXPECT_EQ(help->parentWidget(), nullptr);
    EXPECT_TRUE(help->isVisible());
    EXPECT_EQ(text(help->current()), text(help_url(830)));
    // After its time with the dialog the same window has to go on serving ordinary requests.
    w.window->action("Inhalt1")->trigger();
    EXPECT_EQ(w.window->help_system()->window(), help);
    EXPECT_EQ(text(help->current()), text(help_url(20)));
}

// Without the file the start says so once, with the path; the help commands
// say it again, and everything else works.
TEST(HelpInMainWindow, WithoutTheFileStartUpSaysSoAndTheProgramStaysUsable)
{
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("brennix.qch"));
    HelpWindowWorld w(missing);
    const std::string said = "Hilfe-Datei nicht gefunden\n" + missing.toStdString();
    EXPECT_EQ(w.boxes, std::vector<std::string>{said});

    w.boxes.clear();
    w.window->action("Inhalt1")->trigger();
    QTest::keyClick(&w.window->grid(), Qt::Key_F1);
    // Two requests, the menu entry and F1 on the grid, and so the same text twice.
    EXPECT_EQ(w.boxes, (std::vector<std::string>{said, said}));
    EXPECT_EQ(w.window->help_system()->window(), nullptr);

    w.boxes.clear();
    // Choosing a type and reading a chip stand for the work that needs no help file. The panel is
    // read straight away, so run() has to return with the read finished.
    w.window->run(Command::Type, 4);
    w.window->run(Command::Read);
    EXPECT_EQ(w.window->panel_text(2).toStdString(), "EPROM, EEPROM ... GELESEN.");
    w.window->run(Command::Info);
    EXPECT_TRUE(w.window->about_box()->isVisible());
}

}  // namespace
}  // namespace brennix::ui::test
