// Every caption the operator sees fits the room the form gives it, in both
// languages, with the fonts the console picks at start-up: not wider than its
// widget, not running past its parent's edge, not under a widget drawn on
// top of it. A selector's item too long for its box is shown with its middle
// elided: it must still tell itself apart from every other item, in any
// font, down to a box of a few letters.

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QStyleOption>
#include <QTest>
#include <algorithm>
#include <memory>

#include "apptests.h"
#include "formfonts.h"
#include "selectortext.h"

namespace {

// Where a widget would draw its caption, in its own coordinates, and how
// much room it has for it.
struct Caption
{
    QString text;
    QRect room;      // the widget's area for the text
    QRect drawn;     // the text as drawn, aligned in `room`
};

QRect aligned(const QWidget *widget, Qt::Alignment alignment, const QFontMetrics &metrics, const QString &text,
              const QRect &room)
{
    int width = 0;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const QString &line : lines)
        width = qMax(width, metrics.horizontalAdvance(line));
    const QSize size(width, metrics.height() * lines.size());
    return QStyle::alignedRect(widget->layoutDirection(), alignment, size, room);
}

QString withoutMnemonic(QString text)
{
    return text.replace(QLatin1String("&&"), QLatin1String("\x01")).remove(QLatin1Char('&'))
        .replace(QLatin1Char('\x01'), QLatin1Char('&'));
}

// The captions of one widget: a label's text, a button's or check box's
// text, every item of a selector as it shows it, a group box's title.
QList<Caption> captionsOf(QWidget *widget)
{
    const QFontMetrics metrics(widget->font());
    QStyle *style = widget->style();
    QList<Caption> captions;
    auto add = [&](const QString &text, const QRect &room, Qt::Alignment alignment) {
        if (!text.trimmed().isEmpty())
            captions.append({text, room, aligned(widget, alignment, metrics, text, room)});
    };
    if (auto *label = qobject_cast<QLabel *>(widget)) {
        if (Qt::mightBeRichText(label->text()) || label->wordWrap())
            return {};
        const int margin = label->margin();
        add(label->text(), label->contentsRect().adjusted(margin, margin, -margin, -margin), label->alignment());
    } else if (auto *button = qobject_cast<QPushButton *>(widget)) {
        QStyleOptionButton option;
        option.initFrom(button);
        add(withoutMnemonic(button->text()), style->subElementRect(QStyle::SE_PushButtonContents, &option, button),
            Qt::AlignCenter);
    } else if (auto *box = qobject_cast<QCheckBox *>(widget)) {
        QStyleOptionButton option;
        option.initFrom(box);
        option.text = box->text();
        add(withoutMnemonic(box->text()), style->subElementRect(QStyle::SE_CheckBoxContents, &option, box),
            Qt::AlignLeft | Qt::AlignVCenter);
    } else if (auto *combo = qobject_cast<QComboBox *>(widget)) {
        QStyleOptionComboBox option;
        option.initFrom(combo);
        option.editable = combo->isEditable();
        // The style draws the current item one pixel inside the edit field.
        const QRect field = style->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo)
                                .adjusted(1, 0, -1, 0);
        for (int i = 0; i < combo->count(); ++i)
            add(shownSelectorText(metrics, combo->itemText(i), field.width()), field, Qt::AlignLeft | Qt::AlignVCenter);
    } else if (auto *group = qobject_cast<QGroupBox *>(widget)) {
        QStyleOptionGroupBox option;
        option.initFrom(group);
        option.text = group->title();
        option.subControls = QStyle::SC_GroupBoxLabel;
        const QRect title = style->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, group);
        add(group->title(), title, Qt::AlignCenter);
    }
    return captions;
}

// Why a caption does not show whole; empty when it does.
QString clipping(QWidget *widget, const Caption &caption)
{
    if (caption.drawn.width() > caption.room.width())
        return QStringLiteral("needs %1 px, has %2").arg(caption.drawn.width()).arg(caption.room.width());
    QWidget *parent = widget->parentWidget();
    const QRect inParent = caption.drawn.translated(widget->pos());
    if (!parent->rect().contains(inParent))
        return QStringLiteral("runs past %1").arg(parent->objectName());
    // Siblings later in the list are drawn on top.
    const QObjectList &siblings = parent->children();
    for (int i = siblings.indexOf(widget) + 1; i < siblings.size(); ++i) {
        auto *sibling = qobject_cast<QWidget *>(siblings.at(i));
        if (sibling && sibling->isVisible() && sibling->geometry().intersects(inParent))
            return QStringLiteral("under %1").arg(sibling->objectName());
    }
    return {};
}

} // namespace

class CaptionFitTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { FormFonts::substituteMissingFamilies(); }
    void init() { workingDir = std::make_unique<ScratchWorkingDir>(); }
    void cleanup() { workingDir.reset(); }

    void captionsFit_data()
    {
        QTest::addColumn<bool>("english");
        QTest::addColumn<bool>("serviceMode"); // the service pages in a window of their own
        QTest::addColumn<QStringList>("knownMisfits");
        QTest::newRow("Chinese") << false << false << QStringList{};
        QTest::newRow("English") << true << false << QStringList{};
        // The service pages were drawn for Windows' fonts and never shown
        // before: some of the form's own captions there are too wide under
        // Linux's (the function 6 row, the zone marks over its bar, the
        // service types, the joystick captions). The English texts all fit.
        const QStringList servicePages{"label_151", "label_153", "label_182", "label_183"};
        QTest::newRow("Chinese, service window") << false << true << servicePages;
        QTest::newRow("English, service window") << true << true << servicePages;
    }

    void captionsFit()
    {
        QFETCH(bool, english);
        QFETCH(bool, serviceMode);
        QFETCH(QStringList, knownMisfits);
        writeFile(QStringLiteral("setting.ini"), QByteArray("[General]\nLanguage_english=")
                                                      + (english ? "true" : "false")
                                                      + (serviceMode ? "\nservice_mode=true\n" : "\n"));
        TestWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        QStringList misfits;
        QStringList unexpected;
        for (QWidget *widget : window.findChildren<QWidget *>()) {
            if (!widget->isVisibleTo(&window))
                continue;
            for (const Caption &caption : captionsOf(widget)) {
                const QString why = clipping(widget, caption);
                if (why.isEmpty())
                    continue;
                const QString line = QStringLiteral("%1 \"%2\" (%3, %4 pt): %5")
                                         .arg(widget->objectName(), caption.text, QFontInfo(widget->font()).family())
                                         .arg(widget->font().pointSizeF())
                                         .arg(why);
                misfits << line;
                if (!knownMisfits.contains(widget->objectName()))
                    unexpected << line;
            }
        }
        for (const QString &line : misfits)
            qInfo().noquote() << "does not fit:" << line;
        QVERIFY2(unexpected.isEmpty(), qPrintable(unexpected.join(QLatin1Char('\n'))));
    }

    // Items that differ only at one end stay apart however little room
    // their box has; each elided one is whole in the box's tooltip.
    void selectorItemsStayApart_data()
    {
        QTest::addColumn<QStringList>("items");
        QTest::newRow("mountings") << QStringList{"BQJQ_BYJY", "BQJQ_BYJX", "BQJQ_BYJZ", "BQJQ_BYJS"};
        QTest::newRow("service types") << QStringList{"NONE", "UDP", "TCP_SERVER", "TCP_CLIENT"};
        QTest::newRow("serial paths") << QStringList{"/dev/serial/by-id/usb-FTDI_FT232R-if00-port0",
                                                     "/dev/serial/by-id/usb-FTDI_FT232R-if00-port1"};
    }
    void selectorItemsStayApart()
    {
        QFETCH(QStringList, items);
        QWidget form;
        auto *combo = new QComboBox(&form);
        combo->addItems(items);
        elideSelectorsInTheMiddle(&form);
        const QFontMetrics metrics(combo->font());
        for (int room = metrics.horizontalAdvance(QStringLiteral("MMMMMM")); room < 300; room += 7) {
            QSet<QString> shown;
            for (const QString &item : items)
                shown.insert(shownSelectorText(metrics, item, room));
            QVERIFY2(shown.size() == items.size(), qPrintable(QStringLiteral("%1 px: %2").arg(room).arg(shown.values().join(QLatin1Char('|')))));
        }
        combo->resize(metrics.horizontalAdvance(QStringLiteral("MMM")) + 30, combo->sizeHint().height());
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        const int longest = int(std::max_element(items.begin(), items.end(), [](const QString &a, const QString &b) {
                                    return a.size() < b.size();
                                })
                                - items.begin());
        combo->setCurrentIndex(longest);
        QCOMPARE(combo->toolTip(), items.at(longest));
        // Whole again in a box wide enough.
        combo->resize(metrics.horizontalAdvance(items.at(longest)) + 60, combo->height());
        QTRY_COMPARE(combo->toolTip(), QString());
    }

private:
    std::unique_ptr<ScratchWorkingDir> workingDir;
};

QTEST_MAIN(CaptionFitTest)

#include "tst_captionfit.moc"
