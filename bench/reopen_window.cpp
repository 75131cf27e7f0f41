// reopen_window DIR [ROUNDS]: how long the window takes, from the open command on a folder whose
// analysis was saved (the question answered Yes), until its class tree is shown and takes a click:
// the run has ended and the tree is built and painted. Prints one line per round, in milliseconds.
// Runs on the platform Qt is given (offscreen for scripts: QT_QPA_PLATFORM=offscreen).

#include "gui/frmMain.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTreeView>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("Usage: reopen_window DIR [ROUNDS]\n", stderr);
        return 1;
    }
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1;
    kestrin::KestrinStartUp();
    QApplication app(argc, argv);
    const QString folder = QString::fromLocal8Bit(argv[1]);
    int failed = 0;
    for (int round = 0; round < rounds; ++round) {
        kestrin::gui::WindowPrompts prompts;
        prompts.Question = [](const QString&, const QString&) {
            return true;
        };
        prompts.Error = [&failed](const QString& Text, const QString&) {
            std::fprintf(stderr, "reopen_window: %s\n", qPrintable(Text));
            ++failed;
        };
        kestrin::gui::TfrmMain window(prompts);
        window.show();
        QApplication::processEvents();
        QElapsedTimer clock;
        clock.start();
        window.OpenApkDir(folder);
        while (window.Analysis().InDecompile())
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        auto* tree = window.findChild<QTreeView*>(QStringLiteral("TreeViewSource"));
        QApplication::processEvents();
        if (tree)
            tree->repaint();
        const qint64 ms = clock.elapsed();
        if (!tree || !tree->isEnabled() || !tree->model() || tree->model()->rowCount() == 0) {
            std::fputs("reopen_window: no class tree after the run\n", stderr);
            return 2;
        }
        if (window.Analysis().LoadedFrom().empty()) {
            std::fputs("reopen_window: the folder has no saved analysis; it was analysed whole\n", stderr);
            return 2;
        }
        std::printf("%lld\n", static_cast<long long>(ms));
        std::fflush(stdout);
    }
    return failed ? 2 : 0;
}
