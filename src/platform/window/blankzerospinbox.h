#pragma once
#include <QSpinBox>

// A spin box whose range may reach below zero but which shows zero as a
// blank field, as the program's counts are shown. (A plain spin box shows
// its blank "special value" only at its minimum, so a count that shows
// blank for 0 could not take a typed minus sign.) An emptied field is 0.
class BlankZeroSpinBox : public QSpinBox {
    Q_OBJECT
public:
    using QSpinBox::QSpinBox;

protected:
    QString textFromValue(int value) const override;
    int valueFromText(const QString &text) const override;
    QValidator::State validate(QString &input, int &pos) const override;
};
