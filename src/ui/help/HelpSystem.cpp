#include "ui/help/HelpSystem.h"

#include <QAction>
#include <QApplication>
#include <QCryptographicHash>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHelpContentWidget>
#include <QHelpEngine>
#include <QHelpIndexWidget>
#include <QHelpLink>
#include <QHelpSearchEngine>
#include <QHelpSearchQueryWidget>
#include <QHelpSearchResultWidget>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QSplitter>
#include <QStyle>
#include <QTabWidget>
#include <QTextBrowser>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/Translate.h"
#include "ui/QtText.h"
#include "ui/ScreenPlacement.h"
#include "ui/help/HelpContexts.h"
#include "ui/window/MainMenu.h"

namespace brennix::ui {

namespace {

// Pages, their pictures and their style sheet all come out of the help file.
class HelpBrowser final : public QTextBrowser {
public:
    HelpBrowser(QHelpEngine& engine, QWidget* parent) : QTextBrowser(parent), engine_(engine) {}

    QVariant loadResource(int type, const QUrl& name) override
    {
        if (name.scheme() == QLatin1String("qthelp"))
            return engine_.fileData(name);
        return QTextBrowser::loadResource(type, name);
    }

private:
    QHelpEngine& engine_;
};

// A menu entry's context: the property the window gave it, else the one its
// name has in the menu table (the menus of the bar and the submenus).
std::optional<int> context_of(const QAction* action)
{
    if (action == nullptr)
        return std::nullopt;
    if (const QVariant v = action->property("helpContext"); v.isValid() && v.toInt() != 0)
        return v.toInt();
    const QByteArray name = action->objectName().toUtf8();
    if (name.isEmpty())
        return std::nullopt;
    for (const MenuEntry& e : main_menu)
        if (e.help != 0 && e.name == std::string_view(name.constData(), name.size()))
            return e.help;
    return std::nullopt;
}

std::optional<int> menu_context(const QMenu& menu)
{
    if (auto c = context_of(menu.activeAction()))
        return c;
    // A disabled entry is never highlighted, but the mouse can rest on it.
    if (auto c = context_of(menu.actionAt(menu.mapFromGlobal(QCursor::pos()))))
        return c;
    // "&Typ" holds its entries as buttons in a grid.
    for (const QToolButton* b : menu.findChildren<QToolButton*>())
        if (b->isVisible() && (b->underMouse() || b->hasFocus()))
            if (auto c = context_of(b->defaultAction()))
                return c;
    return context_of(menu.menuAction());
}

// A help window lent to a modal dialog comes back to stand on its own when
// the dialog closes, where it stood.
class GiveBackOnHide final : public QObject {
public:
    GiveBackOnHide(QWidget& dialog, HelpWindow& help) : QObject(&help), help_(&help)
    {
        dialog.installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Hide && help_ != nullptr && help_->parent() == watched) {
            watched->removeEventFilter(this);
            const QPoint at = help_->pos();
            const bool shown = help_->isVisible();
            help_->setParent(nullptr, Qt::Window);
            help_->move(at);
            help_->setVisible(shown);
            deleteLater();
        }
        return false;
    }

private:
    QPointer<HelpWindow> help_;
};

void lend_to(QWidget* modal, HelpWindow& help)
{
    if (modal != nullptr)
        new GiveBackOnHide(*modal, help);
}

}  // namespace

QUrl help_url(int context, std::string_view ns)
{
    const std::string_view page = help_page(context).value_or(*help_page(main_help_context));
    return QUrl(QStringLiteral("qthelp://%1/%2/%3").arg(q(ns), q(help_folder), q(page)));
}

