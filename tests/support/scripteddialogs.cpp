#include "scripteddialogs.h"
#include <iostream>

namespace {
QString kindName(ScriptedDialogs::Kind kind)
{
    switch (kind) {
    case ScriptedDialogs::Message: return QStringLiteral("message box");
    case ScriptedDialogs::OpenFile: return QStringLiteral("open-file dialog");
    case ScriptedDialogs::SaveFile: return QStringLiteral("save-file dialog");
    case ScriptedDialogs::Directory: return QStringLiteral("folder dialog");
    case ScriptedDialogs::Printer: return QStringLiteral("printer dialog");
    }
    return QString();
}

QString describe(const ScriptedDialogs::Step &step)
{
    QString d = kindName(step.kind);
    if (!step.caption.isEmpty())
        d += QStringLiteral(" caption \"%1\"").arg(step.caption);
    if (!step.text.isEmpty())
        d += QStringLiteral(" text %1\"%2\"").arg(step.textContains ? QStringLiteral("containing ") : QString(),
                                                  step.text);
    return d;
}
}

ScriptedDialogs::~ScriptedDialogs()
{
    // Never leave a dangling service behind.
    if (&Dialogs::instance() == this)
        Dialogs::setInstance(nullptr);
    const QStringList f = failures();
    for (const QString &failure : f)
        qWarning("ScriptedDialogs: %s", qUtf8Printable(failure));
}

ScriptedDialogs &ScriptedDialogs::expect(const Step &step)
{
    m_script.push_back(step);
    return *this;
}

ScriptedDialogs &ScriptedDialogs::expectMessage(const QString &text, int button, const QString &caption)
{
    Step s;
    s.text = text;
    s.caption = caption;
    s.button = button;
    return expect(s);
}

ScriptedDialogs &ScriptedDialogs::expectMessage(const QString &text, const QString &buttonText,
                                                const QString &caption)
{
    Step s;
    s.text = text;
    s.caption = caption;
    s.buttonText = buttonText;
    return expect(s);
}

ScriptedDialogs &ScriptedDialogs::expectMessageContaining(const QString &part, int button, const QString &caption)
{
    Step s;
    s.text = part;
    s.textContains = true;
    s.caption = caption;
    s.button = button;
    return expect(s);
}

namespace {
ScriptedDialogs::Step dialogStep(ScriptedDialogs::Kind kind, const QString &answer, const QString &caption)
{
    ScriptedDialogs::Step s;
    s.kind = kind;
    s.path = answer;
    s.caption = caption;
    return s;
}
}

ScriptedDialogs &ScriptedDialogs::expectOpenFile(const QString &answer, const QString &caption)
{
    return expect(dialogStep(OpenFile, answer, caption));
}

ScriptedDialogs &ScriptedDialogs::expectSaveFile(const QString &answer, const QString &caption)
{
    return expect(dialogStep(SaveFile, answer, caption));
}

ScriptedDialogs &ScriptedDialogs::expectDirectory(const QString &answer, const QString &caption)
{
    return expect(dialogStep(Directory, answer, caption));
}

ScriptedDialogs &ScriptedDialogs::expectPrinter(const QString &answer, const QString &caption)
{
    return expect(dialogStep(Printer, answer, caption));
}

QStringList ScriptedDialogs::messageTexts() const
{
    QStringList texts;
    for (const Shown &s : m_shown) {
        if (s.kind == Message)
            texts.append(s.text);
    }
    return texts;
}

QStringList ScriptedDialogs::failures() const
{
    QStringList all = m_failures;
    for (const Step &step : m_script)
        all.append(QStringLiteral("expected %1 was never shown").arg(describe(step)));
    return all;
}

void ScriptedDialogs::reset()
{
    m_script.clear();
    m_shown.clear();
    m_failures.clear();
}

