#pragma once

#include <QString>

class QFontMetrics;
class QWidget;

// The selectors' items tell themselves apart at their ends (BQJQ_BYJY,
// BQJQ_BYJX; TCP_SERVER, TCP_CLIENT): one that does not fit its box is
// shown with its middle elided, never cut at its end.

// `text` as a selector shows it in `room` pixels: whole when it fits, else
// with its middle elided ("BQJQ…BYJY").
QString shownSelectorText(const QFontMetrics &metrics, const QString &text, int room);

// Has every selector (a non-editable QComboBox) under `form` draw its
// current item so, with the whole item as its tooltip while it is elided.
void elideSelectorsInTheMiddle(QWidget *form);
