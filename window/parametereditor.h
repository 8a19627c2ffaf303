#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QTimer>
#include <functional>

#include "paramtable.h"
#include "session.h"

namespace Ui {
class MainWindow;
}

// The parameter fields of the form: one widget per field of the parameter
// table, with the table's validators, and the rules that turn what the
// operator changes into the session's edits. An edit is what differs from
// what the form held right after it was last filled; the change signals that
// filling sets off are not edits.
class ParameterEditor : public QObject
{
    Q_OBJECT

public:
    ParameterEditor(Ui::MainWindow &form, QObject *parent);

    // The session edits go to. Whatever the form held belongs to no
    // controller now.
    void setSession(Session *session);

    // The operator's changes since the form was last filled, but for a
    // line being typed into: it goes once it is finished (Return, or the
    // focus leaving it).
    ParameterEdit edit() const;
    // Fills the form with the session's controller: its identity and the
    // record it is to hold (intended()). An entry that holds no value yet (an
    // address half typed) stays as typed.
    void showParameters(const QString &modelName);

    // Where the form's edits go: the window's write service.
    using Writer = std::function<void(const ParameterEdit &edit)>;
    void setWriter(Writer write) { writer = std::move(write); }
    // The form's edit goes to the writer now (not while the form is filled).
    void markEdited();
    // S.BUS function `function` (1..13) got another channel: its reversal is
    // unticked.
    void channelChanged(int function);
    // A stream editor changed: marked once the operator has paused.
    void streamTextChanged();
    // The operator paused after changing a stream editor: the edit is marked.
    void streamEditSettled();
    bool streamEditWaiting() const { return streamEditTimer.isActive(); }
    void streamTypeChanged(int index);

    // Marks the widgets of these parameter-file keys (a field the write
    // waits for, fields the controller did not store) with the palette's
    // highlight, until marked otherwise; the others are shown plainly.
    void markFields(const QStringList &keys);

    // "<name> is incomplete, parameters not uploaded yet" and its kin, for a
    // field (null: the stream text) in the chosen language.
    static QString problemText(ParamTable::Problem problem, const ParamTable::Field *field);
    // The fields of these parameter-file keys ("stream": the stream text) by
    // their names in the chosen language, listed.
    static QString namesOf(const QStringList &keys);

signals:
    // Text of `lines` lines went into a stream editor with room for
    // `room` from there on: it was not taken.
    void streamLinesRefused(int lines, int room);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // A stream editor's text holds line ends: its lines go to it and the
    // editors after it.
    void splitStreamLines(int index);
    QHash<int, QString> entries() const;
    // Field `index`'s line was typed into and not finished.
    bool beingTyped(int index) const;
    QStringList streamLines() const;
    void setupValidators();

    Ui::MainWindow &form;
    // The widget of each field, by its index in the parameter table.
    const QHash<int, QWidget *> fieldWidgets;
    QPointer<Session> session;
    QTimer streamEditTimer;
    bool filling = false;
    // What the widgets held right after they were last filled.
    QHash<int, QString> shownEntries;
    QStringList shownStreams;
    // Each stream editor's text as last taken, for a refused paste.
    QStringList acceptedStreams{QString(), QString(), QString(), QString()};
    bool splitting = false;
    Writer writer;
    QSet<QWidget *> marked;
};