bool ScriptedDialogs::matches(const Step &step, Kind kind, const QString &text, const QString &caption) const
{
    if (step.kind != kind)
        return false;
    if (!step.caption.isEmpty() && step.caption != caption)
        return false;
    if (kind == Message && !step.text.isEmpty()) {
        if (step.textContains ? !text.contains(step.text) : step.text != text)
            return false;
    }
    return true;
}

int ScriptedDialogs::message(const QString &text, const QString &caption, Icon icon, const QString &buttons,
                             int defaultButton)
{
    Shown shown;
    shown.kind = Message;
    shown.text = text;
    shown.caption = caption;
    shown.icon = icon;
    shown.buttons = buttons;
    shown.defaultButton = defaultButton;

    const QString seen = QStringLiteral("message box caption \"%1\" text \"%2\" buttons \"%3\"")
                             .arg(caption, text, buttons);
    if (m_script.empty() || !matches(m_script.front(), Message, text, caption)) {
        m_failures.append(QStringLiteral("unexpected %1 (the script expected %2)")
                              .arg(seen, m_script.empty() ? QStringLiteral("nothing") : describe(m_script.front())));
        m_shown.push_back(shown);
        return 0;
    }

    const Step step = m_script.front();
    m_script.pop_front();
    shown.expected = true;
    const QStringList labels = buttonLabels(buttons);
    int answer = step.button;
    if (!step.buttonText.isEmpty()) {
        answer = 0;
        for (qsizetype i = 0; i < labels.size(); ++i) {
            if (plainLabel(labels.at(i)).compare(plainLabel(step.buttonText), Qt::CaseInsensitive) == 0) {
                answer = int(i) + 1;
                break;
            }
        }
        if (answer == 0)
            m_failures.append(QStringLiteral("%1 has no button \"%2\"").arg(seen, step.buttonText));
    } else if (answer < 0 || answer > labels.size()) {
        m_failures.append(QStringLiteral("%1 has no button %2").arg(seen, QString::number(answer)));
        answer = 0;
    }
    shown.answer = answer;
    m_shown.push_back(shown);
    return answer;
}

QString ScriptedDialogs::dialog(Kind kind, const QString &caption, const QString &detail, const QString &filter)
{
    Shown shown;
    shown.kind = kind;
    shown.text = detail;
    shown.caption = caption;
    shown.buttons = filter;
    if (m_script.empty() || !matches(m_script.front(), kind, detail, caption)) {
        m_failures.append(QStringLiteral("unexpected %1 caption \"%2\" on \"%3\" (the script expected %4)")
                              .arg(kindName(kind), caption, detail,
                                   m_script.empty() ? QStringLiteral("nothing") : describe(m_script.front())));
        m_shown.push_back(shown);
        return QString();
    }
    shown.expected = true;
    shown.path = m_script.front().path;
    m_script.pop_front();
    m_shown.push_back(shown);
    return shown.path;
}

QString ScriptedDialogs::openFile(const QString &caption, const QString &directory, const QString &filter)
{
    return dialog(OpenFile, caption, directory, filter);
}

QString ScriptedDialogs::saveFile(const QString &caption, const QString &proposedPath, const QString &filter)
{
    return dialog(SaveFile, caption, proposedPath, filter);
}

QString ScriptedDialogs::chooseDirectory(const QString &caption, const QString &directory)
{
    return dialog(Directory, caption, directory, QString());
}

QString ScriptedDialogs::choosePrinter(const QString &current, const QString &caption)
{
    return dialog(Printer, caption, current, QString());
}


int TestSupport::PrintingDialogs::message(const QString &text, const QString &caption, Icon icon,
                                          const QString &buttons, int defaultButton)
{
    CountingDialogs::message(text, caption, icon, buttons, defaultButton);
    std::cout << "message: " << caption.toStdString() << ": " << QString(text).replace(u'\n', u' ').toStdString()
              << std::endl;
    return m_answer == LastButton && !buttons.isEmpty() ? int(buttons.count(QLatin1Char('|'))) + 1 : 1;
}
