/*
 * Starts the whole application in this process and hands its console view to a task. The factory
 * passed to the application captures the view as it is created, and a zero-delay timer runs the
 * task once app.Run() turns the event loop.
 */
#include "ProgramRun.h"

#include <cstdio>

#include <QApplication>
#include <QTimer>

#include "shell/CWixenApp.h"
#include "shell/ResourceImages.h"
#include "window/CWixenView.h"

int RunProgram(const std::function<void(CWixenView &)> &onViewCreated,
               const std::function<int(CWixenView &)> &task)
{
    CWixenView *view = nullptr;
    CWixenApp app([&view, &onViewCreated](QWidget *parent) {
        CView *created = CWixenApp::CreateConsoleView(parent);
        view = dynamic_cast<CWixenView *>(created);
        if (view != nullptr && onViewCreated) {
            onViewCreated(*view);
        }
        return created;
    });
    app.SetCommandLine({});

    // Stays 1 when the task never runs, for instance because no view was made.
    int result = 1;
    QTimer::singleShot(0, [&] {
        if (view == nullptr) {
            std::fprintf(stderr, "wixen_bench: the program made no console view\n");
        } else {
            result = task(*view);
        }
        QApplication::quit();
    });
    const int programResult = app.Run();
    // A nonzero program result wins over the task's.
    return programResult != 0 ? programResult : result;
}

void SetUpApplicationAsProgram()
{
    QApplication::setApplicationDisplayName(QStringLiteral("Wixen"));
    QApplication::setApplicationVersion(QStringLiteral("1.0"));
    QApplication::setDesktopFileName(QStringLiteral("wixen"));
    QApplication::setWindowIcon(ResourceImages::WixenIcon());
}
