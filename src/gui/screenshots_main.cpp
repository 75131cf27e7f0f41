// kestrin-screenshots OUTDIR DIR [CLASS]: shows what a user sees. Runs the window on DIR, and saves
// PNG pictures into OUTDIR: after the run, with the File menu open, with CLASS selected (its
// description and pseudo-source), with the type-use follow result of CLASS shown, with the two code
// panes in step on a statement of CLASS's first method, and with the full name of a type shown as
// the mouse rests on it.

#include "gui/CodePane.h"
#include "gui/frmMain.h"
#include "platform/System.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QHelpEvent>
#include <QMenuBar>
#include <QPixmap>
#include <QScreen>
#include <QTextBlock>
#include <QTimer>
#include <QToolTip>

#include <algorithm>
#include <cstdio>

namespace {

using kestrin::gui::TfrmMain;

// Lets the window paint and handle what is queued.
void Settle(int Ms) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < Ms)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

// The whole screen where there is one (so that open menus show), the window alone otherwise.
bool Save(TfrmMain& Window, const QDir& Out, const char* Name, bool WholeScreen) {
    Settle(300);
    QPixmap picture;
    if (WholeScreen && QGuiApplication::platformName() == QStringLiteral("xcb"))
        if (QScreen* screen = QGuiApplication::primaryScreen())
            picture = screen->grabWindow(0);
    if (picture.isNull())
        picture = Window.grab();
    const QString file = Out.filePath(QString::fromUtf8(Name));
    if (!picture.save(file, "PNG")) {
        std::fprintf(stderr, "kestrin-screenshots: cannot write %s\n", qPrintable(file));
        return false;
    }
    std::printf("%s\n", qPrintable(file));
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fputs("Usage: kestrin-screenshots OUTDIR DIR [CLASS]\n", stderr);
        return 1;
    }
    kestrin::KestrinStartUp();
    QApplication app(argc, argv);
    const QDir out(QString::fromLocal8Bit(argv[1]));
    if (!QDir().mkpath(out.path())) {
        std::fprintf(stderr, "kestrin-screenshots: cannot create %s\n", argv[1]);
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[2]);
    const QByteArray className = argc > 3 ? QByteArray(argv[3]) : QByteArray("com.kestrin.demo.model.Item");

    kestrin::gui::WindowPrompts prompts;
    prompts.Question = [](const QString&, const QString&) {
        return false;
    };
    prompts.Error = [](const QString& Text, const QString&) {
        std::fprintf(stderr, "kestrin-screenshots: %s\n", qPrintable(Text));
    };
    TfrmMain window(prompts);
    window.move(0, 0);
    window.show();
    window.OpenApkDir(folder);
    QElapsedTimer clock;
    clock.start();
    while (window.Analysis().InDecompile() && clock.elapsed() < 600000)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    if (window.Analysis().InDecompile()) {
        std::fputs("kestrin-screenshots: the run did not end\n", stderr);
        return 3;
    }
    bool ok = Save(window, out, "1-after-run.png", false);

    QMenu* file = window.menuBar()->actions().value(0) ? window.menuBar()->actions().value(0)->menu() : nullptr;
    if (file) {
        window.activateWindow();
        file->popup(window.mapToGlobal(window.menuBar()->geometry().bottomLeft()));
        ok = Save(window, out, "2-file-menu.png", true) && ok;
        file->hide();
    }

    kestrin::TSmaliBase* cls = window.Analysis().Root()->FindSmaliClass(className.toStdString());
    if (!cls || !window.SelectElement(cls)) {
        std::fprintf(stderr, "kestrin-screenshots: no class %s\n", className.constData());
        return 1;
    }
    ok = Save(window, out, "3-class-selected.png", false) && ok;
    window.FollowClick(2);
    ok = Save(window, out, "4-follow-result.png", false) && ok;
    window.BitBtnCloseFollowClick();

    // The cursor on the second statement of the class's first method: its smali lines highlighted.
    auto* code = window.findChild<kestrin::gui::CodePane*>(QStringLiteral("MemoClassInfo"));
    const QStringList lines = code->Text().split(QLatin1Char('\n'));
    int line = 0;
    while (line < lines.size() &&
           !(lines[line].startsWith(QStringLiteral("    ")) && lines[line].endsWith(QStringLiteral(") {"))))
        ++line;
    line = std::min<int>(line + 2, static_cast<int>(lines.size()) - 1);
    code->setFocus();
    code->SetCursor({line, 0});
    code->CentreOn(line);
    ok = Save(window, out, "5-panes-in-step.png", false) && ok;

    // The mouse resting on the class's super type in its head.
    int head = 0;
    while (head < lines.size() && !lines[head].contains(QStringLiteral(" extends ")))
        ++head;
    if (head < lines.size()) {
        const kestrin::gui::CodePane::Position at{
            head, static_cast<int>(lines[head].indexOf(QStringLiteral(" extends ")) + 9)};
        code->SetCursor(at);
        code->EnsureCursorVisible();
        const QRect rect = code->CursorRect(at);
        const QPoint point(rect.left() + 2, rect.center().y());
        QHelpEvent hover(QEvent::ToolTip, point, code->viewport()->mapToGlobal(point));
        QApplication::sendEvent(code->viewport(), &hover);
        ok = Save(window, out, "6-hover-name.png", true) && ok;
        QToolTip::hideText();
    }

    // The same window in English, its View menu open on the language it speaks.
    window.LanguageChosen(kestrin::gui::UiLanguage::English);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
    QMenu* view = window.findChild<QMenu*>(QStringLiteral("menuView"));
    if (view) {
        window.activateWindow();
        view->popup(window.mapToGlobal(window.menuBar()->actionGeometry(view->menuAction()).bottomLeft()));
        ok = Save(window, out, "7-english.png", true) && ok;
        view->hide();
    }
    window.LanguageChosen(kestrin::gui::UiLanguage::Chinese);
    return ok ? 0 : 2;
}
