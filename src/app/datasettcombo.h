#pragma once
#include <QComboBox>
#include <functional>

// The frame's datasett drop-combo: it runs `beforePopup` each time its list
// is about to open (a click, Alt+Down, F4), so that the list is read again
// and shows a datasett registered while the program runs. Promoted to from
// main_frame.ui.
class DatasettCombo : public QComboBox {
public:
    using QComboBox::QComboBox;
    std::function<void()> beforePopup;

    void showPopup() override
    {
        if (beforePopup)
            beforePopup();
        QComboBox::showPopup();
    }
};
