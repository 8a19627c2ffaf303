#include "translation.h"

#include <QCoreApplication>
#include <QTranslator>
#include <cstring>

#include "windowlog.h"

namespace {

// The Chinese catalogue, installed once and asked for every text: it
// answers in Chinese, or leaves the English source text where that is the
// chosen language.
class Catalogue : public QTranslator
{
public:
    bool english = false;
    bool servicePagesShown = false;

    QString translate(const char *context, const char *sourceText, const char *disambiguation,
                      int n) const override
    {
        const bool servicePage = disambiguation
                                 && std::strncmp(disambiguation, Translation::ServicePage,
                                                 std::strlen(Translation::ServicePage)) == 0;
        if (english && (!servicePage || servicePagesShown))
            return {};
        return QTranslator::translate(context, sourceText, disambiguation, n);
    }
};

Catalogue &catalogue()
{
    static Catalogue chinese;
    static const bool installed = [] {
        if (!chinese.load(QStringLiteral(":/i18n/quorvex_zh_CN.qm")))
            qCWarning(lcWindow) << "The Chinese texts are missing from this build; the window shows English";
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
}

void setServicePagesShown(bool shown)
{
    catalogue().servicePagesShown = shown;
}

} // namespace Translation
