// What the time and date dialog tests share: pressing a button or leaving a
// dialog, the label check and the requests of one code.
#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QStringList>
#include <QtTest>
#include <initializer_list>
#include <utility>
#include <vector>

#include "dialog_fixture.h"

namespace velkpanel::testing {

enum class Way { Button, ReturnIn, Escape, CloseBox };

// A click of button id, Return with the focus on control id, Esc, or the
// title bar's close.
inline void leave(dialogkit::Dialog &dialog, Way way, int id) {
    switch (way) {
    case Way::Button: click(dialog, id); break;
    case Way::ReturnIn: pressReturn(dialog, id); break;
    case Way::Escape: pressEscape(dialog); break;
    case Way::CloseBox: closeBox(dialog); break;
    }
}

// Field id is named by the label on its left, over the accessibility bus too.
inline void verifyFieldLabel(const dialogkit::Dialog &dialog, int id, const QString &label, bool readOnly) {
    auto *field = dialog.controlAs<QLineEdit>(id);
    QVERIFY(field != nullptr);
    QCOMPARE(field->isReadOnly(), readOnly);
    verifyNamedBy(dialog, id, label);
}

// A table of fields and the labels that name them, a row each.
inline void fieldLabelTable(std::initializer_list<std::pair<int, const char *>> fields) {
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("label");
    for (const auto &[id, label] : fields) QTest::newRow(label) << id << QString::fromUtf8(label);
}
// One row of such a table, on dialog D opened in demonstration mode with
// its title.
template <class D>
void verifyFieldLabelRow(const QString &title, bool readOnly) {
    QFETCH(int, id);
    QFETCH(QString, label);
    auto fixture = DialogFixture::demo();
    const auto dialog = fixture.template open<D>();
    QCOMPARE(dialog->windowTitle(), title);
    verifyFieldLabel(*dialog, id, label, readOnly);
}

// The requests of one code the board received, oldest first.
inline std::vector<velk::emu::LoggedRequest> requestsOf(DialogFixture &fixture, uint32_t code) {
    std::vector<velk::emu::LoggedRequest> found;
    for (auto &request : fixture.requests())
        if (request.code == code) found.push_back(request);
    return found;
}

}  // namespace velkpanel::testing

Q_DECLARE_METATYPE(velkpanel::testing::Way)
