#include "mainwindow.h"

#include <QCloseEvent>
#include <QDebug>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QSettings>
#include <QStatusBar>
#include <QVBoxLayout>

#include "devicedata.h"
#include "functionavailability.h"
#include "languagetexts.h"
#include "monitorcontrol.h"
#include "parametereditor.h"
#include "paramfile.h"
#include "windowlog.h"
#include "windowtexts.h"
#include "ui_mainwindow.h"

namespace {

const QString lastFolderKey = QStringLiteral("param_file_folder");
const QString fileFilter = QStringLiteral("Parameter files (*.ini);;All files (*)");

// Saving.
constexpr TextPair noParametersText{"尚未读取控制器参数，无法保存", "No parameters read from a controller to save"};
constexpr TextPair savedText{"参数已保存到 %1", "Parameters saved to %1"};
constexpr TextPair notWrittenText{"无法写入 %1：%2", "Could not write %1: %2"};
// Loading.
constexpr TextPair alreadyHeldText{"控制器已保存该文件中的参数", "The controller already holds the file's values"};
constexpr TextPair loadingText{"正在写入 %1 的参数（%2 项不同）", "Writing the parameters of %1 (%2 fields differ)"};
constexpr TextPair otherModelText{"该文件保存自型号 %1（%2），当前控制器为型号 %3。仍要写入吗？",
                                  "The file was saved from model %1 (%2); this controller is model %3. Write it anyway?"};
constexpr TextPair controllerChangedText{"提问所针对的控制器已不是当前控制器，文件未写入",
                                        "The controller asked about is no longer the one shown; the file was not written"};
constexpr TextPair otherModelTitle{"其他型号的参数文件", "Parameter file of another model"};

} // namespace

QString MainWindow::askParameterFile(bool saving, const QString &proposal)
{
    return saving ? QFileDialog::getSaveFileName(this, QString(), proposal, fileFilter)
                  : QFileDialog::getOpenFileName(this, QString(), proposal, fileFilter);
}

bool MainWindow::confirmParameterFile(const QString &question)
{
    return QMessageBox::question(this, otherModelTitle.pick(englishUi), question) == QMessageBox::Yes;
}

void MainWindow::SaveParamToFile()
{
    if (!session || !session->parameters()) {
        statusBar()->showMessage(noParametersText.pick(englishUi));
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
        const QString text = notWrittenText.pick(englishUi).arg(QDir::toNativeSeparators(path), error);
        statusBar()->showMessage(text);
        qCDebug(lcWindow).noquote() << text;
        return;
    }
    settings->setValue(lastFolderKey, QFileInfo(path).absolutePath());
    statusBar()->showMessage(savedText.pick(englishUi).arg(QDir::toNativeSeparators(path)));
}

void MainWindow::LoadParamFromFile()
{
    if (!session || !session->parameters()) {
        statusBar()->showMessage(notReadYetText.pick(englishUi));
        return;
    }
    const QString path = parameterFileDialog(false, settings->value(lastFolderKey).toString());
    if (path.isEmpty())
        return;
    settings->setValue(lastFolderKey, QFileInfo(path).absolutePath());
    const QString shownName = QDir::toNativeSeparators(path);

    ParamFile::Contents contents;
    ParamFile::Error error;
    if (!ParamFile::readFile(path, &contents, &error)) {
        const QString text = error.describe(shownName, englishUi);
        statusBar()->showMessage(text);
        qCDebug(lcWindow).noquote() << text;
        return;
    }

    // Asked after the dialogs, which run an event loop: the controller may
    // have changed meanwhile.
    if (!session || !session->parameters()) {
        statusBar()->showMessage(notReadYetText.pick(englishUi));
        return;
    }
    const QList<ParamFile::Difference> changes = ParamFile::differences(session->intended(), contents.parameters);
    if (changes.isEmpty()) {
        statusBar()->showMessage(alreadyHeldText.pick(englishUi));
        return;
    }
    const quint8 model = session->parameters()->systemType;
    if (contents.header.model != model) {
        const QString question = otherModelText.pick(englishUi).arg(contents.header.model).arg(
            contents.header.modelName, QString::number(model));
        // The answer holds for the controller asked about only.
        const QPointer<Session> asked = session;
        const int incarnation = session->incarnation();
        if (!parameterFileConfirm(question))
            return;
        if (!asked || asked != session || asked->incarnation() != incarnation) {
            report(controllerChangedText.pick(englishUi));
            return;
        }
    }
    for (const ParamFile::Difference &change : changes)
        qCDebug(lcWindow).noquote() << QStringLiteral("%1: %2 -> %3").arg(change.field, change.controllerValue, change.fileValue);

    // Every value of the file becomes the operator's: the form shows them and
    // the upload-save-download sequence stores them, after the one that
    // runs, if any.
    if (!confirmReachable(contents.parameters))
        return;
    SessionReply *reply = session->loadParameters(contents.parameters);
    if (!journalWrite(reply, QStringLiteral("file load: %1").arg(QFileInfo(path).fileName())))
        return;
    watchWrite(reply);
    if (reply->isFinished())
        return;
    ShowParameterBlock();
    statusBar()->showMessage(loadingText.pick(englishUi).arg(shownName).arg(changes.size()));
}

void MainWindow::openServiceWindow()
{
    serviceWindow = new QWidget(this, Qt::Window);
    serviceWindow->setObjectName(QStringLiteral("serviceWindow"));
    serviceWindow->setWindowTitle(windowTitleText + QStringLiteral(" – Service"));
    serviceWindow->setWindowIcon(windowIcon());
    // Closing the main window ends the program even while this one is open.
    serviceWindow->setAttribute(Qt::WA_QuitOnClose, false);
    auto *layout = new QVBoxLayout(serviceWindow);
    layout->addWidget(ui->tabWidget_2);
    ui->tabWidget_2->setEnabled(true);
    ui->tabWidget_2->show();
    serviceWindow->setFixedSize(serviceWindow->sizeHint().expandedTo(ui->tabWidget_2->size()));
    applyLanguageRows(serviceWindowTable(), englishUi);
}

void MainWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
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
