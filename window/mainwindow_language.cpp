#include "mainwindow.h"

#include <QEvent>
#include <QSettings>
#include <QStatusBar>

#include "translation.h"
#include "ui_mainwindow.h"
#include "windowlog.h"

void MainWindow::ApplyLanguage(bool english)
{
    Translation::setServicePagesShown(serviceWindow);
    Translation::choose(english);
}

void MainWindow::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    if (event->type() != QEvent::LanguageChange)
        return;
    // The form's item texts change in place, so the stream-type selector
    // keeps its item and reports no choice of the operator's.
    ui->retranslateUi(this);
    // The button names the language it switches to, in that language.
    ui->pushButton_Language->setText(englishUi ? QStringLiteral("语言") : QStringLiteral("Language"));
    // A message of the other language would stay until the next one.
    statusBar()->clearMessage();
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