HelpWindow::HelpWindow(const QString& help_file, const QString& collection_dir, QWidget* parent)
    : QMainWindow(parent)
{
    setObjectName(QStringLiteral("HelpWindow"));
    setWindowTitle(q(core::tr("Brennix-Hilfe")));
    resize(860, 600);
    engine_ = new QHelpEngine(collection_dir + QStringLiteral("/brennix.qhc"), this);
    // The collection is ours to write: the help file is registered in it and
    // the index of the words is kept beside it.
    engine_->setReadOnly(false);
    // The file says which language's help it holds; a file that is none
    // names no namespace, and registering it says why.
    const QString ns = QHelpEngineCore::namespaceName(help_file);
    namespace_ = ns.toStdString();
    if (!engine_->setupData()) {
        problem_ = engine_->error();
    } else if (!engine_->registeredDocumentations().contains(ns)) {
        if (!engine_->registerDocumentation(help_file))
            problem_ = engine_->error();
        else
            engine_->setupData();
    }
    if (problem_.isEmpty() && engine_->fileData(page_url(main_help_context)).isEmpty())
        problem_ = q(core::tr("keine Startseite"));

    browser_ = new HelpBrowser(*engine_, this);
    browser_->setObjectName(QStringLiteral("HelpPage"));

    side_ = new QTabWidget(this);
    side_->setObjectName(QStringLiteral("HelpSide"));
    QHelpContentWidget* contents = engine_->contentWidget();
    side_->addTab(contents, q(core::tr("Inhalt")));
    connect(contents, &QHelpContentWidget::linkActivated, this, &HelpWindow::open);

    // The index is a list; the line above it narrows it as one types, and
    // Enter opens the entry at the top.
    QHelpIndexWidget* index = engine_->indexWidget();
    auto* index_page = new QWidget(side_);
    auto* index_column = new QVBoxLayout(index_page);
    index_column->setContentsMargins(4, 4, 4, 4);
    auto* look_for = new QLineEdit(index_page);
    look_for->setObjectName(QStringLiteral("HelpIndexFilter"));
    look_for->setPlaceholderText(q(core::tr("Stichwort")));
    index_column->addWidget(look_for);
    index_column->addWidget(index, 1);
    side_->addTab(index_page, q(core::tr("Index")));
    connect(look_for, &QLineEdit::textChanged, index,
            [index](const QString& text) { index->filterIndices(text); });
    connect(look_for, &QLineEdit::returnPressed, index, &QHelpIndexWidget::activateCurrentItem);
    connect(index, &QHelpIndexWidget::documentActivated, this,
            [this](const QHelpLink& link, const QString&) { open(link.url); });
    connect(index, &QHelpIndexWidget::documentsActivated, this,
            [this](const QList<QHelpLink>& links, const QString&) {
                if (!links.isEmpty())
                    open(links.front().url);
            });

    QHelpSearchEngine* search = engine_->searchEngine();
    auto* search_page = new QWidget(side_);
    auto* search_column = new QVBoxLayout(search_page);
    search_column->setContentsMargins(4, 4, 4, 4);
    search_column->addWidget(search->queryWidget());
    search_column->addWidget(search->resultWidget(), 1);
    side_->addTab(search_page, q(core::tr("Suche")));
    connect(search->queryWidget(), &QHelpSearchQueryWidget::search, this,
            [search] { search->search(search->queryWidget()->searchInput()); });
    connect(search->resultWidget(), &QHelpSearchResultWidget::requestShowLink, this,
            &HelpWindow::open);
    // The words are indexed in a thread of the engine's own, once for each
    // collection; the page is there long before them.
    if (problem_.isEmpty())
        search->reindexDocumentation();

    auto* split = new QSplitter(this);
    split->addWidget(side_);
    split->addWidget(browser_);
    split->setStretchFactor(1, 1);
    split->setSizes({250, 610});
    setCentralWidget(split);

    QToolBar* bar = addToolBar(QStringLiteral("Navigation"));
    bar->setObjectName(QStringLiteral("HelpNavigation"));
    bar->setMovable(false);
    back_ = bar->addAction(style()->standardIcon(QStyle::SP_ArrowBack), q(core::tr("&Zurück")));
    back_->setObjectName(QStringLiteral("HelpBack"));
    back_->setShortcut(QKeySequence::Back);
    forward_ = bar->addAction(style()->standardIcon(QStyle::SP_ArrowForward), q(core::tr("&Vorwärts")));
    forward_->setObjectName(QStringLiteral("HelpForward"));
    forward_->setShortcut(QKeySequence::Forward);
    QAction* home = bar->addAction(style()->standardIcon(QStyle::SP_DirHomeIcon),
                                   q(core::tr("&Startseite")));
    home->setObjectName(QStringLiteral("HelpHome"));
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    back_->setEnabled(false);
    forward_->setEnabled(false);
    connect(back_, &QAction::triggered, browser_, &QTextBrowser::backward);
    connect(forward_, &QAction::triggered, browser_, &QTextBrowser::forward);
    connect(home, &QAction::triggered, this, [this] { open(page_url(main_help_context)); });
    connect(browser_, &QTextBrowser::backwardAvailable, back_, &QAction::setEnabled);
    connect(browser_, &QTextBrowser::forwardAvailable, forward_, &QAction::setEnabled);
    // The contents follow the page; they are built in a thread of the
    // engine's own and may come after the first page. The browser tells the
    // new page with its signal before source() answers it.
    const auto mark_page = [contents](const QUrl& page) {
        const QModelIndex at = contents->indexOf(page);
        if (at.isValid()) {
            contents->setCurrentIndex(at);
            contents->scrollTo(at);
        }
    };
    connect(browser_, &QTextBrowser::sourceChanged, this, mark_page);
    connect(engine_->contentModel(), &QHelpContentModel::contentsCreated, this,
            [this, contents, mark_page] {
                contents->expandToDepth(0);
                mark_page(browser_->source());
            });
}

