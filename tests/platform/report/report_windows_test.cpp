// The report windows with Qt: the progress window with its percentage and a
// working Cancel and its placement kept, "Select an Output", the preview.
#include "platform/report/screens.h"
#include "platform/window/inimanager.h"
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

using namespace Report;

namespace {

QWidget *topLevel(const char *name)
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String(name) && w->isVisible())
            return w;
    return nullptr;
}

// Runs action on the modal window named name once it is shown.
void whenShown(const char *name, std::function<void(QWidget *)> action)
{
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [name, action, poll] {
        if (QWidget *w = topLevel(name))
            action(w);
        else
            QTimer::singleShot(10, *poll);
    };
    QTimer::singleShot(0, *poll);
}

TEST(ReportWindows, ProgressShowsItsPercentCancelsAndKeepsItsPlacement)
{
    QTemporaryDir dir;
    IniManager::global().init(dir.filePath(QStringLiteral("vinduer.ini")));
    QtScreens qt;
    {
        auto progress = qt.progress(QStringLiteral("Lager rapport..."), QStringLiteral("Rapport04"));
        QWidget *w = topLevel("ReportProgress");
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->windowTitle(), QStringLiteral("Lager rapport..."));
        progress->setText(QStringLiteral("Lager rapport"));
        progress->setPercent(42);
        EXPECT_EQ(w->findChild<QLabel *>(QStringLiteral("percentText"))->text(), QStringLiteral("42% Complete"));
        EXPECT_EQ(w->findChild<QLabel *>(QStringLiteral("userText"))->text(), QStringLiteral("Lager rapport"));
        EXPECT_FALSE(progress->poll());
        auto *cancel = w->findChild<QPushButton *>(QStringLiteral("cancelButton"));
        EXPECT_EQ(cancel->text(), QStringLiteral("Cancel"));
        cancel->click();
        EXPECT_TRUE(progress->poll());
    }
    EXPECT_TRUE(IniManager::global().read(QStringLiteral("Rapport04")).has_value());
    IniManager::global().kill();
}

TEST(ReportWindows, OutputChoiceAndPreview)
{
    QtScreens qt;
    whenShown("ReportOutput", [](QWidget *w) {
        EXPECT_EQ(w->windowTitle(), QStringLiteral("Select an Output"));
        EXPECT_EQ(w->findChild<QRadioButton *>(QStringLiteral("printOption"))->text(), QStringLiteral("Print"));
        w->findChild<QRadioButton *>(QStringLiteral("pdfOption"))->setChecked(true);
        w->findChild<QPushButton *>(QStringLiteral("okButton"))->click();
    });
    EXPECT_EQ(qt.chooseOutput(QStringLiteral("Rapport04")), Output::Pdf);
    whenShown("ReportOutput", [](QWidget *w) { w->findChild<QPushButton *>(QStringLiteral("cancelButton"))->click(); });
    EXPECT_EQ(qt.chooseOutput(QStringLiteral("Rapport04")), Output::None);

    Document doc;
    doc.pages.resize(2);
    whenShown("ReportPreview", [](QWidget *w) {
        EXPECT_EQ(w->findChild<QLabel *>(QStringLiteral("pageCount"))->text(), QStringLiteral("av 2"));
        w->findChild<QPushButton *>(QStringLiteral("zoomInButton"))->click();
        w->findChild<QPushButton *>(QStringLiteral("nextButton"))->click();
        w->findChild<QPushButton *>(QStringLiteral("printButton"))->click();
    });
    EXPECT_TRUE(qt.preview(doc, QStringLiteral("Rapport04")));
    whenShown("ReportPreview", [](QWidget *w) { w->findChild<QPushButton *>(QStringLiteral("closeButton"))->click(); });
    EXPECT_FALSE(qt.preview(doc, QStringLiteral("Rapport04")));
}

// A landscape day book opens showing the page's whole width: nothing on its
// right edge ("Saldo") is cut off until the user zooms in.
TEST(ReportWindows, ThePreviewOpensShowingTheWholePageWidth)
{
    QtScreens qt;
    for (const auto &[width, height] : {std::pair{29700, 21000}, {21000, 29700}}) {
        SCOPED_TRACE(width);
        Document doc;
        doc.pageWidth = width;
        doc.pageHeight = height;
        doc.pages.resize(1);
        whenShown("ReportPreview", [](QWidget *w) {
            auto *area = w->findChild<QScrollArea *>(QStringLiteral("pageArea"));
            auto *page = w->findChild<QLabel *>(QStringLiteral("pageView"));
            ASSERT_TRUE(area && page);
            const int room = area->viewport()->width();
            EXPECT_LE(page->width(), room) << "the page is wider than the window shows";
            EXPECT_GE(page->width(), room * 8 / 10) << "the page is shown far smaller than the window";
            w->findChild<QPushButton *>(QStringLiteral("closeButton"))->click();
        });
        EXPECT_FALSE(qt.preview(doc, QStringLiteral("Rapport01")));
    }
}

// The page is drawn in the screen's own pixels: at scale 2 its image holds
// twice the pixels of the page shown each way, with that pixel ratio, so
// it is as sharp as at scale 1. The preview fits the screen.
TEST(ReportWindows, ThePageIsDrawnInTheScreensPixels)
{
    QtScreens qt;
    Document doc;
    doc.pageWidth = 21000;
    doc.pageHeight = 29700;
    doc.pages.resize(1);
    const QString wanted = qEnvironmentVariable("PV_TEST_PIXEL_RATIO");
    whenShown("ReportPreview", [&](QWidget *w) {
        auto *page = w->findChild<QLabel *>(QStringLiteral("pageView"));
        ASSERT_TRUE(page);
        const qreal ratio = w->devicePixelRatioF();
        if (!wanted.isEmpty()) {
            EXPECT_EQ(ratio, wanted.toDouble()) << "the screen's pixel ratio";
        }
        const QPixmap shown = page->pixmap();
        EXPECT_EQ(shown.devicePixelRatio(), ratio);
        EXPECT_NEAR(shown.width(), page->width() * ratio, 1);
        EXPECT_NEAR(shown.height(), page->height() * ratio, 1);
        EXPECT_TRUE(w->screen()->availableGeometry().contains(w->frameGeometry()))
            << "the preview is larger than the screen: " << w->frameGeometry().width() << "x"
            << w->frameGeometry().height() << " at " << w->frameGeometry().x() << "," << w->frameGeometry().y();
        // Zoomed in, still in the screen's pixels.
        w->findChild<QPushButton *>(QStringLiteral("zoomInButton"))->click();
        EXPECT_EQ(page->pixmap().devicePixelRatio(), ratio);
        EXPECT_NEAR(page->pixmap().width(), page->width() * ratio, 1);
        w->findChild<QPushButton *>(QStringLiteral("closeButton"))->click();
    });
    EXPECT_FALSE(qt.preview(doc, QStringLiteral("Rapport01")));
}

}
