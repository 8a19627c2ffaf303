#include "mainwindow.h"

#include <QSettings>

#include "linkpanel.h"
#include "monitorcontrol.h"
#include "translation.h"
#include "ui_mainwindow.h"
#include "windowlog.h"

void MainWindow::ApplyLanguage(bool english)
{
    Translation::choose(english);
    Translation::setServicePagesShown(serviceWindow);
    // The form's item texts change in place, so the stream-type selector
    // keeps its item and reports no choice of the operator's.
    ui->retranslateUi(this);
    // The button names the language it switches to, in that language.
    ui->pushButton_Language->setText(english ? QStringLiteral("语言") : QStringLiteral("Language"));
    links->retranslate();
    monitor->retranslate();
}

void MainWindow::LanguageSwitch()
{
    englishUi = !englishUi;
    logEnglishSelected();
    ApplyLanguage(englishUi);
    // Written at once, so the choice outlives a crash; an unwritable file
    // only loses it for the next start.
    settings->setValue(QStringLiteral("Language_english"), englishUi);
    settings->sync();
}

void MainWindow::logEnglishSelected() const
{
    qCDebug(lcWindow).noquote() << QStringLiteral("english_selected=%1").arg(englishUi ? 1 : 0);
}

void MainWindow::setEnglish(bool english)
{
    englishUi = english;
    ApplyLanguage(english);
}
