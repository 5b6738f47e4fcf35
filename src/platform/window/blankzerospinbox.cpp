#include "blankzerospinbox.h"

QString BlankZeroSpinBox::textFromValue(int value) const
{
    return value == 0 ? QString() : QSpinBox::textFromValue(value);
}

int BlankZeroSpinBox::valueFromText(const QString &text) const
{
    return text.trimmed().isEmpty() ? 0 : QSpinBox::valueFromText(text);
}

QValidator::State BlankZeroSpinBox::validate(QString &input, int &pos) const
{
    if (input.trimmed().isEmpty())
        return minimum() <= 0 && maximum() >= 0 ? QValidator::Acceptable : QValidator::Intermediate;
    return QSpinBox::validate(input, pos);
}
