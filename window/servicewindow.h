#pragma once

#include <QWidget>

// The service pages' own window, beside the main window (service_mode): it
// holds the form's service pages, which the main window's form sets in the
// language chosen, and titles itself after the main window.
class ServiceWindow : public QWidget
{
    Q_OBJECT

public:
    ServiceWindow(QWidget *pages, const QString &mainTitle, QWidget *mainWindow);

protected:
    // The title anew in the language chosen.
    void changeEvent(QEvent *event) override;

private:
    void retranslate();

    const QString mainTitle;
};
