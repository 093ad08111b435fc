// Pictures of dialogs for layout review.
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QtTest>

#include "dialogkit/recording_messages.h"
#include "dialogkit/render.h"
#include "sample_dialog.h"

using namespace dialogkit;
using sample::SampleDialog;

namespace {

// Renders the sample dialog to an image, to a PNG file and through a gallery of several dialogs,
// then reads the results back. Rendering has to run the dialog's initialisation without leaving
// the dialog visible, and must not stop at a message box reported on the way. Failures come back
// as an error text beside an empty result. The colour count tells a drawn dialog from a blank
// picture.
int distinctColours(const QImage &image) {
    QSet<QRgb> colours;
    // Every second pixel in both directions is enough for a lower bound; a null image has no
    // pixels and gives 0.
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2) colours.insert(image.pixel(x, y));
    return int(colours.size());
}

}  // namespace

class RenderTest : public QObject {
    Q_OBJECT

private slots:
    void rendersTheDialogAsItOpensIntoAPng() {
        QTemporaryDir directory;
        QVERIFY(directory.isValid());
        SampleDialog dialog;
        const QString path = directory.filePath(QStringLiteral("sample.png"));
        QString error;
        QVERIFY2(renderDialogToPng(dialog, path, &error), qPrintable(error));

        QImage image(path);
        QVERIFY(!image.isNull());
        // The dialog's size is in logical pixels and the image's in device pixels, so at a ratio
        // of 2 the image is twice as wide and high.
        QCOMPARE(image.size(), dialog.size() * dialog.devicePixelRatio());
        QVERIFY(distinctColours(image) > 2);  // text and frames, not a blank
        QCOMPARE(dialog.inits, 1);
        QVERIFY(!dialog.isVisible());
    }

    void renderingNeverWaitsForAMessageBox() {
        RecordingMessages messages;
        SampleDialog dialog;
        dialog.setMessages(&messages);
        // Makes onInitDialog report a message and reject the dialog, the case where a real message
        // box would block.
        dialog.endInInit = true;  // reports during initialisation
        const QImage image = renderDialog(dialog);
        QVERIFY(!image.isNull());
        QVERIFY(messages.shown().isEmpty());  // went to the renderer's recorder
        // The renderer's recorder is only a temporary replacement, so the dialog must have its own
        // messages object back afterwards.
        QCOMPARE(&dialog.messages(), static_cast<Messages *>(&messages));
    }

    void galleryWritesOneFilePerDialog() {
        QTemporaryDir directory;
        DialogGallery gallery;
        gallery.add(QStringLiteral("500-sample"), [] { return std::make_unique<SampleDialog>(); });
        gallery.add(QStringLiteral("501-sample-again"), [] { return std::make_unique<SampleDialog>(); });
        QString error;
        // This directory does not exist yet; renderAll has to create it.
        const QString target = directory.filePath(QStringLiteral("pictures"));
        const QStringList written = gallery.renderAll(target, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(written, (QStringList{target + QStringLiteral("/500-sample.png"),
                                       target + QStringLiteral("/501-sample-again.png")}));
        for (const QString &path : written) QVERIFY(!QImage(path).isNull());
    }

    void galleryReportsADirectoryItCannotMake() {
        QTemporaryDir directory;
        const QString file = directory.filePath(QStringLiteral("plain-file"));
        // The temporary QFile closes at the end of the statement and leaves an empty file, under
        // which no directory can be made.
        QFile(file).open(QIODevice::WriteOnly);
        DialogGallery gallery;
        gallery.add(QStringLiteral("sample"), [] { return std::make_unique<SampleDialog>(); });
        QString error;
        QVERIFY(gallery.renderAll(file + QStringLiteral("/below"), &error).isEmpty());
        QVERIFY(error.contains(QStringLiteral("cannot create directory")));
    }
};

QTEST_MAIN(RenderTest)
#include "render_test.moc"