void HelpWindow::open(const QUrl& url)
{
    browser_->setSource(url);
}

QUrl HelpWindow::current() const { return browser_->source(); }

QUrl HelpWindow::page_url(int context) const { return help_url(context, namespace_); }

namespace {

// The help engine's collection (the help file registered in it, the index of
// its words) is kept in $XDG_CACHE_HOME/brennix, in a folder named after the
// help file's path and contents: a new or changed help file gets a new one,
// any other start finds it made. Empty when there is no such folder.
QString collection_folder(const QString& help_file)
{
    QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
    if (cache.isEmpty() || QDir::isRelativePath(cache))
        cache = QDir::homePath() + QStringLiteral("/.cache");
    QFile file(help_file);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash key(QCryptographicHash::Sha1);
    key.addData(QFileInfo(help_file).absoluteFilePath().toUtf8());
    key.addData(QByteArrayView("\0", 1));
    if (!key.addData(&file))
        return {};
    const QString folder = cache + QStringLiteral("/brennix/help-") +
                           QString::fromLatin1(key.result().toHex().left(16));
    return QDir().mkpath(folder) ? folder : QString();
}

}  // namespace

QtHelpSystem::QtHelpSystem(std::string help_file, core::UserHost& host)
    : file_(std::move(help_file)), host_(host)
{
}

QtHelpSystem::~QtHelpSystem() { delete window_.data(); }

void QtHelpSystem::show_context(int context)
{
    const QString path = QString::fromStdString(file_);
    if (!QFileInfo::exists(path)) {
        host_.message_box(core::BoxKind::Information, core::tr("Hilfe-Datei nicht gefunden\r{1}", {file_}),
                          core::Buttons::Ok);
        return;
    }
    if (collection_.isEmpty()) {
        collection_ = collection_folder(path);
        if (collection_.isEmpty()) {
            host_.message_box(core::BoxKind::Error,
                              core::tr("Hilfe: kein Ordner für die Sammlung der Hilfe-Datei"),
                              core::Buttons::Ok);
            return;
        }
    }
    // A window under an open modal dialog would take no input: the help
    // window then belongs to that dialog for as long as it is open.
    QWidget* modal = QApplication::activeModalWidget();
    if (window_ == nullptr) {
        auto* w = new HelpWindow(path, collection_, modal);
        w->setWindowFlag(Qt::Window);
        if (!w->problem().isEmpty()) {
            const std::string why = w->problem().toStdString();
            delete w;
            host_.message_box(core::BoxKind::Error,
                              core::tr("Hilfe-Datei nicht lesbar\r{1}\r{2}", {file_, why}),
                              core::Buttons::Ok);
            return;
        }
        window_ = w;
        lend_to(modal, *w);
        centre_on_screen(*w);
    } else if (window_->parentWidget() != modal) {
        const QPoint at = window_->pos();
        window_->setParent(modal, Qt::Window);
        window_->move(at);
        lend_to(modal, *window_);
    }
    window_->open(window_->page_url(context));
    window_->show();
    window_->raise();
    window_->activateWindow();
}

int focused_help_context(QWidget* receiver)
{
    if (const auto* popup = qobject_cast<const QMenu*>(QApplication::activePopupWidget()))
        if (auto c = menu_context(*popup))
            return *c;
    QWidget* w = receiver;
    if (w == nullptr)
        w = QApplication::focusWidget();
    if (w == nullptr)
        w = QApplication::activeModalWidget();
    if (w == nullptr)
        w = QApplication::activeWindow();
    for (; w != nullptr; w = w->parentWidget())
        if (const QVariant v = w->property("helpContext"); v.isValid() && v.toInt() != 0)
            return v.toInt();
    return main_help_context;
}

HelpKey::HelpKey(std::function<void(int)> request, QObject* parent)
    : QObject(parent), request_(std::move(request))
{
    QCoreApplication::instance()->installEventFilter(this);
}

HelpKey::~HelpKey()
{
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeEventFilter(this);
}

bool HelpKey::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
        return false;
    const auto* key = static_cast<const QKeyEvent*>(event);
    if (key->key() != Qt::Key_F1 || key->modifiers() != Qt::NoModifier)
        return false;
    const int context = focused_help_context(static_cast<QWidget*>(watched));
    // The menu gives way to the help, as a menu does for any command.
    for (int i = 0; i < 8; ++i) {
        QWidget* popup = QApplication::activePopupWidget();
        if (popup == nullptr)
            break;
        popup->close();
    }
    request_(context);
    return true;
}

}  // namespace brennix::ui
