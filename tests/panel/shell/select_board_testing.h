// Answering the board selection in the shell's tests.
#pragma once

#include <QAbstractButton>
#include <QLineEdit>
#include <QtTest>
#include <functional>

#include "panel_test_support.h"
#include "select_board_dialog.h"

namespace velkpanel::testing {

// Answers the board selection with name, typed and confirmed with "OK".
inline std::function<void(CVelkSelectBoard &)> chooseDevice(const QString &name) {
    return [name](CVelkSelectBoard &selection) {
        typeOver(selection.controlAs<QLineEdit>(1031), name);
        QTest::mouseClick(selection.controlAs<QAbstractButton>(1004), Qt::LeftButton);
    };
}

}  // namespace velkpanel::testing
