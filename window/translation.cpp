#include "translation.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLibraryInfo>
#include <QTranslator>
#include <cstring>

#include "windowlog.h"

namespace {

// A text asked for now goes to the debug log: English, whatever the window
// speaks.
thread_local bool englishForTheLog = false;

QString qtTranslationsFolder()
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    return QLibraryInfo::path(QLibraryInfo::TranslationsPath);
#else
    return QLibraryInfo::location(QLibraryInfo::TranslationsPath);
#endif
}

// The Chinese catalogues, installed once as one translator and asked for
// every text: it answers in Chinese, or leaves the English source text
// where that is the chosen language. The console's own texts come first,
// then Qt's.
class Catalogue : public QTranslator
{
public:
    bool english = false;
    bool servicePagesShown = false;
    QTranslator qtTexts;

    QString translate(const char *context, const char *sourceText, const char *disambiguation,
                      int n) const override
    {
        const bool servicePage = disambiguation
                                 && std::strncmp(disambiguation, Translation::ServicePage,
                                                 std::strlen(Translation::ServicePage)) == 0;
        if (englishForTheLog || (english && (!servicePage || servicePagesShown)))
            return {};
        const QString own = QTranslator::translate(context, sourceText, disambiguation, n);
        return own.isEmpty() && !english ? qtTexts.translate(context, sourceText, disambiguation, n) : own;
    }
};

Catalogue &catalogue()
{
    static Catalogue chinese;
    static const bool installed = [] {
        if (!chinese.load(QStringLiteral(":/i18n/quorvex_zh_CN.qm")))
            qCWarning(lcWindow) << "The Chinese texts are missing from this build; the window shows English";
        // The copy the program ships (Windows) before the system's.
        const QString qtCatalogue = QStringLiteral("qtbase_zh_CN");
        const QString besideProgram = QCoreApplication::applicationDirPath() + QStringLiteral("/translations");
        if (!chinese.qtTexts.load(qtCatalogue, besideProgram)
            && !chinese.qtTexts.load(qtCatalogue, qtTranslationsFolder()))
            qCWarning(lcWindow).noquote() << QStringLiteral("Qt's Chinese texts (%1.qm) are in neither %2 nor %3; "
                                                            "Qt's buttons and dialogs show English")
                                                 .arg(qtCatalogue, besideProgram, qtTranslationsFolder());
        return QCoreApplication::installTranslator(&chinese);
    }();
    Q_UNUSED(installed)
    return chinese;
}

} // namespace

namespace Translation {

void choose(bool english)
{
    catalogue().english = english;
    // Qt's own way: QApplication hands the event to every window, each
    // widget to its children. Delivered now, so that the texts have changed
    // when the choice returns.
    QEvent change(QEvent::LanguageChange);
    QCoreApplication::sendEvent(QCoreApplication::instance(), &change);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
}

void setServicePagesShown(bool shown)
{
    catalogue().servicePagesShown = shown;
}

bool qtCatalogueFound()
{
    return !catalogue().qtTexts.isEmpty();
}

QString inEnglish(const Words &words)
{
    const bool before = englishForTheLog;
    englishForTheLog = true;
    const QString text = words();
    englishForTheLog = before;
    return text;
}

} // namespace Translation
