#include "selectortext.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QEvent>
#include <QFontMetrics>
#include <QStyleOptionComboBox>
#include <QStylePainter>

namespace {

QStyleOptionComboBox optionOf(const QComboBox &combo)
{
    QStyleOptionComboBox option;
    option.initFrom(&combo);
    option.editable = false;
    option.frame = combo.hasFrame();
    option.currentText = combo.currentText();
    option.currentIcon = combo.itemIcon(combo.currentIndex());
    option.iconSize = combo.iconSize();
    option.subControls = QStyle::SC_All;
    if (combo.view() && combo.view()->isVisible())
        option.state |= QStyle::State_On;
    return option;
}

int textRoom(const QComboBox &combo, const QStyleOptionComboBox &option)
{
    // The style draws the item one pixel inside the edit field.
    return combo.style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, &combo).width()
           - 2;
}

// Draws the selectors it watches with their item elided in the middle.
class MiddleElision : public QObject
{
    // The whole item as the tooltip, while it is elided.
    static void tellWhole(QComboBox &combo)
    {
        const QStyleOptionComboBox option = optionOf(combo);
        const bool elided =
            shownSelectorText(combo.fontMetrics(), option.currentText, textRoom(combo, option)) != option.currentText;
        combo.setToolTip(elided ? option.currentText : QString());
    }

public:
    using QObject::QObject;

    void watch(QComboBox *combo)
    {
        combo->installEventFilter(this);
        connect(combo, &QComboBox::currentTextChanged, combo, [combo] { tellWhole(*combo); });
        tellWhole(*combo);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *combo = qobject_cast<QComboBox *>(watched);
        if (combo && (event->type() == QEvent::Resize || event->type() == QEvent::FontChange))
            tellWhole(*combo);
        if (event->type() != QEvent::Paint || !combo)
            return QObject::eventFilter(watched, event);
        QStylePainter painter(combo);
        painter.setPen(combo->palette().color(QPalette::Text));
        QStyleOptionComboBox option = optionOf(*combo);
        painter.drawComplexControl(QStyle::CC_ComboBox, option);
        option.currentText = shownSelectorText(combo->fontMetrics(), option.currentText, textRoom(*combo, option));
        painter.drawControl(QStyle::CE_ComboBoxLabel, option);
        return true;
    }
};

} // namespace

QString shownSelectorText(const QFontMetrics &metrics, const QString &text, int room)
{
    return metrics.horizontalAdvance(text) <= room ? text : metrics.elidedText(text, Qt::ElideMiddle, room);
}

void elideSelectorsInTheMiddle(QWidget *form)
{
    auto *elision = new MiddleElision(form);
    for (QComboBox *combo : form->findChildren<QComboBox *>()) {
        if (!combo->isEditable())
            elision->watch(combo);
    }
}
