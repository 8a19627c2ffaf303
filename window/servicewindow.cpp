#include "servicewindow.h"

#include <QEvent>
#include <QIcon>
#include <QVBoxLayout>

ServiceWindow::ServiceWindow(QWidget *pages, const QString &mainTitle, QWidget *mainWindow)
    : QWidget(mainWindow, Qt::Window), mainTitle(mainTitle)
{
    setObjectName(QStringLiteral("serviceWindow"));
    setWindowIcon(mainWindow->windowIcon());
    // Closing the main window ends the program even while this one is open.
    setAttribute(Qt::WA_QuitOnClose, false);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(pages);
    pages->setEnabled(true);
    pages->show();
    setFixedSize(sizeHint().expandedTo(pages->size()));
    retranslate();
}

void ServiceWindow::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        retranslate();
}

void ServiceWindow::retranslate()
{
    //: The service window's title; %1 the main window's.
    setWindowTitle(tr("%1 – Service").arg(mainTitle));
}
