#include "mainwindow.h"

#include <QCloseEvent>
#include <QDebug>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QSettings>
#include <QStandardPaths>
#include <QStatusBar>

#include "devicedata.h"
#include "functionavailability.h"
#include "monitorcontrol.h"
#include "parametereditor.h"
#include "paramfile.h"
#include "servicewindow.h"
#include "windowlog.h"
#include "windowtexts.h"
#include "ui_mainwindow.h"

namespace {

const QString lastFolderKey = QStringLiteral("param_file_folder");

// Saving.
constexpr const char *noParametersText =
    QT_TRANSLATE_NOOP("MainWindow", "No parameters read from a controller to save");
constexpr const char *savedText = QT_TRANSLATE_NOOP("MainWindow", "Parameters saved to %1");
constexpr const char *notWrittenText = QT_TRANSLATE_NOOP("MainWindow", "Could not write %1: %2");
// Loading.
constexpr const char *storingHeldText =
    QT_TRANSLATE_NOOP("MainWindow", "Storing the parameters of %1: the controller's memory holds them already");
constexpr const char *loadingText = QT_TRANSLATE_NOOP("MainWindow", "Writing the parameters of %1 (%2 fields differ)");
constexpr const char *otherModelText =
    QT_TRANSLATE_NOOP("MainWindow", "The file was saved from model %1 (%2); this controller is model %3. Write it anyway?");
constexpr const char *controllerChangedText =
    QT_TRANSLATE_NOOP("MainWindow", "The controller asked about is no longer the one shown; the file was not written");
constexpr const char *otherModelTitle = QT_TRANSLATE_NOOP("MainWindow", "Parameter file of another model");

} // namespace

QString MainWindow::askParameterFile(bool saving, const QString &proposal)
{
    // Without a folder used last the dialog starts in the user's Documents
    // folder, not in the working folder, which may be the program's own
    // under Program Files.
    const QString start = QDir::isAbsolutePath(proposal)
                              ? proposal
                              : QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)).filePath(proposal);
    const QString fileFilter = tr("Parameter files (*.ini)") + QStringLiteral(";;") + tr("All files (*)");
    return saving ? QFileDialog::getSaveFileName(this, QString(), start, fileFilter)
                  : QFileDialog::getOpenFileName(this, QString(), start, fileFilter);
}

bool MainWindow::confirmOtherModel(const ParamFile::Header &file, quint8 controllerModel)
{
    return confirmWrite(otherModelTitle,
                        tr(otherModelText).arg(file.model).arg(file.modelName, QString::number(controllerModel)));
}

void MainWindow::SaveParamToFile()
{
    if (!session || !session->parameters()) {
        statusBar()->showMessage(tr(noParametersText));
        return;
    }
    // What the controller holds, as last read: edits not stored yet are not
    // its values. Message 0's current address (perhaps a DHCP lease) only
    // names the file.
    const DeviceData &record = *session->parameters();
    const quint8 *address = session->identity() ? session->identity()->addressInUse : record.selfIp;
    const QString model = FunctionAvailability::modelName(modelTable, record.systemType);
    const QString folder = settings->value(lastFolderKey).toString();
    const QString proposal = QDir(folder).filePath(ParamFile::proposedFileName(
        model.isEmpty() ? QString::number(record.systemType) : model, address, QDate::currentDate()));
    const QString path = parameterFileDialog(true, proposal);
    if (path.isEmpty())
        return;

    const ParamFile::Contents contents = ParamFile::contentsOf(record, model);

    QString error;
    if (!ParamFile::writeFile(path, contents, &error)) {
        report([&] { return tr(notWrittenText).arg(QDir::toNativeSeparators(path), error); });
        return;
    }
    settings->setValue(lastFolderKey, QFileInfo(path).absolutePath());
    statusBar()->showMessage(tr(savedText).arg(QDir::toNativeSeparators(path)));
}

void MainWindow::LoadParamFromFile()
{
    if (!session || !session->parameters()) {
        statusBar()->showMessage(WindowTexts::notReadYet());
        return;
    }
    // The file goes to the controller it was chosen for, or nowhere.
    const QPointer<Session> asked = session;
    const int incarnation = session->incarnation();
    const QString path = parameterFileDialog(false, settings->value(lastFolderKey).toString());
    if (path.isEmpty())
        return;
    settings->setValue(lastFolderKey, QFileInfo(path).absolutePath());
    const QString shownName = QDir::toNativeSeparators(path);

    ParamFile::Contents contents;
    ParamFile::Error error;
    if (!ParamFile::readFile(path, &contents, &error)) {
        report([&] { return error.describe(shownName, translated); });
        return;
    }
    // The dialogs run an event loop: the controller may have changed meanwhile.
    if (!asked || asked != session || asked->incarnation() != incarnation || !asked->parameters()) {
        report([] { return tr(controllerChangedText); });
        return;
    }
    // A file the form holds already is stored all the same: the
    // controller's flash may hold other values than its memory.
    const QList<ParamFile::Difference> changes = ParamFile::differences(session->intended(), contents.parameters);
    for (const ParamFile::Difference &change : changes)
        qCDebug(lcWindow).noquote() << QStringLiteral("%1: %2 -> %3").arg(change.field, change.controllerValue, change.fileValue);

    // Every value of the file becomes the operator's: the form shows them and
    // the upload-save-download sequence stores them, after the one that
    // runs, if any.
    SessionReply *reply =
        madeWrite(writes->load(*session, contents, QStringLiteral("file load: %1").arg(QFileInfo(path).fileName())));
    if (!reply || reply->isFinished())
        return;
    ShowParameterBlock();
    statusBar()->showMessage(changes.isEmpty() ? tr(storingHeldText).arg(shownName)
                                               : tr(loadingText).arg(shownName).arg(changes.size()));
}

void MainWindow::openServiceWindow()
{
    serviceWindow = new ServiceWindow(ui->tabWidget_2, windowTitleText, this);
    ApplyLanguage(englishUi);
}

void MainWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // Show events can come more than once. A service window already on screen stays where the
    // operator moved it; one that is hidden is placed beside the main window's frame and shown.
    if (serviceWindow && !serviceWindow->isVisible()) {
        serviceWindow->move(frameGeometry().topRight() + QPoint(8, 0));
        serviceWindow->show();
    }
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    if (serviceWindow)
        serviceWindow->close();
    monitor->close();
    QMainWindow::closeEvent(event);
}
