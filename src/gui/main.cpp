// kestrin [DIR]: the main window; with DIR it opens that folder at start as the open command would.

#include "gui/frmMain.h"
#include "platform/System.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
#ifndef KESTRIN_JEMALLOC
    // The C library's allocator is tuned for the workers (jemalloc needs nothing of the kind).
    kestrin::platform::RestartWithTunedHeap(argv);
#endif
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::puts("Usage: kestrin [DIR]\n\n"
                      "Opens the Kestrin window. With DIR, a folder that APKTool decoded an application into,\n"
                      "its analysis starts at once, as File > Open would start it.");
            return 0;
        }
#ifndef KESTRIN_JEMALLOC
    kestrin::platform::PrepareAllocator();
#endif
    kestrin::KestrinStartUp();
    QApplication app(argc, argv);
    kestrin::gui::TfrmMain window;
    window.show();
    const QStringList args = QApplication::arguments();
    if (args.size() > 1) {
        const QString folder = args.at(1);
        QTimer::singleShot(0, &window, [&window, folder] { window.OpenApkDir(folder); });
    }
    return app.exec();
}
