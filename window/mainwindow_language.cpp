#include "mainwindow.h"

#include <QComboBox>
#include <QSettings>
#include <QSignalBlocker>

#include "languagetexts.h"
#include "linkpanel.h"
#include "monitorcontrol.h"
#include "ui_mainwindow.h"

void MainWindow::ApplyLanguage(bool english)
{
    applyLanguageRows(languageTable(), english);
    if (serviceWindow)
        applyLanguageRows(serviceWindowTable(), english);
    links->setEnglish(english);
    monitor->applyLanguage(english);
}

void MainWindow::applyLanguageRows(const QVector<LanguageRow> &rows, bool english)
{
    for (const LanguageRow &row : rows) {
        const QStringList texts = row.texts(english, links->link().isOpen());
        if (row.kind == LanguageRow::ComboItems) {
            // New texts for the same items: the combo box's handlers would
            // take the re-filling for an operator's choice and mark an edit.
            auto *combo = findChild<QComboBox *>(QLatin1String(row.objectName));
            const QSignalBlocker quiet(combo);
            const int index = combo->currentIndex();
            combo->clear();
            combo->addItems(texts);
            combo->setCurrentIndex(index);
        } else {
            findChild<QWidget *>(QLatin1String(row.objectName))->setProperty(row.property, texts.first());
        }
    }
}

void MainWindow::LanguageSwitch()
{
    englishUi = !englishUi;
    logEnglishSelected(englishUi);
    ApplyLanguage(englishUi);
    // Written at once, so the choice outlives a crash; an unwritable file
    // only loses it for the next start.
    settings->setValue(QStringLiteral("Language_english"), englishUi);
    settings->sync();
}

void MainWindow::setEnglish(bool english)
{
    englishUi = english;
    ApplyLanguage(english);
}
